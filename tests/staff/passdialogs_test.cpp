/*
 * Drives the pass dialogs through their widgets, which are looked up by object name: issuing a new
 * or existing pass, the owner/rights mismatch question, the find dialog, the calendar, the expiry
 * prompt, the pass date editor and the desk reader. Rows go straight into CARDS, CARD_LIST and
 * STAFF_LIST through the fixture's helpers. Each test then clicks through the dialog and checks
 * the database and the texts that m_msg recorded. Modal windows are handled by steps queued with
 * ModalDriver::then. Each queued step receives the next modal dialog, and pending() counts the
 * steps that have not yet run, so the steps must be queued before the call that opens the dialog.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

#include "access/ui/formexpired.h"
#include "controllers/dmf.h"
#include "controllers/engine.h"
#include "database/sqlexec.h"
#include "staff/passrepository.h"
#include "staff/ui/frmcalend.h"
#include "staff/ui/frmfind.h"
#include "staff/ui/frmnewcards.h"
#include "staff/ui/frmnewcards1.h"
#include "staff/ui/passdateedit.h"
#include "staff/ui/staffdialogs.h"
#include "staffareafixture.h"
#include "support/driverprocess.h"
#include "support/modaldriver.h"

using namespace staffui;

// The dialogs of passes, search and dates, driven by their widgets' names.
namespace {

class PassDialogs : public StaffArea
{
protected:
    TfrmNewCards& cards() { return StaffDialogs::newCards(*m_ctx); }
    // Finds a child widget of type T by object name. A missing widget is recorded as a non-fatal
    // failure that carries the name, and null is still returned.
    template <class T> T* in(QWidget* dialog, const char* name)
    {
        T* found = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    int card(int staffId, int number, int series)
    {
        // A staffId of zero means the pass has no owner and is passed as a null int variant, not
        // as 0. The grids show such a pass as free.
        const QVariant owner = staffId ? QVariant(staffId) : QVariant(QMetaType::fromType<int>());
        // CARD_ID is 5000 plus the number, so card(0, 700, 3) yields 5700. Card numbers must
        // therefore differ within one test.
        const int id = 5000 + number;
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, VALID, "
                                 "IS_DEL) VALUES (?, ?, ?, ?, ?, ?)"),
                  {id, owner, number, series, true, false});
        return id;
    }
    // Marks the pass as held by a device with the given ACCS.
    void loaded(int device, int cardId, int accs)
    {
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) VALUES (?, ?, "
                                 "?, 0)"),
                  {device, cardId, accs});
    }
    // Gives the person a right at a device with the given ACCS.
    void right(int device, int staffId, int accs)
    {
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) VALUES (?, "
                                 "?, ?, 0)"),
                  {device, staffId, accs});
    }
};

// Input for one attempt at a new pass, with the message expected for it.
struct LimitCase
{
    const char* number;
    const char* series;
    int dateShift;       // "Действительна до" against "Дата выдачи", days
    const char* refusal; // nullptr: issued
};

} // namespace

TEST_F(PassDialogs, NewPassLimitsAndDateOrder)
{
    const int id = person(QStringLiteral("Гусев"));
    const LimitCase cases[] = {
        {"", "1", 30, "Номер и семейство карты - необходимые поля"},
        {"1", "0", 30, "Семейство пропуска - число от 1 до 255"},
        {"1", "256", 30, "Семейство пропуска - число от 1 до 255"},
        {"0", "1", 30, "Номер пропуска -число от 1 до 65 535"},
        {"65536", "1", 30, "Номер пропуска -число от 1 до 65 535"},
        {"65535", "1", -1, "даты начала и конца переставлены"},
        {"65535", "255", 0, nullptr},
        {"1", "1", 30, nullptr},
    };
    TfrmNewCards& dialog = cards();
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(std::string(c.number) + "/" + c.series);
        m_msg.clear();
        // prepare is called again for each case, and the test expects every case to start without
        // a previous case's refusal or issue.
        dialog.prepare(id);
        type(in<QLineEdit>(&dialog, "edCardNo"), QString::fromLatin1(c.number));
        type(in<QLineEdit>(&dialog, "edCardFam"), QString::fromLatin1(c.series));
        auto* date1 = in<QLineEdit>(&dialog, "edDate1");
        // edDate1 is set to today plus the shift. A shift of -1 ends the pass before it starts and
        // is refused; a shift of 0 is accepted, so equal dates pass.
        date1->setText(
            QDate::currentDate().addDays(c.dateShift).toString(QStringLiteral("dd.MM.yyyy")));
        in<QPushButton>(&dialog, "btOK")->click();
        if (c.refusal) {
            EXPECT_EQ(m_msg.texts(), QStringList{QString::fromUtf8(c.refusal)});
            EXPECT_EQ(dialog.issuedCardId(), 0);
        } else {
            EXPECT_TRUE(m_msg.texts().isEmpty()) << m_msg.texts().join('|').toStdString();
            ASSERT_NE(dialog.issuedCardId(), 0);
            const PassRow p = *PassRepository(m_db).find(dialog.issuedCardId());
            EXPECT_EQ(p.staffId, id);
            // A pass issued here is stored as not valid.
            EXPECT_FALSE(p.valid);
            EXPECT_EQ(p.number, QString::fromLatin1(c.number).toInt());
        }
    }
    // Both bounds of each field are tried, and only the two accepted cases wrote a row: 65535/255
    // and 1/1.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CARDS")), 2);

    // A pair that exists, here as a free pass, is refused and shown on the second page.
    const int free = card(0, 700, 3);
    m_msg.clear();
    dialog.prepare(id);
    type(in<QLineEdit>(&dialog, "edCardNo"), QStringLiteral("700"));
    type(in<QLineEdit>(&dialog, "edCardFam"), QStringLiteral("3"));
    in<QPushButton>(&dialog, "btOK")->click();
    EXPECT_EQ(m_msg.texts(), QStringList{QStringLiteral("Карта с таким номером уже существует")});
    // A refused pair switches to the second page and selects the existing pass there. The owner
    // column shows <<нет>> for the ownerless pass.
    EXPECT_EQ(in<QTabWidget>(&dialog, "PageControl1")->currentIndex(), 1);
    QTableView* grid = in<QTableView>(&dialog, "dgCards");
    const QModelIndex current = grid->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(grid->model()->index(current.row(), 0).data().toInt(), 700);
    EXPECT_EQ(grid->model()->index(current.row(), 2).data().toString().trimmed(),
              QStringLiteral("<<нет>>"));
    // The pass is his once taken from there (nothing loaded: no question).
    in<QPushButton>(&dialog, "btOK")->click();
    EXPECT_EQ(dialog.issuedCardId(), free);
    EXPECT_EQ(PassRepository(m_db).find(free)->staffId, id);
    // This round sets no edDate1, yet the expected end date is still today plus 30 days.
    EXPECT_EQ(PassRepository(m_db).find(free)->date1, QDate::currentDate().addDays(30));
}

TEST_F(PassDialogs, ExistingPassListFiltersSortsAndSearches)
{
    const int id = person(QStringLiteral("Жуков"));
    const int other = person(QStringLiteral("Яковлев"), QStringLiteral("Ян"));
    // Cards 20, 30 and 310 are listed, which is 3 rows; only card 30 has no owner, so cbFree
    // leaves 1 row.
    card(id, 1, 1); // his own: not listed
    card(other, 20, 1);
    card(0, 30, 2);
    card(other, 310, 1);
    TfrmNewCards& dialog = cards();
    dialog.prepare(id);
    QTableView* grid = in<QTableView>(&dialog, "dgCards");
    EXPECT_EQ(grid->model()->rowCount(), 3);
    snap(&dialog, QStringLiteral("newcards-page1"));
    in<QTabWidget>(&dialog, "PageControl1")->setCurrentIndex(1);
    snap(&dialog, QStringLiteral("newcards-page2"));
    in<QCheckBox>(&dialog, "cbFree")->setChecked(true);
    EXPECT_EQ(grid->model()->rowCount(), 1);
    in<QCheckBox>(&dialog, "cbFree")->setChecked(false);
    ASSERT_EQ(grid->model()->rowCount(), 3);
    // The first row's column 3 holds fifteen spaces, not an empty string.
    EXPECT_EQ(grid->model()->index(0, 3).data().toString(), QString(15, QLatin1Char(' ')));

    // A title click sorts by that column and offers an incremental search on it.
    grid->horizontalHeader()->sectionClicked(2);
    auto* search = in<QLineEdit>(&dialog, "edSearch");
    EXPECT_FALSE(search->isHidden());
    EXPECT_EQ(in<QLabel>(&dialog, "lbSearch")->text(), QStringLiteral("Владелец"));
    type(search, QStringLiteral("як"));
    EXPECT_EQ(search->text(), QStringLiteral("ЯК"));
    EXPECT_TRUE(grid->model()
                    ->index(grid->currentIndex().row(), 2)
                    .data()
                    .toString()
                    .startsWith(QStringLiteral("Яковлев")));
    grid->horizontalHeader()->sectionClicked(0);
    search->clear();
    // After sorting by number, "31" lands on pass 310, so the search matches the start of the
    // number's text.
    type(search, QStringLiteral("31"));
    EXPECT_EQ(grid->model()->index(grid->currentIndex().row(), 0).data().toInt(), 310);
}

// The existing passes are listed with their titles and values whole.
TEST_F(PassDialogs, ExistingPassColumnsAreWhole)
{
    const int id = person(QStringLiteral("Жуков"));
    const int other = person(QStringLiteral("Яковлев"), QStringLiteral("Ян"));
    // 65535/255 are the largest number and series the dialog accepts, so they give the widest
    // values.
    card(other, 65535, 255);
    TfrmNewCards& dialog = cards();
    dialog.prepare(id);
    in<QTabWidget>(&dialog, "PageControl1")->setCurrentIndex(1);
    // The dialog is shown and events are processed so the header has real section sizes to
    // measure.
    dialog.show();
    QCoreApplication::processEvents();
    QTableView* grid = in<QTableView>(&dialog, "dgCards");
    QHeaderView* header = grid->horizontalHeader();
    const QFontMetrics titles(header->font()), values(grid->font());
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        // Stretched sections take their width from the dialog, so only fixed-size columns are
        // checked.
        if (header->sectionResizeMode(c) == QHeaderView::Stretch)
            continue;
        const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_GE(header->sectionSize(c), titles.horizontalAdvance(title)) << title.toStdString();
        const QString value = grid->model()->index(0, c).data().toString();
        EXPECT_GE(header->sectionSize(c), values.horizontalAdvance(value)) << value.toStdString();
    }
    dialog.hide();
}

TEST_F(PassDialogs, MismatchAsksAndCancelAssignsNothing)
{
    TDMF dmf(m_db);
    const int door = device(dmf, 2, QStringLiteral("Дверь"));
    const int gate = device(dmf, 3, QStringLiteral("Ворота"));
    const int owner = person(QStringLiteral("Фомин"));
    const int id = person(QStringLiteral("Титов"));
    const int pass = card(owner, 44, 1);
    loaded(door, pass, 0);
    loaded(gate, pass, 0);
    // The door holds the pass with ACCS 0 while Титов has ACCS 1 there. He has no right at the
    // gate, so one mismatch line is expected per device.
    right(door, id, 1); // denied: below the allowed pass
    TfrmNewCards& dialog = cards();
    dialog.prepare(id);
    // locateExisting selects the pass on the second page, so OK offers that pass rather than a new
    // one.
    ASSERT_TRUE(dialog.locateExisting(pass));

    QStringList lines;
    bool okEnabledAtFirst = true;
    int longest = 0, shown = 0;
    ModalDriver modal;
    // The first step reads every line of lbLines and measures the widest one. It also records
    // whether OK is enabled before a choice is made, then cancels.
    modal.then([&](QWidget* d) {
        auto* list = in<QListWidget>(d, "lbLines");
        for (int i = 0; i < list->count(); ++i) {
            lines << list->item(i)->text();
            longest = std::max(longest, list->fontMetrics().horizontalAdvance(lines.last()));
        }
        shown = list->viewport()->width(); // the lines are read whole, not cut at the edge
        okEnabledAtFirst = in<QPushButton>(d, "btOK")->isEnabled();
        in<QPushButton>(d, "btCancel")->click();
    });
    in<QPushButton>(&dialog, "btOK")->click();
    // Each side is left-aligned in a field of 20 characters, the device name first.
    EXPECT_EQ(lines,
              (QStringList{
                  QStringLiteral("%1 : %2")
                      .arg(QStringLiteral("Дверь"), -20)
                      .arg(QStringLiteral("Доступ сотрудника ниже, чем внесен в аппаратуру"), -20),
                  QStringLiteral("%1 : %2")
                      .arg(QStringLiteral("Ворота"), -20)
                      .arg(QStringLiteral("Сотрудник не имеет доступа к устройству"), -20)}));
    EXPECT_FALSE(okEnabledAtFirst);
    EXPECT_GE(shown, longest);
    EXPECT_EQ(dialog.issuedCardId(), 0);
    // Cancel leaves the pass with its former owner.
    EXPECT_EQ(PassRepository(m_db).find(pass)->staffId, owner);

    // Choosing rbStaffRights enables OK. The pass then goes to Титов as not valid, and the test
    // expects two of his rows with ACCS 0, matching the two devices that hold the pass with ACCS
    // 0.
    modal.then([&](QWidget* d) {
        in<QRadioButton>(d, "rbStaffRights")->click();
        okEnabledAtFirst = in<QPushButton>(d, "btOK")->isEnabled();
        in<QPushButton>(d, "btOK")->click();
    });
    in<QPushButton>(&dialog, "btOK")->click();
    EXPECT_TRUE(okEnabledAtFirst);
    EXPECT_EQ(dialog.issuedCardId(), pass);
    EXPECT_EQ(PassRepository(m_db).find(pass)->staffId, id);
    EXPECT_FALSE(PassRepository(m_db).find(pass)->valid);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM STAFF_LIST WHERE STAFF = ? AND ACCS = 0"), {id}),
        2);
}

// "Изменить права пропуска" leaves the controllers to the synchronisation; the transfer of the
// person offered afterwards loads his pass where he has a right and nowhere else.
TEST_F(PassDialogs, PassRightsChoiceOffersTheTransferThatLoadsTheController)
{
    // A real driver process is needed, because the transfer loads the controller and the test then
    // reads it back.
    DriverProcess driver;
    ASSERT_TRUE(driver.started()) << driver.output().toStdString();
    ASSERT_EQ(ConnectDriver(driver.computer(), 1), 0);
    TDMF dmf(m_db);
    const int door = device(dmf, 2, QStringLiteral("Дверь"));
    const int gate = device(dmf, 3, QStringLiteral("Ворота"));
    const int id = person(QStringLiteral("Шубин"));
    // Loaded at the gate, where he has no right: the mismatch question comes.
    const int pass = card(0, 91, 7);
    loaded(gate, pass, 0);
    right(door, id, 0);

    ModalDriver modal;
    // issueFor opens the issue dialog modally, so the first step receives it and picks the
    // existing pass.
    modal.then([&](QWidget* d) {
        auto* dialog = qobject_cast<TfrmNewCards*>(d);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->locateExisting(pass));
        in<QPushButton>(d, "btOK")->click();
    });
    modal.then([&](QWidget* d) {
        in<QRadioButton>(d, "rbPassRights")->click();
        in<QPushButton>(d, "btOK")->click();
    });
    QStringList log;
    // The issue dialog may still be the modal one for a moment after the mismatch dialog
    // closed: the log window's step waits for its own window.
    std::function<void(QWidget*)> logStep = [&](QWidget* d) {
        if (d->objectName() != QStringLiteral("frmLog")) {
            modal.then(logStep);
            return;
        }
        in<QPushButton>(d, "btnStart")->click();
        log = in<QPlainTextEdit>(d, "Memo1")->toPlainText().split('\n');
        in<QPushButton>(d, "btnClose")->click();
    };
    modal.then(logStep);
    // The Yes answer goes to the question that offers the transfer after the rights choice.
    m_msg.answer(IMessageService::Answer::Yes);
    EXPECT_TRUE(cards().issueFor(id));
    // Every queued step, including the log window's, must have run.
    EXPECT_EQ(modal.pending(), 0);
    // Choosing the pass's rights left his single STAFF_LIST row unchanged.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF_LIST WHERE STAFF = ?"), {id}), 1);
    QString text;
    // Asks the driver for the cards of controller 2, the door, and expects a line beginning with
    // series 7 and number 91.
    ASSERT_EQ(DriverControl({QStringLiteral("cards"), QStringLiteral("2")}, text), 0);
    EXPECT_TRUE(text.split('\n').contains(QStringLiteral("7 91 0"))) << text.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CARD_LIST WHERE CARD = ? AND DEVICE = ?"),
                    {pass, door}),
              1);
    EXPECT_FALSE(log.join('\n').isEmpty());
    DisconnectDriver();
}

// One find attempt: the field, the pattern, the position radio button, the case choice, and the
// expected cell of column 1.
struct FindCase
{
    const char* field;
    const char* pattern;
    const char* where; // objectName of the radio button
    bool caseSensitive;
    const char* found; // nullptr: "Не нашлось ни одной подходящей записи"
};

TEST_F(PassDialogs, FindMatchesByFieldPositionAndCase)
{
    person(QStringLiteral("Иванов"), QStringLiteral("Пётр"));
    const int petrov = person(QStringLiteral("Петров"), QStringLiteral("Иван"));
    person(QStringLiteral("Сидорова"), QStringLiteral("Мария"));
    card(petrov, 77, 1);
    open();
    TfrmFIND& find = StaffDialogs::find(m_db);
    // Column 1 of the area grid holds surname and name, which is what each found row is compared
    // with.
    find.prepare(grid(), 1);
    snap(&find, QStringLiteral("find"));
    auto* field = in<QComboBox>(&find, "cbField");
    EXPECT_EQ(field->itemText(field->count() - 1), QStringLiteral("Номер карты"));
    // "иван" matches Иванов at the start and Иван at the end. The case-sensitive "петров" finds
    // nothing because the name is stored capitalised, and card 78 does not exist.
    const FindCase cases[] = {
        {"Сотрудник", "иван", "rbStart", false, "Иванов Пётр"},
        {"Сотрудник", "иван", "rbEnd", false, "Петров Иван"},
        {"Сотрудник", "дор", "rbAnywhere", false, "Сидорова Мария"},
        {"Сотрудник", "петров", "rbAnywhere", true, nullptr},
        {"Номер карты", "77", "rbAnywhere", false, "Петров Иван"},
        {"Номер карты", "78", "rbAnywhere", false, nullptr},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        m_msg.clear();
        // Each search starts from the first row, so an earlier match does not shift where the next
        // one begins.
        grid()->setCurrentIndex(grid()->model()->index(0, 0));
        field->setCurrentText(QString::fromUtf8(c.field));
        in<QComboBox>(&find, "cbPattern")->setEditText(QString::fromUtf8(c.pattern));
        in<QRadioButton>(&find, c.where)->setChecked(true);
        in<QRadioButton>(&find, c.caseSensitive ? "rbCase" : "rbNoCase")->setChecked(true);
        in<QPushButton>(&find, "btStart")->click();
        EXPECT_EQ(in<QComboBox>(&find, "cbPattern")->currentText(), QString::fromUtf8(c.pattern));
        if (c.found) {
            EXPECT_TRUE(m_msg.texts().isEmpty());
            EXPECT_EQ(grid()->model()->index(grid()->currentIndex().row(), 1).data().toString(),
                      QString::fromUtf8(c.found));
            // A pattern that found something becomes the first entry of the cbPattern history.
            EXPECT_EQ(in<QComboBox>(&find, "cbPattern")->itemText(0), QString::fromUtf8(c.pattern));
        } else {
            EXPECT_EQ(m_msg.texts(),
                      QStringList{QStringLiteral("Не нашлось ни одной подходящей записи")});
        }
    }
    // One match only: "Дальше" says there is no other.
    field->setCurrentText(QStringLiteral("Сотрудник"));
    in<QComboBox>(&find, "cbPattern")->setEditText(QStringLiteral("мария"));
    in<QRadioButton>(&find, "rbNoCase")->setChecked(true);
    in<QPushButton>(&find, "btStart")->click();
    m_msg.clear();
    in<QPushButton>(&find, "btNext")->click();
    EXPECT_EQ(m_msg.texts(), QStringList{QStringLiteral("Больше подходящих записей нет")});

    // From the area: the person found is the area's current one.
    bool enterMovedOn = false;
    ModalDriver modal;
    // Run from the area through actFind: Enter in the pattern moves focus to btStart with the
    // dialog still shown. The match then makes Петров the area's current person.
    modal.then([&](QWidget* d) {
        in<QComboBox>(d, "cbField")->setCurrentText(QStringLiteral("Номер карты"));
        in<QComboBox>(d, "cbPattern")->setEditText(QStringLiteral("77"));
        // Enter in the pattern goes on to "Начать" and does not close the dialog.
        QTest::keyClick(in<QComboBox>(d, "cbPattern")->lineEdit(), Qt::Key_Return);
        enterMovedOn = in<QPushButton>(d, "btStart")->hasFocus() && d->isVisible();
        in<QPushButton>(d, "btStart")->click();
        in<QPushButton>(d, "btClose")->click();
    });
    grid()->setCurrentIndex(grid()->model()->index(0, 0));
    act("actFind")->trigger();
    EXPECT_TRUE(enterMovedOn);
    EXPECT_EQ(m_frame->currentStaffId(), petrov);
}

TEST_F(PassDialogs, CalendarAndExpiryDate)
{
    TfrmCalend& calendar = StaffDialogs::calend();
    ModalDriver modal;
    QString label;
    modal.then([&](QWidget* d) {
        // The label is read before any click: day 15, a month text that is not checked, and year
        // 2026.
        label = in<QLabel>(d, "lbDate")->text();
        in<QPushButton>(d, "btNextMonth")->click();
        in<QPushButton>(d, "btNextYear")->click();
        in<QPushButton>(d, "btOK")->click();
    });
    // One month and one year forward from 15.03.2026 gives 15.04.2027.
    EXPECT_EQ(calendar.pickText(QStringLiteral("15.03.2026")), QStringLiteral("15.04.2027"));
    EXPECT_TRUE(label.startsWith(QStringLiteral("15 - ")) &&
                label.endsWith(QStringLiteral(" - 2026")))
        << label.toStdString();
    modal.then([&](QWidget* d) { in<QPushButton>(d, "btCancel")->click(); });
    // Cancel gives no value, and text that is not a date opens on today.
    EXPECT_FALSE(calendar.pickText(QStringLiteral("01.01.2026")).has_value());
    modal.then([&](QWidget* d) { in<QPushButton>(d, "btOK")->click(); });
    EXPECT_EQ(calendar.pickText(QStringLiteral("не дата")),
              QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));

    QString text;
    modal.then([&](QWidget* d) {
        text = in<QLabel>(d, "lbText")->text();
        in<QPushButton>(d, "btOK")->click();
    });
    // The expiry prompt offers tomorrow and returns it when OK is pressed at once.
    EXPECT_EQ(TFormExpired::askDate(), QDate::currentDate().addDays(1));
    calendar.setDate(QDate(2026, 3, 15));
    snap(&calendar, QStringLiteral("calendar"));
    EXPECT_EQ(text, QStringLiteral("Выберите дату окончания действия пропуска"));
}

// The date columns of the pass grid: the picker writes one date, keeping their order.
TEST_F(PassDialogs, PassDateEditKeepsTheDatesInOrder)
{
    const int id = person(QStringLiteral("Рябов"));
    // The pass runs from 10.03.2026 to 20.03.2026.
    const int pass = PassRepository(m_db).issue(
        id, PassRepository::checkNew(QStringLiteral("5"), QStringLiteral("5"),
                                     QStringLiteral("10.03.2026"), QStringLiteral("20.03.2026")));
    ModalDriver modal;
    auto pickMonth = [&](const char* button) {
        // button is captured by value because the step runs after pickMonth has returned.
        modal.then([&, button](QWidget* d) {
            in<QPushButton>(d, button)->click();
            in<QPushButton>(d, "btOK")->click();
        });
    };
    // The start a month later than the end: refused, nothing written.
    pickMonth("btNextMonth");
    // Moving the start one month forward to 10.04 puts it after the 20.03 end, so nothing is
    // written.
    EXPECT_FALSE(PassDateEdit::edit(m_db, pass, PassDateEdit::Which::Issued));
    EXPECT_EQ(m_msg.texts(), QStringList{QStringLiteral("даты начала и конца переставлены")});
    EXPECT_EQ(PassRepository(m_db).find(pass)->date0, QDate(2026, 3, 10));
    pickMonth("btNextMonth");
    // The same move on the end gives 20.04, which keeps the order and is stored.
    EXPECT_TRUE(PassDateEdit::edit(m_db, pass, PassDateEdit::Which::ValidUntil));
    EXPECT_EQ(PassRepository(m_db).find(pass)->date1, QDate(2026, 4, 20));
}

// The desk reader's "Старт": the port from the settings, and a failed read says so and keeps
// the dialog usable.
TEST_F(PassDialogs, DeskReaderPortAndFailedRead)
{
    const int id = person(QStringLiteral("Исаев"));
    TfrmNewCards& dialog = cards();
    // Port 0 is shown but leaves btStart disabled.
    m_settings->setDeskReaderPort(0);
    dialog.prepare(id);
    EXPECT_EQ(in<QLabel>(&dialog, "lbPort")->text(), QStringLiteral("COM порт 0"));
    EXPECT_FALSE(in<QPushButton>(&dialog, "btStart")->isEnabled());

    m_settings->setDeskReaderPort(3);
    // Points port 3 at a path that does not exist, so the read must fail.
    qputenv("ACS_SERIAL_PORT_3", "/nonexistent/ttyACS");
    dialog.prepare(id);
    EXPECT_EQ(in<QLabel>(&dialog, "lbPort")->text(), QStringLiteral("COM порт 3"));
    type(in<QLineEdit>(&dialog, "edCardNo"), QStringLiteral("12"));
    in<QPushButton>(&dialog, "btStart")->click();
    // The variable is removed right after the click so later tests do not inherit it.
    qunsetenv("ACS_SERIAL_PORT_3");
    EXPECT_EQ(m_msg.texts(),
              QStringList{QStringLiteral("Ошибка чтения:\r\nПроверьте контрольный считыватель")});
    // The failed read clears the number typed before it and enables btStart again.
    EXPECT_TRUE(in<QLineEdit>(&dialog, "edCardNo")->text().isEmpty());
    EXPECT_TRUE(in<QPushButton>(&dialog, "btStart")->isEnabled());
}

/*
 * Drives the configuration dialogs the way an operator would, finding widgets by object name while
 * the fixture's scripted message service records every text and gives the answer set beforehand.
 * Each test works on the fixture's fresh database and checks the dialog's own state first, then
 * what it wrote: TZONELIST rows, a device's NAMEOUT value, STAFF_LIST counts or, with a real
 * driver process, what a controller holds. Modal dialogs are answered through onNextModal, which
 * has to be armed before the call that opens them, because that call blocks until the dialog
 * closes.
 */
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

#include "configuration/accesstemplates.h"
#include "configuration/holidaycalendar.h"
#include "configuration/ui/fmsortdev.h"
#include "configuration/ui/frmcopy4device.h"
#include "configuration/ui/frmcopyzone3.h"
#include "configuration/ui/frmcopyzone4.h"
#include "configuration/ui/frmholey.h"
#include "configuration/ui/frmnewholey.h"
#include "configuration/ui/timzonform.h"
#include "configuration/ui/tzoneaccform.h"
#include "configuration/zonestore.h"
#include "controllers/engine.h"
#include "support/driverprocess.h"
#include "zonefixture.h"

// The dialogs driven as an operator would: widgets by name, the scripted message service
// answering.
namespace {

// A missing child records a non-fatal failure naming it and returns null.
template <class T> T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Runs `act` on the next modal dialog once it is shown.
void onNextModal(std::function<void(QWidget*)> act)
{
    // Polls every 20 ms because the call that opens the modal dialog runs its own event loop and
    // does not return, so the timer fires inside that loop; it has no parent and deletes itself
    // once it has acted.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // Waiting for visibility keeps act from running before the dialog is shown.
        if (QWidget* w = QApplication::activeModalWidget(); w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

// Matches items by the value stored under Qt::UserRole, not by row or text; every matching item is
// checked, and a value with no item changes nothing.
void check(QListWidget* list, int value)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toInt() == value)
            list->item(i)->setCheckState(Qt::Checked);
}

class Dialogs : public ConfigFixture
{
protected:
    // The intervals of one device, zone and day as text rows in ID order, such as "0 08:00:00
    // 12:30:00".
    QStringList intervals(int dev, int zone, int day)
    {
        return rows(QStringLiteral("SELECT ID, TIMEBEG, TIMEEND FROM TZONELIST WHERE DEVICE_ID = "
                                   "? AND ZONENO = ? AND DAY_NO = ? ORDER BY ID"),
                    {dev, zone, day});
    }
};

} // namespace

TEST_F(Dialogs, ZoneEditorEditsTogglesRefusesAndCopiesDays)
{
    const int dev = device(QStringLiteral("2"), QStringLiteral("Проходная"));
    // NAMEOUT is reset to '0' so that the '1' the editor writes after a change can be seen.
    Sql::exec(m_db, QStringLiteral("UPDATE DEVICES SET NAMEOUT = '0'"));
    TTimZonForm form(m_db, dev);
    form.show();
    auto* zones = child<QTableWidget>(&form, "dgZones");
    auto* grid = child<QTableWidget>(&form, "dgIntervals");
    // Eight zones are listed, and the current day starts at today's ISO weekday, Monday being 1.
    ASSERT_EQ(zones->rowCount(), 8);
    EXPECT_EQ(form.currentDay(), QDate::currentDate().dayOfWeek());
    form.selectZone(2);
    child<QToolButton>(&form, "sbDay1")->click();
    EXPECT_EQ(form.currentDay(), 1);
    ASSERT_EQ(grid->rowCount(), 3);

    // The edit is stored at once, normalized to hh:mm:ss, and marks the device as changed.
    grid->item(0, 0)->setText(QStringLiteral("8:00"));
    grid->item(0, 1)->setText(QStringLiteral("12:30"));
    EXPECT_EQ(intervals(dev, 2, 1).value(0), QStringLiteral("0 08:00:00 12:30:00"));
    EXPECT_EQ(nameOut(dev), QStringLiteral("1"));
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("12:30"));

    // End before begin, and text that is no time: refused, the stored interval shown again.
    const QString refusals[] = {
        QStringLiteral(" Время начало интервала не может быть больше времени конца интервала"),
        QStringLiteral("Время интервала вводится как чч:мм, например 09:30")};
    // i walks refusals in step with the bad inputs: 07:00 ends before the 08:00 begin, and
    // "полдень" is no time; after each one the stored row and the cell stay at 12:30.
    int i = 0;
    for (const QString& bad : {QStringLiteral("07:00"), QStringLiteral("полдень")}) {
        // Clearing first means the check sees only this input's message.
        m_msg.clear();
        grid->item(0, 1)->setText(bad);
        EXPECT_EQ(m_msg.texts(), QStringList({refusals[i++]}));
        EXPECT_EQ(intervals(dev, 2, 1).value(0), QStringLiteral("0 08:00:00 12:30:00"));
        EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("12:30"));
    }

    // Switching the tab and waiting for exposure give the grid real geometry, so visualItemRect
    // and the mouse positions hit the state cell.
    child<QTabWidget>(&form, "pcZones")->setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::processEvents();
    // A double click on the state of the inactive second interval makes it 09:00-18:00.
    const QRect cell = grid->visualItemRect(grid->item(1, TTimZonForm::StateColumn));
    // The state cell gets press, release, press, a hand-built double-click event and release, so
    // the grid's own double-click handling runs on the inactive second interval.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(cell.center()),
                    grid->viewport()->mapToGlobal(QPointF(cell.center())), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &dbl);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(intervals(dev, 2, 1).value(1), QStringLiteral("1 09:00:00 18:00:00"));
    // The current row moves on to 2, past the interval just switched on.
    EXPECT_EQ(grid->currentRow(), 2);

    // Monday copied onto Sunday from the interval page.
    onNextModal([](QWidget* w) {
        auto* selector = qobject_cast<TTZoneAccForm*>(w);
        ASSERT_NE(selector, nullptr);
        EXPECT_EQ(child<QLabel>(w, "lbSource")->text(),
                  QStringLiteral("Копирование с Понедельника"));
        auto* list = child<QListWidget>(w, "clbList");
        // Six days are offered, every day except the source Monday; value 7 is Sunday.
        EXPECT_EQ(list->count(), 6);
        check(list, 7);
        child<QPushButton>(w, "btOK")->click();
    });
    form.copyIntervals();
    EXPECT_EQ(intervals(dev, 2, 7), intervals(dev, 2, 1));
    // Saturday was not checked, so it keeps its empty 00:00-00:00 first interval.
    EXPECT_EQ(intervals(dev, 2, 6).value(0), QStringLiteral("0 00:00:00 00:00:00"));
}

TEST_F(Dialogs, ZoneChoiceOfARightIsOneZone)
{
    const int dev = device(QStringLiteral("1"), QStringLiteral("Замок"));
    // Opened for choosing a single zone, with zone 3 preselected.
    const std::unique_ptr<TTZoneAccForm> form = TTZoneAccForm::forZoneChoice(m_db, dev, 3);
    auto* list = child<QListWidget>(form.get(), "clbList");
    ASSERT_EQ(list->count(), 9); // the free zone can be chosen
    EXPECT_EQ(form->choice()->zone, 3);
    // Select-all is hidden because only one zone may be chosen.
    EXPECT_FALSE(child<QPushButton>(form.get(), "btSelectAll")->isVisibleTo(form.get()));
    check(list, 8);
    // Checking 8 leaves only 8 checked, which drops the earlier choice of 3.
    EXPECT_EQ(form->checkedValues(), QList<int>({8}));
    // The name is compared exactly as stored, with its two trailing spaces.
    EXPECT_EQ(form->choice()->name, QStringLiteral("Свободный проход  "));
}

TEST_F(Dialogs, CopyToOtherDevicesAsksThenReports)
{
    const int source = device(QStringLiteral("1"), QStringLiteral("Источник"));
    const int target = device(QStringLiteral("2"), QStringLiteral("Цель"));
    ZoneStore(m_db).zones(source);
    // NAMEOUT of every device is reset to '0', so the target's '1' at the end proves the copy.
    Sql::exec(m_db, QStringLiteral("UPDATE DEVICES SET NAMEOUT = '0'"));
    TfrmCopy4Device dialog(m_db, source);
    EXPECT_EQ(child<QLabel>(&dialog, "lbSource")->text(),
              QStringLiteral("Источник графиков - \"Источник\" "));
    auto* list = child<QListWidget>(&dialog, "clbDevices");
    // Only the target is offered; the source device is left out.
    ASSERT_EQ(list->count(), 1);

    child<QPushButton>(&dialog, "btOK")->click(); // nothing checked: a hint, nothing copied
    EXPECT_FALSE(dialog.copied());
    check(list, target);
    child<QPushButton>(&dialog, "btOK")->click(); // the question is answered No
    EXPECT_TRUE(m_msg.saw(QStringLiteral("Начать копирование для 1 устройств")));
    EXPECT_FALSE(dialog.copied());
    EXPECT_EQ(nameOut(target), QStringLiteral("0"));
    // With Yes set, the same click copies and then reports.
    m_msg.answer(IMessageService::Answer::Yes);
    child<QPushButton>(&dialog, "btOK")->click();
    EXPECT_TRUE(dialog.copied());
    EXPECT_TRUE(m_msg.saw(QStringLiteral("Копирование выполнено")));
    EXPECT_EQ(nameOut(target), QStringLiteral("1"));
}

TEST_F(Dialogs, HolidayCalendarFillsSendsAndHidesTheDifference)
{
    // Started with --delay 10 and connected for this process, so the send reaches controller 4.
    DriverProcess driver({QStringLiteral("--delay"), QStringLiteral("10")});
    ASSERT_TRUE(driver.started()) << driver.output().toStdString();
    ASSERT_EQ(ConnectDriver(driver.computer(), 1), 0);
    device(QStringLiteral("4"), QStringLiteral("Калитка"));
    TfrmHoley form(m_db);
    form.show();
    const int year = QDate::currentDate().year();
    EXPECT_EQ(form.selectedYear(), year);
    // The year box offers at least 21 years, and the difference label shows because this year has
    // never been sent.
    EXPECT_GE(child<QComboBox>(&form, "cbYear")->count(), 21);
    auto* label = child<QLabel>(&form, "lbDiffer");
    EXPECT_TRUE(label->isVisible());

    // Yes is set before the fill so that its confirmation is accepted; the fill gives nine
    // holidays, each coded Н/Д in the third column.
    m_msg.answer(IMessageService::Answer::Yes);
    child<QAction>(&form, "actAutoFill")->trigger();
    auto* grid = child<QTableWidget>(&form, "dgHolidays");
    ASSERT_EQ(grid->rowCount(), 9);
    EXPECT_EQ(grid->item(8, 2)->text(), QStringLiteral("Н/Д"));

    // Sending hides the difference, records the year as sent and leaves nine dates on the
    // controller.
    child<QAction>(&form, "actSend")->trigger();
    EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(HolidayCalendar(m_db).markerYear(), year);
    QString held;
    ASSERT_EQ(DriverControl({QStringLiteral("holidays"), QStringLiteral("4")}, held), 0);
    EXPECT_EQ(held.split(QLatin1Char('\n')).size(), 9);

    // A change afterwards shows the label again.
    grid->setCurrentCell(0, 0);
    child<QAction>(&form, "actDelete")->trigger();
    EXPECT_EQ(grid->rowCount(), 8);
    EXPECT_TRUE(label->isVisible());
    // Ends the session opened at the start, before the DriverProcess object goes out of scope.
    DisconnectDriver();
}

TEST_F(Dialogs, HolidayEntryAddsAndRefusesATakenDate)
{
    // March 8 is taken beforehand, for the refusal at the end.
    HolidayCalendar(m_db).add(QDate(2024, 3, 8), QStringLiteral("Восьмое марта"));
    TfrmNewHoley add(m_db, 2024);
    add.show();
    auto* btAdd = child<QPushButton>(&add, "btAdd");
    EXPECT_FALSE(btAdd->isEnabled());
    add.setDate(QDate(2024, 6, 12));
    child<QLineEdit>(&add, "edName")->setText(QStringLiteral("День России"));
    btAdd->click();
    EXPECT_EQ(add.added(), 1);
    EXPECT_TRUE(add.isVisible()); // stays for the next date
    // From the keyboard: Enter in the name adds, Escape closes.
    add.setDate(QDate(2024, 11, 4));
    auto* name = child<QLineEdit>(&add, "edName");
    name->setFocus();
    name->setText(QStringLiteral("День народного единства"));
    // Return in the name field adds the second date just as the button does.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(add.added(), 2);
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_FALSE(add.isVisible());

    // Opened on June 12 for editing; moving it onto March 8 is refused and the dialog stays open.
    TfrmNewHoley edit(m_db, QDate(2024, 6, 12), QStringLiteral("День России"));
    edit.show();
    edit.setDate(QDate(2024, 3, 8));
    child<QPushButton>(&edit, "btAdd")->click();
    EXPECT_TRUE(m_msg.saw(QStringLiteral("Эта дата уже внесена в календарь")));
    EXPECT_TRUE(edit.isVisible());
    // Three dates, March 8, June 12 and November 4, so the refused edit changed nothing.
    EXPECT_EQ(HolidayCalendar(m_db).holidays(2024).size(), 3);
}

TEST_F(Dialogs, TemplatesCreatedUnderAFreeNameAndApplied)
{
    const int a = device(QStringLiteral("1"), QStringLiteral("A"));
    const int model = person(QStringLiteral("Образцов"), QStringLiteral("Пётр"));
    // The model person gets a right on device a in zone 2, the zone that the STAFF_LIST count
    // below checks.
    grant(a, model, 0, 2);
    const int p = person(QStringLiteral("Новиков"));
    const int q = person(QStringLiteral("Орлов"));
    // With no templates, or for a person without rights, both entry points refuse with a message
    // and return false.
    EXPECT_FALSE(ApplyAccessTemplate(m_db));
    EXPECT_TRUE(m_msg.saw(QStringLiteral("Нет шаблонов для копирования")));
    EXPECT_FALSE(CreateAccessTemplate(m_db, p));
    EXPECT_TRUE(
        m_msg.saw(QStringLiteral("Сотрудник не имеет прав доступа ни к одному устройству")));

    TfrmCopyZone4 first(m_db, model);
    // The default template name quotes the person's surname and first name.
    EXPECT_EQ(child<QLineEdit>(&first, "edName")->text(),
              QStringLiteral("Шаблон доступа \"Образцов Пётр\""));
    EXPECT_EQ(child<QTableWidget>(&first, "dgRights")->rowCount(), 1);
    child<QLineEdit>(&first, "edName")->setText(QStringLiteral("Дневной"));
    child<QPushButton>(&first, "btOK")->click();
    EXPECT_EQ(first.result(), QDialog::Accepted);

    // A second template under the same name is refused and the dialog stays open, so only the
    // first one is stored.
    TfrmCopyZone4 second(m_db, model);
    second.show();
    child<QLineEdit>(&second, "edName")->setText(QStringLiteral("Дневной"));
    child<QPushButton>(&second, "btOK")->click();
    EXPECT_TRUE(m_msg.saw(QStringLiteral("Шаблон с именем \"Дневной\" уже есть")));
    EXPECT_TRUE(second.isVisible());
    EXPECT_EQ(AccessTemplates(m_db).templates().size(), 1);

    // Applies to p and q; nobody is selected at first, so OK is disabled.
    TfrmCopyZone3 apply(m_db, AccessTemplates(m_db).staff({p, q}));
    apply.show();
    auto* selected = child<QLabel>(&apply, "lbSelected");
    auto* ok = child<QPushButton>(&apply, "btOK");
    EXPECT_EQ(selected->text(), QStringLiteral("Выбрано 0 из 2"));
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(child<QTableWidget>(&apply, "dgContent")->item(0, 2)->text(),
              QStringLiteral("Разрешен"));
    child<QPushButton>(&apply, "btSelectAll")->click();
    EXPECT_EQ(selected->text(), QStringLiteral("Выбрано 2 из 2"));
    m_msg.answer(IMessageService::Answer::Yes);
    ok->click();
    EXPECT_TRUE(
        m_msg.saw(QStringLiteral("Подтвердите копирование прав для выбранных 2 сотрудников")));
    EXPECT_TRUE(m_msg.saw(QStringLiteral("Права скопированы")));
    EXPECT_TRUE(apply.copied());
    // Three rows in zone 2: the model's own right plus the two copied ones.
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM STAFF_LIST WHERE DEVICE = ? AND ZONENO = 2"),
              {a}),
        3);

    // Deleting the last template leaves an empty choice and OK disabled.
    TfrmCopyZone3 again(m_db, {});
    EXPECT_EQ(child<QTableWidget>(&again, "dgStaff")->rowCount(), 3); // every person of STAFF
    // Deleting the only template empties the choice, and even with everyone selected OK stays
    // disabled.
    child<QPushButton>(&again, "btDelete")->click();
    EXPECT_EQ(child<QComboBox>(&again, "cbTemplates")->count(), 0);
    again.selectAll();
    EXPECT_FALSE(child<QPushButton>(&again, "btOK")->isEnabled());
    EXPECT_TRUE(AccessTemplates(m_db).templates().isEmpty());
}

// At the console's screen size the dialogs show what they hold: the holiday entry its whole
// title, the template dialog its people's names and departments on one line, uncut, and the
// order dialog its three keys with no empty room below them.
TEST_F(Dialogs, TitlesNamesAndKeysAreShownWhole)
{
    // Window titles are measured in the bold application font, and each dialog must be at least
    // 100 pixels wider than its title.
    QFont bold = QApplication::font();
    bold.setBold(true);
    // Both the adding and the editing constructor are checked, since each sets its own title.
    for (const bool editing : {false, true}) {
        std::unique_ptr<TfrmNewHoley> entry =
            editing ? std::make_unique<TfrmNewHoley>(m_db, QDate(2024, 6, 12), QStringLiteral("Д"))
                    : std::make_unique<TfrmNewHoley>(m_db, 2024);
        EXPECT_GE(entry->width(), QFontMetrics(bold).horizontalAdvance(entry->windowTitle()) + 100)
            << editing;
    }

    const int a = device(QStringLiteral("1"), QStringLiteral("Центральный вход"));
    const int model = person(QStringLiteral("Образцов"), QStringLiteral("Пётр"));
    grant(a, model, 0, 2);
    const int p = person(QStringLiteral("Константинопольский"), QStringLiteral("Александр"));
    TfrmCopyZone4 create(m_db, model);
    // Creates the template under its default name so the apply dialog has one to show.
    child<QPushButton>(&create, "btOK")->click();
    TfrmCopyZone3 apply(m_db, AccessTemplates(m_db).staff({p, model}));
    apply.show();
    QCoreApplication::processEvents();
    // 1240 is the most width the dialog may take at the console's screen size.
    EXPECT_LE(apply.width(), 1240);
    auto* staff = child<QTableWidget>(&apply, "dgStaff");
    EXPECT_FALSE(staff->wordWrap());
    const QFontMetrics metrics(staff->font());
    // With word wrap off, every column except the last must be at least as wide as each of its
    // cells' text in the table font, so nothing is cut.
    for (int row = 0; row < staff->rowCount(); ++row)
        for (int c = 0; c + 1 < staff->columnCount(); ++c) {
            const QString text = staff->item(row, c)->text();
            EXPECT_GE(staff->horizontalHeader()->sectionSize(c), metrics.horizontalAdvance(text))
                << text.toStdString();
        }
    const QFontMetrics titles(staff->horizontalHeader()->font());
    for (int c = 0; c + 1 < staff->columnCount(); ++c)
        EXPECT_GE(staff->horizontalHeader()->sectionSize(c),
                  titles.horizontalAdvance(staff->horizontalHeaderItem(c)->text()));
    // The whole header fits the viewport, with one pixel of slack, so no horizontal scrolling is
    // needed.
    const int used = staff->horizontalHeader()->length();
    EXPECT_LE(used, staff->viewport()->width() + 1) << "the names fit without scrolling";

    TfmSortDev order(QStringLiteral("d.NAME"));
    order.show();
    QCoreApplication::processEvents();
    // Equal minimum and maximum sizes mean the order dialog cannot be resized.
    EXPECT_EQ(order.minimumSize(), order.maximumSize());
    auto* keys = child<QListWidget>(&order, "lbSortKeys");
    ASSERT_EQ(keys->count(), 3);
    const QRect last = keys->visualItemRect(keys->item(2));
    // The third key ends inside the viewport, and the room left below it is less than one row.
    EXPECT_LE(last.bottom(), keys->viewport()->height());
    EXPECT_LT(keys->viewport()->height() - last.bottom(), last.height());
    EXPECT_GE(order.width(), QFontMetrics(bold).horizontalAdvance(order.windowTitle()) + 100);
}

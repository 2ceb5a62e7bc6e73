/*
 * Exercises the staff register area, TfrmStaff, through its actions, widgets and the scripted
 * message service. The tests cover listing, sorting, adding, editing, deleting, additional fields,
 * photos, export, selections, panel sizes, actions offered by other areas, and leaving with an
 * unsaved record. Each test seeds rows with the fixture helpers, opens the frame, drives it by
 * action and object names, then checks both the database and the widgets. Questions are answered
 * by m_msg, which the tests treat as answering No until told otherwise. Modal dialogs are driven
 * by ModalDriver or a zero-delay timer. Areas a test registers are withdrawn by a scope guard.
 */
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/staffselection.h"
#include "app/startupstate.h"
#include "app/ui/arearegistry.h"
#include "controllers/dmf.h"
#include "controllers/engine.h"
#include "controllers/ui/frmlog.h"
#include "database/dbengine.h"
#include "database/sqlexec.h"
#include "shell/ui/frmmain.h"
#include "staff/addfields.h"
#include "staff/passrepository.h"
#include "staff/stafflookups.h"
#include "staff/staffrepository.h"
#include "staff/ui/addfldedit.h"
#include "staff/ui/frmstaff.h"
#include "staffareafixture.h"
#include "support/driverprocess.h"
#include "support/modaldriver.h"

using namespace staffui;

namespace {

// Another work area, for leaving the register.
class OtherFrame : public Tframe0
{
public:
    // Tagged as the reports area, so a copied reports descriptor can build this plain frame
    // instead of the real one.
    explicit OtherFrame(QWidget* parent) : Tframe0(parent) { setTag(TagReports); }
    void FrameInit() override { setTitle(QStringLiteral("Другой раздел")); }
};

} // namespace

TEST_F(StaffArea, IsRegisteredAndListsTheStaff)
{
    // The register must be found in the registry by its tag and have a factory, since areas are
    // built from that descriptor.
    const AreaDescriptor* area = AreaRegistry::byTag(TagStaff);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->className, QStringLiteral("TfrmStaff"));
    EXPECT_TRUE(bool(area->create));
    person(QStringLiteral("Петров"), QStringLiteral("Иван"));
    person(QStringLiteral("Акулова"), QStringLiteral("Анна"), QStringLiteral("Сергеевна"));
    open();
    EXPECT_EQ(m_frame->title(), QStringLiteral("Персонал"));
    EXPECT_EQ(names().size(), 2);
    // A listed name joins surname, first name and patronymic with single spaces.
    EXPECT_TRUE(names().contains(QStringLiteral("Акулова Анна Сергеевна")));
    // The selections are there; nothing to switch on yet.
    EXPECT_TRUE(act("actFilt")->isEnabled());
    EXPECT_FALSE(act("actMakeFilt")->isEnabled());
    EXPECT_TRUE(act("actFiltDepart")->isEnabled());
    EXPECT_FALSE(act("actFilt")->toolTip().isEmpty());
    EXPECT_FALSE(act("actWorkTime")->isEnabled());
    // Print is visible exactly when some registered area offers a StaffPrint action.
    EXPECT_EQ(act("actPrint")->isVisible(),
              AreaRegistry::staffAction(ActionSlot::StaffPrint) != nullptr);
    EXPECT_FALSE(act("actPost")->isEnabled());

    // Sorting by the name column keeps the current person.
    const int current = m_frame->currentStaffId();
    // Moves the current cell to column 1 of the same row so the sort commands act on the name
    // column.
    grid()->setCurrentIndex(grid()->model()->index(grid()->currentIndex().row(), 1));
    act("actSortZA")->trigger();
    EXPECT_EQ(names().first(), QStringLiteral("Петров Иван"));
    EXPECT_EQ(m_frame->currentStaffId(), current);
    act("actSortAZ")->trigger();
    EXPECT_EQ(names().first(), QStringLiteral("Акулова Анна Сергеевна"));

    // Another area asks for a person.
    const int petrov = scalar(QStringLiteral("SELECT STAFF_ID FROM STAFF WHERE LAST_NAME = ?"),
                              {QStringLiteral("Петров")})
                           .toInt();
    // The context signal stands in for another area asking to position; the frame must make that
    // person current.
    Q_EMIT m_ctx->positionOnStaff(petrov);
    EXPECT_EQ(m_frame->currentStaffId(), petrov);

    // Enter shows the register card, Esc hides it.
    key(grid(), Qt::Key_Return);
    EXPECT_TRUE(w<QWidget>("pcStaff")->isVisible());
    EXPECT_EQ(w<QLineEdit>("edLastName")->text(), QStringLiteral("Петров"));
    snap(m_frame, QStringLiteral("staff-card"));
    key(grid(), Qt::Key_Escape);
    EXPECT_FALSE(w<QWidget>("pcStaff")->isVisible());
}

TEST_F(StaffArea, NewPersonIsCheckedSavedPaddedAndListed)
{
    open();
    act("actAdd")->trigger();
    // Insert mode disables the grid and Add, so no second new record can be started while this one
    // is open.
    EXPECT_EQ(m_frame->editState(), TfrmStaff::EditState::Insert);
    EXPECT_FALSE(grid()->isEnabled());
    EXPECT_FALSE(act("actAdd")->isEnabled());
    EXPECT_TRUE(w<QPushButton>("btPost")->isEnabled());
    EXPECT_TRUE(w<QLineEdit>("edTabNo")->hasFocus());

    // Without a surname nothing is written and the record stays in edit.
    type(w<QLineEdit>("edTabNo"), QStringLiteral("12"));
    w<QPushButton>("btPost")->click();
    EXPECT_TRUE(
        m_msg.saw(QStringLiteral("Для сохранения формы необходимо ввести как минимум ФАМИЛИЮ")));
    EXPECT_EQ(m_frame->editState(), TfrmStaff::EditState::Insert);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF")), 0);

    type(w<QLineEdit>("edLastName"), QStringLiteral("Сидоров"));
    type(w<QLineEdit>("edFirstName"), QStringLiteral("Олег"));
    w<QPushButton>("btPost")->click();
    EXPECT_EQ(m_frame->editState(), TfrmStaff::EditState::Browse);
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF")), 1);
    // The tab number is stored right-aligned to 15 characters: "12" becomes 13 spaces followed by
    // the two digits.
    EXPECT_EQ(scalar(QStringLiteral("SELECT TAB_NO FROM STAFF")).toString(),
              QString(13, QLatin1Char(' ')) + QStringLiteral("12"));
    // The first department and position by name, and the first scheme.
    const StaffLookups lookups(m_db);
    // No department or position was chosen, so the first entries of the lookups are stored.
    EXPECT_EQ(scalar(QStringLiteral("SELECT DEPART FROM STAFF")).toInt(),
              lookups.departs().first().id);
    EXPECT_EQ(scalar(QStringLiteral("SELECT OCUPATE FROM STAFF")).toInt(),
              lookups.ocupates().first().id);
    // The scheme defaults to the fixture's m_chem, and its date to today.
    EXPECT_EQ(scalar(QStringLiteral("SELECT CHEM FROM STAFF")).toInt(), m_chem);
    EXPECT_EQ(scalar(QStringLiteral("SELECT DATE_CHEM FROM STAFF")).toDate(), QDate::currentDate());
    EXPECT_EQ(names(), QStringList{QStringLiteral("Сидоров Олег")});
    EXPECT_EQ(m_frame->currentStaffId(),
              scalar(QStringLiteral("SELECT STAFF_ID FROM STAFF")).toInt());
    EXPECT_TRUE(grid()->isEnabled());
}

TEST_F(StaffArea, TypingEditsEscCancelsAndLeavingAsks)
{
    person(QStringLiteral("Кузнецов"), QStringLiteral("Павел"));
    open();
    // Typing into an open card switches to Edit, which disables Delete and Export until the record
    // is posted or cancelled.
    act("actShowAdd")->trigger();
    QLineEdit* last = w<QLineEdit>("edLastName");
    type(last, QStringLiteral("ых"));
    EXPECT_EQ(m_frame->editState(), TfrmStaff::EditState::Edit);
    EXPECT_FALSE(act("actDelete")->isEnabled());
    EXPECT_FALSE(act("actExport")->isEnabled());

    // No stays, with the typing kept.
    EXPECT_FALSE(m_frame->FrameCanClose());
    EXPECT_TRUE(m_msg.saw(QStringLiteral("Данные не сохранены.\r\nПродолжать?")));
    EXPECT_EQ(last->text(), QStringLiteral("Кузнецовых"));
    // Escape reverts the field to the stored value and returns to Browse.
    key(last, Qt::Key_Escape);
    EXPECT_EQ(m_frame->editState(), TfrmStaff::EditState::Browse);
    EXPECT_EQ(last->text(), QStringLiteral("Кузнецов"));

    type(last, QStringLiteral("а"));
    // With Yes the area may close, but the edit is dropped, not saved: the stored surname stays
    // unchanged although "а" was typed.
    m_msg.answer(IMessageService::Answer::Yes);
    EXPECT_TRUE(m_frame->FrameCanClose());
    EXPECT_EQ(scalar(QStringLiteral("SELECT LAST_NAME FROM STAFF")).toString(),
              QStringLiteral("Кузнецов"));
}

TEST_F(StaffArea, DeletingAPersonAsksAndFreesHisPasses)
{
    const int id = person(QStringLiteral("Орлов"), QStringLiteral("Игорь"));
    person(QStringLiteral("Белов"));
    // Pass 900 belongs to Орлов, is valid and is not deleted, so deleting him must release it.
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, VALID, IS_DEL) "
                             "VALUES (900, ?, 5, 1, ?, ?)"),
              {id, true, false});
    open();
    ASSERT_TRUE(m_frame->LocateStaff(id));
    // The first attempt is answered No, so the question appears and both people remain.
    act("actDelete")->trigger(); // answered No
    EXPECT_TRUE(m_msg.saw(QStringLiteral("Удалить сотрудника   \"Орлов Игорь\" из базы данных")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF")), 2);
    m_msg.answer(IMessageService::Answer::Yes);
    act("actDelete")->trigger();
    EXPECT_EQ(names(), QStringList{QStringLiteral("Белов")});
    // After the deletion the pass row survives with STAFF set to NULL, freeing it for reissue.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CARDS WHERE CARD_ID = 900 AND STAFF IS "
                                   "NULL")),
              1);
}

// A person whose pass a controller holds is not deleted without the link: his pass would keep
// opening that door with nobody to answer for it.
TEST_F(StaffArea, DeletingAPersonWithLoadedPassesNeedsTheLink)
{
    const int id = person(QStringLiteral("Орлов"), QStringLiteral("Игорь"));
    TDMF dmf(m_db);
    const int door = device(dmf, 2, QStringLiteral("Дверь"));
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, VALID, IS_DEL) "
                             "VALUES (900, ?, 5, 1, ?, ?)"),
              {id, true, false});
    // This CARD_LIST row marks pass 900 as held by the controller, while no driver link is
    // connected.
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) VALUES (?, 900, "
                             "0, 0)"),
              {door});
    open();
    ASSERT_TRUE(m_frame->LocateStaff(id));
    act("actDelete")->trigger();
    EXPECT_TRUE(m_msg.saw(QStringLiteral("Для удаления сотрудника необходимо подключение "
                                         "аппаратуры: его пропуска загружены в контроллеры")));
    // The refusal comes before the confirmation question, which must never be asked.
    EXPECT_FALSE(m_msg.saw(QStringLiteral("Удалить сотрудника")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF WHERE STAFF_ID = ?"), {id}), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CARDS WHERE STAFF = ?"), {id}), 1);
}

// With the link up, the question says what will be banned, and the log window bans it: the
// controller refuses the deleted person's pass at its reader.
TEST_F(StaffArea, DeletingAPersonBansHisPassesInTheControllers)
{
    DriverProcess driver;
    ASSERT_TRUE(driver.started()) << driver.output().toStdString();
    ASSERT_EQ(ConnectDriver(driver.computer(), 1), 0);
    // The guard disconnects the driver even when an ASSERT below returns early.
    auto disconnect = qScopeGuard([] { DisconnectDriver(); });
    const int id = person(QStringLiteral("Орлов"), QStringLiteral("Игорь"));
    TDMF dmf(m_db);
    const int door = device(dmf, 2, QStringLiteral("Дверь"));
    PassRepository(m_db).issue(id, PassRepository::checkNew("5", "1", "01.01.2026", "31.12.2030"));
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) VALUES (?, ?, "
                             "0, 0)"),
              {door, id});
    // Loads the pass into the driver-backed controller according to the STAFF_LIST right just
    // inserted.
    ASSERT_TRUE(dmf.SyncStaffCards(id, nullptr));
    QString text;
    // Presents card family 1, number 5 at device 2. This reply is the baseline compared after the
    // deletion.
    ASSERT_EQ(DriverControl({"present", "2", "1", "1", "5"}, text), 0);
    ASSERT_EQ(text, QStringLiteral("event 65"));
    open();
    ASSERT_TRUE(m_frame->LocateStaff(id));
    m_msg.answer(IMessageService::Answer::Yes);
    bool shown = false;
    // The timer fires inside the modal loop of the log window that the deletion opens. If no
    // TfrmLog is active, shown stays false and the test fails.
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<TfrmLog*>(QApplication::activeModalWidget());
        if (!window)
            return;
        shown = true;
        window->findChild<QPushButton*>(QStringLiteral("btnStart"))->click();
        window->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
    });
    act("actDelete")->trigger();
    // The question appends the counts of passes and controllers to be banned, here one and one.
    EXPECT_TRUE(m_msg.saw(QStringLiteral("Удалить сотрудника   \"Орлов Игорь\" из базы данных\n"
                                         "Пропуска сотрудника будут запрещены в контроллерах "
                                         "(пропусков: 1, контроллеров: 1)")));
    EXPECT_TRUE(shown);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF WHERE STAFF_ID = ?"), {id}), 0);
    ASSERT_EQ(DriverControl({"present", "2", "1", "1", "5"}, text), 0);
    // The same presentation must now get a different reply, and every CARD_LIST row must be gone.
    EXPECT_NE(text, QStringLiteral("event 65"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CARD_LIST")), 0);
}

TEST_F(StaffArea, AdditionalFieldsFillFromTheMemoAndSaveBack)
{
    const int id = person(QStringLiteral("Лебедев"));
    // The memo is stored raw. AddFields::values splits it into one string per definition, and
    // those strings are what the editors must show.
    Sql::exec(m_db, QStringLiteral("UPDATE STAFF SET ADDFIELDS = ? WHERE STAFF_ID = ?"),
              {QStringLiteral("1980"), id});
    open();
    act("actShowAdd")->trigger();
    const AddFields fields(AddFields::load(m_db));
    const int n = int(fields.definitions().size());
    // Eight definitions are expected, so editors edt0 to edt7 exist in definition order, each
    // tagged with its definition's idx.
    ASSERT_EQ(n, 8);
    const QStringList shown = fields.values(QStringLiteral("1980"));
    for (int i = 0; i < n; ++i) {
        auto* e = m_frame->findChild<TAddFldEdit*>(QStringLiteral("edt%1").arg(i));
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(e->text(), shown[i]) << i;
        EXPECT_EQ(e->tag(), fields.definitions()[i].idx);
    }
    // edt7 is the last field; selectAll makes the typing replace its text rather than append to
    // it.
    auto* phone = m_frame->findChild<TAddFldEdit*>(QStringLiteral("edt7"));
    phone->selectAll();
    type(phone, QStringLiteral("555-12"));
    EXPECT_EQ(m_frame->editState(), TfrmStaff::EditState::Edit);
    act("actPost")->trigger();
    const QString memo =
        scalar(QStringLiteral("SELECT ADDFIELDS FROM STAFF WHERE STAFF_ID = ?"), {id}).toString();
    EXPECT_EQ(fields.values(memo)[7], QStringLiteral("555-12"));
    // Only entry 7 may change; every other value must be written back as it was shown.
    EXPECT_EQ(fields.values(memo), [&] {
        QStringList v = shown;
        v[7] = QStringLiteral("555-12");
        return v;
    }());
}

TEST_F(StaffArea, PhotoIsStoredAsJpegAndABadFileClearsIt)
{
    const int id = person(QStringLiteral("Зайцев"));
    open();
    act("actShowAdd")->trigger();
    QImage image(40, 60, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString png = m_home.file(QStringLiteral("face.png"));
    ASSERT_TRUE(image.save(png));
    // answerPath makes the next file dialog return this path.
    m_msg.answerPath(png);
    w<QPushButton>("btPhotoLoad")->click();
    EXPECT_EQ(m_frame->editState(), TfrmStaff::EditState::Edit);
    act("actPost")->trigger();
    const QByteArray stored = StaffRepository(m_db).find(id)->photo;
    ASSERT_GT(stored.size(), 4);
    // A PNG is loaded but stored as JPEG, recognised by its leading FF D8 bytes, with its 40×60
    // size kept.
    EXPECT_TRUE(stored.startsWith("\xFF\xD8")); // JPEG
    EXPECT_EQ(QImage::fromData(stored).size(), QSize(40, 60));
    // After a refresh the label must show the picture read back from the database.
    act("DataSetRefresh1")->trigger();
    EXPECT_FALSE(w<QLabel>("imgPhoto")->pixmap().isNull());

    const QString junk = m_home.file(QStringLiteral("junk.jpg"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    m_msg.answerPath(junk);
    w<QPushButton>("btPhotoLoad")->click();
    // A file that does not decode clears the picture, and saving then stores NULL.
    EXPECT_TRUE(w<QLabel>("imgPhoto")->pixmap().isNull());
    act("actPost")->trigger();
    EXPECT_TRUE(
        scalar(QStringLiteral("SELECT PHOTO FROM STAFF WHERE STAFF_ID = ?"), {id}).isNull());
}

TEST_F(StaffArea, ExportWritesTheListToASpreadsheet)
{
    person(QStringLiteral("Новиков"));
    open();
    const QString path = m_home.file(QStringLiteral("staff.xlsx"));
    m_msg.answerPath(path);
    act("actExport")->trigger();
    ASSERT_TRUE(QFile::exists(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // An xlsx workbook is a zip package, so the file must begin with the zip signature.
    EXPECT_TRUE(f.read(2) == "PK"); // a zip package
    EXPECT_FALSE(m_msg.saw(QStringLiteral("Файл не сохранен")));
}

// A person with a pass still to be loaded is drawn on the hint colour, except in the selected
// row.
TEST_F(StaffArea, PersonWithAPassToLoadIsHighlighted)
{
    const int waiting = person(QStringLiteral("Абрамов"));
    person(QStringLiteral("Борисов"));
    // VALID false with IS_DEL false marks pass 901 as waiting to be loaded, so its owner gets the
    // hint colour.
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, VALID, IS_DEL) "
                             "VALUES (901, ?, 6, 1, ?, ?)"),
              {waiting, false, false});
    open();
    ASSERT_EQ(names(), (QStringList{QStringLiteral("Абрамов"), QStringLiteral("Борисов")}));
    const QColor hint = grid()->palette().color(QPalette::ToolTipBase);
    auto background = [&](int row) {
        // Samples a pixel 3 pixels inside the right edge of column 4, at the cell's vertical
        // centre, from a grab of the viewport.
        const QRect cell = grid()->visualRect(grid()->model()->index(row, 4));
        const QImage image = grid()->viewport()->grab().toImage();
        return image.pixelColor(cell.right() - 3, cell.center().y());
    };
    // Row 1 is made current so that row 0 is unselected and shows the hint. Moving to row 0 then
    // makes the selection colour replace the hint.
    grid()->setCurrentIndex(grid()->model()->index(1, 1));
    // settle lets the view repaint before the grab.
    settle();
    EXPECT_EQ(background(0), hint);
    EXPECT_NE(background(1), hint);
    grid()->setCurrentIndex(grid()->model()->index(0, 1));
    settle();
    EXPECT_NE(background(0), hint);
}

// Without a mouse: Insert adds, Enter moves on through the card, Ctrl+S saves.
TEST_F(StaffArea, KeyboardAddsAndSaves)
{
    open();
    // The window is activated and the grid focused so the key clicks reach it.
    m_frame->activateWindow();
    grid()->setFocus();
    settle();
    QTest::keyClick(grid(), Qt::Key_Insert);
    ASSERT_EQ(m_frame->editState(), TfrmStaff::EditState::Insert);
    QLineEdit* tabNo = w<QLineEdit>("edTabNo");
    type(tabNo, QStringLiteral("7"));
    // Return in the tab number moves focus to the surname instead of saving.
    QTest::keyClick(tabNo, Qt::Key_Return);
    EXPECT_TRUE(w<QLineEdit>("edLastName")->hasFocus());
    type(w<QLineEdit>("edLastName"), QStringLiteral("Клавишин"));
    QTest::keyClick(w<QLineEdit>("edLastName"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(m_frame->editState(), TfrmStaff::EditState::Browse);
    EXPECT_EQ(names(), QStringList{QStringLiteral("Клавишин")});
}

// [FORMS] STAFF1: the card's height, the photograph's and the record's widths, read when the
// area is made and written when it is left; a value that is not three positive numbers gives
// the defaults.
TEST_F(StaffArea, PanelSizesAreKeptInTheSettings)
{
    const QSize area(900, 600);
    struct Case
    {
        const char* text;
        int card, photo, left;
    };
    // Only exactly three positive integers are accepted. Two values, a non-number, a negative
    // value, four values or an empty string all give the defaults, which are 300 each for a
    // 900×600 area, the card height being half of 600.
    for (const Case& c : {Case{"200,150,250", 200, 150, 250}, Case{"", 300, 300, 300},
                          Case{"200,150", 300, 300, 300}, Case{"200,x,250", 300, 300, 300},
                          Case{"200,-5,250", 300, 300, 300}, Case{"1,2,3,4", 300, 300, 300}}) {
        const TfrmStaff::PanelSizes s =
            TfrmStaff::readPanelSizes(QString::fromLatin1(c.text), area);
        EXPECT_EQ(s.cardHeight, c.card) << c.text;
        EXPECT_EQ(s.photoWidth, c.photo) << c.text;
        EXPECT_EQ(s.leftWidth, c.left) << c.text;
    }

    person(QStringLiteral("Петров"));
    // The value is written before open, because the sizes are read when the area is made.
    m_settings->ini().writeString(QStringLiteral("FORMS"), QStringLiteral("STAFF1"),
                                  QStringLiteral("340,290,380"));
    open();
    act("actShowAdd")->trigger();
    settle();
    auto* rows = w<QSplitter>("spStaff");
    auto* card = w<QSplitter>("spCard");
    // The setting lists card height, photo width and left width in that order. In spCard, index 0
    // is the left panel and index 2 is the photo.
    EXPECT_NEAR(rows->sizes().value(1), 340, 10);
    EXPECT_NEAR(card->sizes().value(0), 380, 10);
    EXPECT_NEAR(card->sizes().value(2), 290, 10);
    // The operator moves the panels; leaving the area keeps them.
    rows->setSizes({rows->sizes()[0] + rows->sizes()[1] - 360, 360});
    card->setSizes({400, card->sizes()[0] + card->sizes()[1] + card->sizes()[2] - 700, 300});
    settle();
    // Leaving the area writes the sizes back as card, photo and left: "360,300,400".
    m_frame->FrameDeactivate();
    EXPECT_EQ(m_settings->ini().readString(QStringLiteral("FORMS"), QStringLiteral("STAFF1")),
              QStringLiteral("360,300,400"));

    // A malformed value: the card takes half the area's height.
    m_settings->ini().writeString(QStringLiteral("FORMS"), QStringLiteral("STAFF1"),
                                  QStringLiteral("много"));
    // The frame is deleted so the next open reads the malformed value afresh.
    delete m_frame;
    open();
    act("actShowAdd")->trigger();
    settle();
    auto* again = w<QSplitter>("spStaff");
    const int total = again->sizes()[0] + again->sizes()[1];
    // The card is expected at half the splitter's total, within a tenth of it.
    EXPECT_NEAR(again->sizes()[1], total / 2, total / 10);
}

// The selections: the builder narrows the list by bound values (an apostrophe in a surname is
// a value like any other), "Применить выборку" switches it off and on, the selection by
// department narrows to the department; "Применен фильтр" shows while one is on.
TEST_F(StaffArea, SelectionsNarrowTheListAndSwitchOff)
{
    const int store = listItem(QStringLiteral("DEPART"), QStringLiteral("Склад"));
    person(QStringLiteral("О'Брайен"), QStringLiteral("Шон"));
    person(QStringLiteral("Петров"));
    const int stock = person(QStringLiteral("Сидоров"));
    Sql::exec(m_db, QStringLiteral("UPDATE STAFF SET DEPART = ? WHERE STAFF_ID = ?"),
              {store, stock});
    open();
    ASSERT_EQ(names().size(), 3);
    auto* note = w<QLabel>("lbFilter");
    EXPECT_FALSE(note->isVisible());

    ModalDriver builder;
    builder.then([](QWidget* d) {
        // The operator's named selections are offered here as in the journal.
        EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("btSaveSel"))->isHidden());
        EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("btOpenSel"))->isHidden());
        auto* field = d->findChild<QComboBox*>(QStringLiteral("cbField"));
        field->setCurrentIndex(field->findText(QStringLiteral("Сотрудник")));
        d->findChild<QPushButton*>(QStringLiteral("btAdd"))->click();
        auto* value = d->findChild<QComboBox*>(QStringLiteral("edValue1"));
        ASSERT_NE(value, nullptr);
        // A lower-case value with an apostrophe must match "О'Брайен Шон", so the name is compared
        // without regard to case and the apostrophe is taken as part of the value.
        value->setEditText(QStringLiteral("о'брайен шон"));
        d->findChild<QPushButton*>(QStringLiteral("btApply"))->click();
        // The dialog is rejected after Apply, and the selection that Apply set must survive the
        // rejection.
        qobject_cast<QDialog*>(d)->reject();
    });
    act("actFilt")->trigger();
    // handled counts the modal dialogs the driver acted on; exactly one must have appeared.
    EXPECT_EQ(builder.handled(), 1);
    EXPECT_EQ(names(), QStringList{QStringLiteral("О'Брайен Шон")});
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("Применен фильтр"));
    EXPECT_TRUE(act("actMakeFilt")->isEnabled());
    EXPECT_TRUE(act("actMakeFilt")->isChecked());

    // actMakeFilt is a checkable toggle; each trigger flips the selection off or back on.
    act("actMakeFilt")->trigger(); // off
    EXPECT_EQ(names().size(), 3);
    EXPECT_FALSE(note->isVisible());
    EXPECT_FALSE(act("actMakeFilt")->isChecked());
    act("actMakeFilt")->trigger(); // on again
    EXPECT_EQ(names().size(), 1);

    ModalDriver depart;
    depart.then([](QWidget* d) {
        auto* list = d->findChild<QListWidget*>(QStringLiteral("lbDepart"));
        list->setCurrentItem(list->findItems(QStringLiteral("Склад"), Qt::MatchExactly).first());
        d->findChild<QPushButton*>(QStringLiteral("btApply"))->click();
    });
    act("actFiltDepart")->trigger();
    EXPECT_EQ(depart.handled(), 1);
    EXPECT_EQ(names(), QStringList{QStringLiteral("Сидоров")});
    EXPECT_EQ(note->text(), QStringLiteral("Применен фильтр по подразделению"));
    // A single trigger also switches off the department selection and hides the note.
    act("actMakeFilt")->trigger();
    EXPECT_EQ(names().size(), 3);
    EXPECT_FALSE(note->isVisible());
}

// An action another area offers on the register's list gets the register's list exactly as
// shown: the selected persons, the current one and the listed ones in the grid's order, however
// the grid is named.
TEST_F(StaffArea, OfferedActionGetsTheRegistersSelection)
{
    struct Seen
    {
        int runs = 0;
        QList<int> listed, selected;
        int current = 0;
    };
    // The counters live in a shared_ptr because the run lambda is copied into the registry and
    // must write to the same record the test reads.
    auto seen = std::make_shared<Seen>();
    AreaDescriptor offering;
    offering.frameName = QStringLiteral("frmOfferingForTest");
    StaffAction a;
    a.slot = ActionSlot::StaffWorkTime;
    a.objectName = QStringLiteral("testWorkTime");
    a.run = [seen](AppContext&, IFrameHost*, const StaffSelection& s, QWidget*) {
        ++seen->runs;
        seen->listed = s.listed();
        seen->selected = s.selected();
        seen->current = s.current();
    };
    offering.staffActions = {a};
    AreaRegistry::add(offering);
    // The guard withdraws the offering so later tests see no StaffWorkTime action.
    auto withdraw = qScopeGuard([] { AreaRegistry::remove(QStringLiteral("frmOfferingForTest")); });

    for (const char* last : {"Борисов", "Алексеев", "Васильев", "Григорьев"})
        person(QString::fromUtf8(last), QStringLiteral("Иван"));
    open();
    QTableView* list = grid();
    // The grid is renamed to show the register does not find its list by object name.
    list->setObjectName(QStringLiteral("renamedGrid"));
    QAction* workTime = act("actWorkTime");
    EXPECT_TRUE(workTime->isEnabled());
    EXPECT_EQ(workTime->toolTip(), QStringLiteral("Время присутствия"));

    // Sorts Z to A, then makes row 3 current and selects rows 1 and 2, so current and selected
    // people differ.
    list->setCurrentIndex(list->model()->index(0, 1));
    act("actSortZA")->trigger();
    list->setCurrentIndex(list->model()->index(3, 1));
    list->selectionModel()->select(
        QItemSelection(list->model()->index(1, 0), list->model()->index(2, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    workTime->trigger();

    ASSERT_EQ(seen->runs, 1);
    QList<int> shown;
    // The expected order is read from column 0's UserRole data, which holds each row's person id.
    for (int r = 0; r < list->model()->rowCount(); ++r)
        shown << list->model()->index(r, 0).data(Qt::UserRole).toInt();
    EXPECT_EQ(seen->listed, shown);
    // After the Z to A sort the first row is Григорьев, confirming the sort was applied.
    EXPECT_EQ(list->model()->index(0, 1).data().toString(), QStringLiteral("Григорьев Иван"));
    EXPECT_EQ(seen->selected, (QList<int>{shown[1], shown[2]}));
    EXPECT_EQ(seen->current, shown[3]);
    EXPECT_EQ(seen->current, m_frame->currentStaffId());
}

// Without an offering the command stays disabled with its hint, and the print is hidden.
TEST_F(StaffArea, CommandsNobodyOffersStayOff)
{
    // Precondition: no area offers StaffWorkTime, so the command has nothing to run.
    ASSERT_EQ(AreaRegistry::staffAction(ActionSlot::StaffWorkTime), nullptr);
    person(QStringLiteral("Петров"), QStringLiteral("Иван"));
    open();
    EXPECT_FALSE(act("actWorkTime")->isEnabled());
    EXPECT_EQ(act("actWorkTime")->toolTip(),
              QStringLiteral("Будет доступно вместе с анализом рабочего времени"));
}

// A record in edit keeps the register in front on every way out while the operator answers
// "Нет" to the question, which is also its answer to Enter; "Да" drops the edit and leaves.
TEST_F(StaffArea, UnsavedRecordKeepsTheRegisterOnEveryWayOut)
{
    person(QStringLiteral("Кузнецов"), QStringLiteral("Павел"));
    // Copies the reports descriptor but builds OtherFrame without a launcher, so opening the
    // reports tag gives a plain second frame.
    AreaDescriptor other = *AreaRegistry::byTag(TagReports);
    other.className = QStringLiteral("OtherFrame");
    other.frameName = QStringLiteral("frOtherForTest");
    other.launch = nullptr;
    other.create = [](QWidget* parent, AppContext&) -> Tframe0* { return new OtherFrame(parent); };
    AreaRegistry::add(other);
    auto withdraw = qScopeGuard([] { AreaRegistry::remove(QStringLiteral("frOtherForTest")); });
    // Every subsystem right is switched on so all side buttons and menu items can be used.
    m_state.SubsystemRights.fill(true);
    m_state.DbAvailable = false; // nothing to store when the window closes
    auto window = std::make_unique<TfrmMain>(*m_ctx);
    window->resize(1200, 760);
    window->show();
    window->openSubsystem(TagReports);
    window->openSubsystem(TagStaff);
    auto* staff = qobject_cast<TfrmStaff*>(window->frameAt(window->currentFrameIndex()));
    ASSERT_NE(staff, nullptr);
    ASSERT_EQ(window->frameCount(), 2);
    staff->actEditExecute();
    auto* last = staff->findChild<QLineEdit*>(QStringLiteral("edLastName"));
    type(last, QStringLiteral("ых"));
    ASSERT_EQ(staff->editState(), TfrmStaff::EditState::Edit);

    QList<bool> defaultNo;
    // For each question shown, records whether it defaults to No; each way out must record exactly
    // one true.
    m_msg.onShow = [&](const ScriptedMessageService::Shown& shown) {
        if (shown.kind == IMessageService::Kind::Question)
            defaultNo << Msg::questionDefaultsToNo();
    };
    const auto button = [&](const char* name) {
        return window->findChild<QToolButton*>(QString::fromLatin1(name));
    };
    // Seven ways of leaving. Each must ask once with No as the default, and leave the window,
    // frames, side buttons, edit state and typed text as they were.
    const std::vector<std::pair<const char*, std::function<void()>>> ways{
        {"side button", [&] { window->sideButton(TagReports)->click(); }},
        {"task menu", [&] { window->menuAction(QStringLiteral("miTask5"))->trigger(); }},
        {"back", [&] { button("tbPrior")->click(); }},
        {"history", [&] { window->goToFrame(0); }},
        {"close frame", [&] { button("tbFrameClose")->click(); }},
        {"close window", [&] { window->close(); }},
        {"database switch",
         [&] { window->closeFrames([](Tframe0*) { return FrameWalk::Close; }); }},
    };
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        m_msg.clear();
        defaultNo.clear();
        leave(); // answered "Нет"
        // Lets queued switches and closes run before the state is checked.
        settle(10);
        EXPECT_EQ(m_msg.texts(),
                  QStringList{QStringLiteral("Данные не сохранены.\r\nПродолжать?")});
        EXPECT_EQ(defaultNo, QList<bool>{true});
        EXPECT_TRUE(window->isVisible());
        ASSERT_EQ(window->frameCount(), 2);
        EXPECT_EQ(window->frameAt(window->currentFrameIndex()), staff);
        EXPECT_TRUE(staff->isActive());
        EXPECT_TRUE(staff->isVisible());
        EXPECT_TRUE(window->sideButton(TagStaff)->isChecked());
        EXPECT_FALSE(window->sideButton(TagReports)->isChecked());
        EXPECT_EQ(staff->editState(), TfrmStaff::EditState::Edit);
        EXPECT_EQ(last->text(), QStringLiteral("Кузнецовых"));
    }

    // "Да" drops the edit and the other area comes forward; nothing was written.
    m_msg.answer(IMessageService::Answer::Yes);
    window->sideButton(TagReports)->click();
    EXPECT_EQ(window->frameAt(window->currentFrameIndex())->objectName(),
              QStringLiteral("frOtherForTest"));
    EXPECT_FALSE(staff->isActive());
    EXPECT_EQ(staff->editState(), TfrmStaff::EditState::Browse);
    EXPECT_EQ(last->text(), QStringLiteral("Кузнецов"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT LAST_NAME FROM STAFF")).toString(),
              QStringLiteral("Кузнецов"));
    // Back in the register nothing is asked.
    m_msg.clear();
    // The register is now in Browse, so opening it and leaving again must ask nothing.
    window->openSubsystem(TagStaff);
    window->openSubsystem(TagReports);
    EXPECT_TRUE(m_msg.texts().isEmpty()) << m_msg.texts().join('\n').toStdString();
    m_msg.onShow = nullptr;
}

// The photograph: "Вставить" follows the clipboard, "Удалить" asks first; "Печатать" waits
// while a record is edited.
TEST_F(StaffArea, PhotoButtonsFollowTheClipboardAndDeletingAsks)
{
    // Registers a StaffPrint action that does nothing, so actPrint is visible and its enabled
    // state can be checked.
    AreaDescriptor printing;
    printing.frameName = QStringLiteral("frmPrintingForTest");
    StaffAction print;
    print.slot = ActionSlot::StaffPrint;
    print.objectName = QStringLiteral("testPrint");
    print.run = [](AppContext&, IFrameHost*, const StaffSelection&, QWidget*) {};
    printing.staffActions = {print};
    AreaRegistry::add(printing);
    auto withdraw = qScopeGuard([] { AreaRegistry::remove(QStringLiteral("frmPrintingForTest")); });

    const int id = person(QStringLiteral("Зайцев"));
    QImage face(40, 60, QImage::Format_RGB32);
    face.fill(Qt::green);
    QByteArray jpeg;
    {
        // The buffer writes into jpeg and is closed when the inner block ends, before the bytes
        // are used.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        face.save(&buffer, "JPEG");
    }
    StaffRecord withPhoto = *StaffRepository(m_db).find(id);
    withPhoto.photo = jpeg;
    StaffRepository(m_db).save(withPhoto);
    // The clipboard is cleared so Paste starts disabled.
    QApplication::clipboard()->clear();
    open();
    act("actShowAdd")->trigger();
    auto* paste = w<QPushButton>("btPhotoPaste");
    auto* remove = w<QPushButton>("btPhotoDelete");
    EXPECT_FALSE(paste->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(act("actPrint")->isEnabled());

    QImage clip(30, 30, QImage::Format_RGB32);
    clip.fill(Qt::red);
    QApplication::clipboard()->setImage(clip);
    settle(10);
    EXPECT_TRUE(paste->isEnabled());
    // Text replaces the image on the clipboard, which disables Paste again.
    QApplication::clipboard()->setText(QStringLiteral("текст"));
    settle(10);
    EXPECT_FALSE(paste->isEnabled());

    // "Нет" keeps the picture; "Да" removes it from the record being edited.
    remove->click();
    EXPECT_TRUE(m_msg.saw(QStringLiteral("Подтвердите удаление фотографии")));
    EXPECT_FALSE(w<QLabel>("imgPhoto")->pixmap().isNull());
    EXPECT_EQ(m_frame->editState(), TfrmStaff::EditState::Browse);
    m_msg.answer(IMessageService::Answer::Yes);
    remove->click();
    EXPECT_TRUE(w<QLabel>("imgPhoto")->pixmap().isNull());
    // Yes removes the picture and starts an edit. Delete is then disabled because there is no
    // picture, and Print because a record is being edited.
    EXPECT_EQ(m_frame->editState(), TfrmStaff::EditState::Edit);
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(act("actPrint")->isEnabled());

    QApplication::clipboard()->setImage(clip);
    settle(10);
    paste->click();
    EXPECT_FALSE(w<QLabel>("imgPhoto")->pixmap().isNull());
    act("actPost")->trigger();
    EXPECT_EQ(m_frame->editState(), TfrmStaff::EditState::Browse);
    EXPECT_TRUE(act("actPrint")->isEnabled());
    const QByteArray stored = StaffRepository(m_db).find(id)->photo;
    // The pasted 30×30 image replaces the 40×60 one in the database.
    EXPECT_EQ(QImage::fromData(stored).size(), QSize(30, 30));
    QApplication::clipboard()->clear();
}

// At the console's size the card shows the whole name of the person's position and
// department, however long, even with the card panels at their default widths.
TEST_F(StaffArea, CardShowsWholeNames)
{
    const QString position = QStringLiteral("Заместитель начальника хозяйственного отдела");
    const QString depart = QStringLiteral("Административно-хозяйственный отдел");
    const int ocupate = listItem(QStringLiteral("OCUPATES"), position);
    const int dep = listItem(QStringLiteral("DEPART"), depart);
    const int id = person(QStringLiteral("Кузнецов"), QStringLiteral("Павел"));
    Sql::exec(m_db, QStringLiteral("UPDATE STAFF SET OCUPATE = ?, DEPART = ? WHERE STAFF_ID = ?"),
              {ocupate, dep, id});
    open();
    // The console's size, at which both names must still fit.
    m_frame->resize(1145, 690);
    ASSERT_TRUE(m_frame->LocateStaff(id));
    act("actShowAdd")->trigger();
    settle();
    for (const auto& [name, text] :
         {std::pair{"cbOcupate", position}, std::pair{"cbDepart", depart}}) {
        auto* combo = w<QComboBox>(name);
        ASSERT_EQ(combo->currentText(), text);
        // Each combo must be at least 20 pixels wider than its text's horizontal advance.
        EXPECT_GE(combo->width(), combo->fontMetrics().horizontalAdvance(text) + 20) << name;
    }
}

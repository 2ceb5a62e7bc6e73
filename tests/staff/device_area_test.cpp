#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "access/devicestatequery.h"
#include "access/ui/devicemodepanel.h"
#include "access/ui/devicestaffpanel.h"
#include "app/appcontext.h"
#include "app/ui/arearegistry.h"
#include "controllers/engine.h"
#include "controllers/pendingbans.h"
#include "database/sqlexec.h"
#include "device_fixture.h"
#include "shell/ui/frmmain.h"
#include "staff/accessrights.h"
#include "staff/passrepository.h"
#include "support/modaldriver.h"

namespace {

const QString StaleLine = QStringLiteral("Графики доступа в у-ве изменились и не перезагружены ");

} // namespace

// From the register to the door: a pass issued, a right granted, the controller reloaded from
// the area; the controller holds the card and lets it pass. Then the pass is deleted from the
// area while another controller holding it does not answer: the answering one bans the card,
// the pass stays as a free pass, and the log names the controller that failed.
TEST_F(DeviceAreaTest, RegisterToDoor)
{
    startDriver();
    const int id = person(QStringLiteral("Смирнов"), QStringLiteral("Олег"));
    const int card = PassRepository(m_db).issue(
        id, PassRepository::checkNew("10", "1", "01.01.2026", "31.12.2030"));
    const int door = deviceOfCode(2);
    const int gate = deviceOfCode(3);
    ASSERT_EQ(AccessRights(m_db).grantGroup(door, {id}, 0, 0), 1);
    ASSERT_EQ(AccessRights(m_db).grantGroup(gate, {id}, 0, 0), 1);

    open();
    auto* grid = w<QTableWidget>("DBGrid1");
    ASSERT_EQ(grid->rowCount(), 5);
    grid->setCurrentCell(rowOfKey(grid, door), 0);
    EXPECT_EQ(w<QLabel>("lbHead")->text(),
              scalar("SELECT NAME FROM DEVICES WHERE DEVICE_ID = ?", {door}).toString());
    EXPECT_EQ(column(w<QTableWidget>("dgDevStaff"), 1),
              QStringList{QStringLiteral("Смирнов Олег")});
    runInLogWindow("actReloadDevice");
    ASSERT_TRUE(m_logShown);
    EXPECT_EQ(m_logExplanation.section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Перезагрузка выбранного устройства"));
    EXPECT_EQ(control(QStringLiteral("cards 2")), QStringLiteral("1 10 0"));
    EXPECT_EQ(control(QStringLiteral("cards 3")), QString());
    // The area shows the loaded pass and its count after the job.
    EXPECT_EQ(column(w<QTableWidget>("dgDevCards"), 0), QStringList{QStringLiteral("10")});
    EXPECT_EQ(grid->item(rowOfKey(grid, door), 4)->text(), QStringLiteral("1"));
    const QString passed = control(QStringLiteral("present 2 1 1 10"));
    EXPECT_EQ(passed, QStringLiteral("event 65")); // the card passes

    // The full reload from the staff mode puts it in the gate as well.
    m_frame->setMode(TfrmDevice::Mode::Staff);
    runInLogWindow("actReloadAll");
    ASSERT_TRUE(m_logShown);
    EXPECT_EQ(control(QStringLiteral("cards 3")), QStringLiteral("1 10 0"));

    control(QStringLiteral("fault 3 on"));
    m_frame->staffPanel().locateStaff(id);
    auto* passes = w<QTableWidget>("dgPasses");
    ASSERT_EQ(passes->rowCount(), 1);
    passes->setCurrentCell(0, 0);
    runInLogWindow("actDeletePass");
    ASSERT_TRUE(m_logShown);
    const QString gateName =
        scalar("SELECT NAME FROM DEVICES WHERE DEVICE_ID = ?", {gate}).toString();
    EXPECT_TRUE(m_logLines.join('\n').contains(gateName)) << m_logLines.join('\n').toStdString();
    // The door no longer lets the card in; the pass is kept, free, for the gate's ban.
    EXPECT_EQ(control(QStringLiteral("cards 2")), QStringLiteral("1 10 1"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CARDS WHERE CARD_ID = ? AND STAFF IS "
                                   "NULL"),
                    {card}),
              1);
    EXPECT_EQ(passes->rowCount(), 0);
}

// A ban the controller has not confirmed is listed with that controller, and a pass of the
// current person that waits for one is drawn in red with the controllers in its hint.
TEST_F(DeviceAreaTest, PendingBansAreListedWithTheirController)
{
    const int id = person(QStringLiteral("Смирнов"), QStringLiteral("Олег"));
    PassRepository(m_db).issue(id, PassRepository::checkNew("10", "1", "01.01.2026", "31.12.2030"));
    const int door = addDevice(2, QStringLiteral("Дверь"), 1);
    const int gate = addDevice(3, QStringLiteral("Ворота"), 1);
    PendingBans(m_db).record(door, 10, 1, 0, 0);
    PendingBans(m_db).record(door, 77, 2, 0, 0);
    open();
    auto* grid = w<QTableWidget>("DBGrid1");
    auto* bans = w<QTableWidget>("dgDevBans");
    grid->setCurrentCell(rowOfKey(grid, door), 0);
    EXPECT_EQ(column(bans, 0), (QStringList{QStringLiteral("10"), QStringLiteral("77")}));
    EXPECT_EQ(column(bans, 1), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    grid->setCurrentCell(rowOfKey(grid, gate), 0);
    EXPECT_EQ(bans->rowCount(), 0);

    m_frame->setMode(TfrmDevice::Mode::Staff);
    m_frame->staffPanel().locateStaff(id);
    auto* passes = w<QTableWidget>("dgPasses");
    ASSERT_EQ(passes->rowCount(), 1);
    EXPECT_EQ(passes->item(0, 0)->toolTip(),
              QStringLiteral("Ожидает запрета в контроллерах: Дверь"));
}

// The one-controller reload writes after the controller's line what the full reload writes:
// the note that its zones changed and were not loaded, and never a bare "ОК" then.
TEST_F(DeviceAreaTest, OneDeviceReloadSaysWhenZonesAreStale)
{
    startDriver();
    const int door = deviceOfCode(2);
    struct Case
    {
        const char* nameOut;
        bool stale;
    };
    open();
    auto* grid = w<QTableWidget>("DBGrid1");
    for (const Case& c : {Case{"1", true}, Case{"0", false}}) {
        SCOPED_TRACE(c.nameOut);
        Sql::exec(m_db, QStringLiteral("UPDATE DEVICES SET NAMEOUT = ? WHERE DEVICE_ID = ?"),
                  {QString::fromLatin1(c.nameOut), door});
        m_frame->refresh();
        const int row = rowOfKey(grid, door);
        grid->setCurrentCell(row, 0);
        EXPECT_EQ(grid->item(row, 0)->foreground().color() == QColor(Qt::red), c.stale);
        runInLogWindow("actReloadDevice");
        ASSERT_TRUE(m_logShown);
        ASSERT_GE(m_logLines.size(), 2) << m_logLines.join('\n').toStdString();
        EXPECT_TRUE(m_logLines[0].startsWith(QStringLiteral("Перезагрузка")));
        EXPECT_TRUE(m_logLines[0].endsWith(QStringLiteral("  ОК"))) << m_logLines[0].toStdString();
        EXPECT_EQ(m_logLines[1], c.stale ? StaleLine : QString());
    }
}

// The list's computed columns and counts: a lock has no anti-passback text; the switches read
// "Выкл.", "Вкл." or "????"; an absent controller is drawn on the tooltip colour.
TEST_F(DeviceAreaTest, DeviceListStatesAndCounts)
{
    const int lock = addDevice(1, QStringLiteral("Замок"), 1);
    const int turn = addDevice(2, QStringLiteral("Турникет"), 2);
    const int wicket = addDevice(3, QStringLiteral("Калитка"), 4);
    struct Case
    {
        int device;
        QVariant antiPass, zones;
        const char* antiText;
        const char* zoneText;
    };
    const QList<Case> cases = {
        {lock, 1, 0, "", "Выкл."}, {turn, 0, 1, "Выкл.", "Вкл."}, {wicket, 7, 5, "????", "????"}};
    for (const Case& c : cases)
        Sql::exec(m_db,
                  QStringLiteral("UPDATE DEVICES SET ANTIPASS = ?, CTRLTIMZONES = ?, NAMEOUT = "
                                 "'0', ABSENT = ? WHERE DEVICE_ID = ?"),
                  {c.antiPass, c.zones, c.device == wicket, c.device});
    const int a = person(QStringLiteral("Андреев"));
    const int b = person(QStringLiteral("Борисов"));
    grant(turn, a);
    grant(turn, b, 1);
    grant(lock, a, 2);

    open();
    auto* grid = w<QTableWidget>("DBGrid1");
    ASSERT_EQ(grid->rowCount(), 3);
    for (const Case& c : cases) {
        const int row = rowOfKey(grid, c.device);
        ASSERT_GE(row, 0);
        EXPECT_EQ(grid->item(row, 2)->text(), QString::fromUtf8(c.zoneText));
        EXPECT_EQ(grid->item(row, 3)->text(), QString::fromUtf8(c.antiText));
        EXPECT_EQ(grid->item(row, 0)->background() == m_frame->palette().toolTipBase(),
                  c.device == wicket);
    }
    EXPECT_EQ(grid->item(rowOfKey(grid, turn), 5)->text(), QStringLiteral("2"));
    EXPECT_EQ(grid->item(rowOfKey(grid, lock), 5)->text(), QStringLiteral("1"));
    grid->setCurrentCell(rowOfKey(grid, turn), 0);
    auto* staff = w<QTableWidget>("dgDevStaff");
    EXPECT_EQ(column(staff, 1),
              (QStringList{QStringLiteral("Андреев"), QStringLiteral("Борисов")}));
    EXPECT_EQ(column(staff, 4),
              (QStringList{QStringLiteral("Разрешен"), QStringLiteral("Запрещен")}));
}

// Without the driver the reloads and the zone loading are disabled, and with no controllers
// nothing in the device mode can be started.
TEST_F(DeviceAreaTest, CommandsFollowTheDriverAndTheList)
{
    open();
    for (const char* name : {"actReloadDevice", "actLoadZone", "actEditZone", "actCopyZone4Device",
                             "actReloadAll", "actGroupAccs"})
        EXPECT_FALSE(w<QAction>(name)->isEnabled()) << name;
    // "Печать" shows when the reports are installed.
    EXPECT_EQ(w<QAction>("actPreview")->isVisible(),
              AreaRegistry::controllerAction(ActionSlot::DevicePrint) != nullptr);

    addDevice(2, QStringLiteral("Дверь"), 2);
    m_frame->refresh();
    EXPECT_TRUE(w<QAction>("actEditZone")->isEnabled());
    for (const char* name : {"actReloadDevice", "actLoadZone", "actReloadAll"})
        EXPECT_FALSE(w<QAction>(name)->isEnabled()) << name;
    // A command reached another way still asks for the link.
    m_frame->devicePanel().actReloadDevice();
    EXPECT_TRUE(m_msg.saw(QStringLiteral("Нет соединения с драйвером системы")));
}

// Closing the area keeps the lower panels' height (never below 233 pixels) and the grids'
// column layouts; the next opening finds the column widths again.
TEST_F(DeviceAreaTest, PanelHeightAndGridLayoutsAreKept)
{
    addDevice(2, QStringLiteral("Дверь"), 2);
    m_settings->ini().writeInteger(QStringLiteral("FORMS"), QStringLiteral("DEVICE"), 100);
    open();
    auto* grid = w<QTableWidget>("DBGrid1");
    grid->horizontalHeader()->resizeSection(0, 217);
    m_frame->FrameDeactivate();
    m_frame->FrameDone();
    delete m_frame;
    m_frame = nullptr;
    EXPECT_GE(m_settings->ini().readInteger(QStringLiteral("FORMS"), QStringLiteral("DEVICE"), 0),
              233);

    open();
    EXPECT_EQ(w<QTableWidget>("DBGrid1")->horizontalHeader()->sectionSize(0), 217);
}

// The zone editor, the zone copy and the holiday calendar open from the device mode on the
// selected controller.
TEST_F(DeviceAreaTest, ZoneDialogsOpenFromTheDeviceMode)
{
    const int door = addDevice(2, QStringLiteral("Дверь"), 2);
    addDevice(3, QStringLiteral("Ворота"), 2);
    open();
    auto* grid = w<QTableWidget>("DBGrid1");
    grid->setCurrentCell(rowOfKey(grid, door), 0);
    struct Case
    {
        const char* action;
        const char* dialogClass;
    };
    for (const Case& c :
         {Case{"actEditZone", "TTimZonForm"}, Case{"actCopyZone4Device", "TfrmCopy4Device"},
          Case{"actHioley", "TfrmHoley"}}) {
        SCOPED_TRACE(c.action);
        QString seen;
        QTimer::singleShot(0, [&seen] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                seen = QString::fromLatin1(dialog->metaObject()->className());
                dialog->close();
            }
        });
        ASSERT_TRUE(w<QAction>(c.action)->isEnabled());
        w<QAction>(c.action)->trigger();
        EXPECT_EQ(seen, QString::fromLatin1(c.dialogClass));
    }
    EXPECT_EQ(m_frame->devicePanel().currentDeviceId(), door);
}

// "Сотрудник" in the loaded passes' menu asks for the register card of the pass's owner.
TEST_F(DeviceAreaTest, LoadedPassOpensItsOwner)
{
    const int door = addDevice(2, QStringLiteral("Дверь"), 2);
    const int id = person(QStringLiteral("Андреев"));
    const int card = PassRepository(m_db).issue(
        id, PassRepository::checkNew("9", "1", "01.03.2026", "31.12.2030"));
    Sql::exec(
        m_db,
        QStringLiteral("INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) VALUES (?, ?, 0, 0)"),
        {door, card});
    int asked = 0;
    QObject::connect(m_ctx.get(), &AppContext::openStaffAt,
                     [&asked](int staffId) { asked = staffId; });
    open();
    auto* cards = w<QTableWidget>("dgDevCards");
    ASSERT_EQ(cards->rowCount(), 1);
    EXPECT_EQ(cards->item(0, 6)->text(), QStringLiteral("Андреев"));
    cards->setCurrentCell(0, 0);
    w<QAction>("actOwner")->trigger();
    EXPECT_EQ(asked, id);
}

// "Найти" of the loaded passes: the search dialog over the grid, by the owner's name or by the
// pass number ("Номер карты" finds the owner's row).
TEST_F(DeviceAreaTest, LoadedPassesAreSearched)
{
    const int door = addDevice(2, QStringLiteral("Дверь"), 2);
    for (const auto& [name, number] :
         {std::pair{"Андреев", "9"}, std::pair{"Борисов", "12"}, std::pair{"Волков", "31"}}) {
        const int card = PassRepository(m_db).issue(
            person(QString::fromUtf8(name)),
            PassRepository::checkNew(QString::fromLatin1(number), "1", "01.03.2026", "31.12.2030"));
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) VALUES (?, ?, "
                                 "0, 0)"),
                  {door, card});
    }
    open();
    auto* cards = w<QTableWidget>("dgDevCards");
    ASSERT_EQ(cards->rowCount(), 3);
    cards->setCurrentCell(0, 0);
    struct Case
    {
        const char* field;
        const char* pattern;
        const char* owner;
    };
    for (const Case& c : {Case{"Сотрудник", "бор", "Борисов"}, Case{"Номер карты", "31", "Волков"},
                          Case{"Пропуск №", "9", "Андреев"}}) {
        ModalDriver driver;
        driver.then([&](QWidget* dialog) {
            auto* field = dialog->findChild<QComboBox*>(QStringLiteral("cbField"));
            field->setCurrentIndex(field->findText(QString::fromUtf8(c.field)));
            dialog->findChild<QComboBox*>(QStringLiteral("cbPattern"))
                ->setEditText(QString::fromUtf8(c.pattern));
            dialog->findChild<QPushButton*>(QStringLiteral("btStart"))->click();
            dialog->findChild<QPushButton*>(QStringLiteral("btClose"))->click();
        });
        w<QAction>("actFindCard")->trigger();
        EXPECT_EQ(driver.handled(), 1) << c.field;
        EXPECT_EQ(cards->item(cards->currentRow(), 6)->text(), QString::fromUtf8(c.owner))
            << c.field;
    }
    EXPECT_TRUE(w<QMenu>("pmDevCards")->actions().contains(w<QAction>("actFindCard")));
}

// "Изьять" runs the ban in the log window: the controller no longer lets the card in and the
// pass stays in the database as a free pass.
TEST_F(DeviceAreaTest, WithdrawalFreesThePassAndBansTheCard)
{
    startDriver();
    const int door = deviceOfCode(2);
    const int id = person(QStringLiteral("Андреев"));
    const int card = PassRepository(m_db).issue(
        id, PassRepository::checkNew("12", "1", "01.03.2026", "31.12.2030"));
    grant(door, id);
    open();
    m_frame->setMode(TfrmDevice::Mode::Staff);
    runInLogWindow("actReload");
    ASSERT_EQ(control(QStringLiteral("cards 2")), QStringLiteral("1 12 0"));
    w<QTableWidget>("dgPasses")->setCurrentCell(0, 0);
    runInLogWindow("actWithdrawPass");
    EXPECT_EQ(m_logExplanation.section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Будет произведено изъятие пропуска сотрудника из аппаратуры"));
    EXPECT_EQ(control(QStringLiteral("cards 2")), QStringLiteral("1 12 1"));
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM CARDS WHERE CARD_ID = ? AND STAFF IS NULL"),
              {card}),
        1);
    EXPECT_EQ(w<QTableWidget>("dgPasses")->rowCount(), 0);
    // Without the link the withdrawal says so and opens nothing.
    DisconnectDriver();
    m_frame->refresh();
    const int second = PassRepository(m_db).issue(
        id, PassRepository::checkNew("13", "1", "01.03.2026", "31.12.2030"));
    m_frame->staffPanel().loadPerson();
    ASSERT_EQ(w<QTableWidget>("dgPasses")->rowCount(), 1);
    w<QTableWidget>("dgPasses")->setCurrentCell(0, 0);
    m_msg.clear();
    w<QAction>("actWithdrawPass")->trigger();
    EXPECT_TRUE(
        m_msg.saw(QStringLiteral("Для изъятия пропуска необходимо подключение аппаратуры")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CARDS WHERE CARD_ID = ? AND STAFF = ?"),
                    {second, id}),
              1);
}

// In the main window the area's operations follow the driver connection: the reloads and the
// zone loading are enabled while it is up and disabled as soon as it goes.
TEST_F(DeviceAreaTest, OperationsFollowTheConnectionInTheMainWindow)
{
    startDriver();
    m_state.SubsystemRights.fill(true);
    TfrmMain window(*m_ctx);
    window.ConnectOrNot(true);
    auto* area = qobject_cast<TfrmDevice*>(window.ShowFrame(QStringLiteral("frmDevice")));
    ASSERT_NE(area, nullptr);
    auto* reloadAll = area->findChild<QAction*>(QStringLiteral("actReloadAll"));
    auto* reloadOne = area->findChild<QAction*>(QStringLiteral("actReloadDevice"));
    EXPECT_TRUE(reloadAll->isEnabled());
    EXPECT_TRUE(reloadOne->isEnabled());
    EXPECT_TRUE(window.findChild<QAction*>(QStringLiteral("miReloadAll"))->isEnabled());

    DisconnectDriver();
    window.ConnectOrNot(false);
    EXPECT_FALSE(reloadAll->isEnabled());
    EXPECT_FALSE(reloadOne->isEnabled());
    EXPECT_FALSE(window.findChild<QAction*>(QStringLiteral("miLoadZone"))->isEnabled());
}

// The main window's find, selection and sort items of the area's menu stand for the staff
// list's own commands: enabled as they are, and running them.
TEST_F(DeviceAreaTest, SharedMenuItemsRunTheStaffListCommands)
{
    for (const char* name : {"Борисов", "Андреев", "Волков"})
        person(QString::fromUtf8(name));
    m_state.SubsystemRights.fill(true);
    TfrmMain window(*m_ctx);
    auto* area = qobject_cast<TfrmDevice*>(window.ShowFrame(QStringLiteral("frmDevice")));
    ASSERT_NE(area, nullptr);
    area->setMode(TfrmDevice::Mode::Staff);
    auto* staff = area->findChild<QTableWidget*>(QStringLiteral("dgStaff"));
    ASSERT_EQ(staff->rowCount(), 3);
    staff->setCurrentCell(0, 1);
    auto item = [&window](const char* name) {
        return window.findChild<QAction*>(QString::fromLatin1(name));
    };
    for (const auto& [menu, own] :
         {std::pair{"miFind", "actFind"}, std::pair{"miFilt", "actFilt"},
          std::pair{"miFiltDepart", "actFiltDepart"}, std::pair{"miSortAZ", "actSortAZ"},
          std::pair{"miSortZA", "actSortZA"}}) {
        ASSERT_NE(item(menu), nullptr) << menu;
        EXPECT_EQ(item(menu)->isEnabled(),
                  area->findChild<QAction*>(QString::fromLatin1(own))->isEnabled())
            << menu;
    }
    item("miSortZA")->trigger();
    EXPECT_EQ(staff->item(0, 1)->text(), QStringLiteral("Волков"));
    item("miSortAZ")->trigger();
    EXPECT_EQ(staff->item(0, 1)->text(), QStringLiteral("Андреев"));

    ModalDriver driver;
    driver.then([&](QWidget* dialog) {
        auto* field = dialog->findChild<QComboBox*>(QStringLiteral("cbField"));
        field->setCurrentIndex(field->findText(QStringLiteral("Сотрудник")));
        dialog->findChild<QComboBox*>(QStringLiteral("cbPattern"))
            ->setEditText(QStringLiteral("Бор"));
        dialog->findChild<QPushButton*>(QStringLiteral("btStart"))->click();
        dialog->findChild<QPushButton*>(QStringLiteral("btClose"))->click();
    });
    ASSERT_TRUE(item("miFind")->isEnabled());
    item("miFind")->trigger();
    EXPECT_EQ(driver.handled(), 1);
    EXPECT_EQ(staff->item(staff->currentRow(), 1)->text(), QStringLiteral("Борисов"));
}

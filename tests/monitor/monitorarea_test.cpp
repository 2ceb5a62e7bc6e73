/*
 * Drives the monitor area window through its named child widgets, its timer slots and its frame
 * activation calls, against the driver service the fixture starts and a database opened under the
 * SCD77 alias. SetUp builds the settings, the data module and the context that holds the driver
 * gateway, and installs a scripted message service. It then turns monitoring off, so polls happen
 * only when a test clicks or calls a timer slot. open() runs FrameInit, show and FrameActivate in
 * that order. Control messages steer the simulated controllers between steps, and results are read
 * from the device tree, the state log, the messages and the database. Two tests build the main
 * window instead and compare its menu items with the area's buttons.
 */
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/startupstate.h"
#include "common/inifile.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"
#include "controllers/ui/frmlog.h"
#include "database/dbengine.h"
#include "database/sqlexec.h"
#include "monitor/monitorfixture.h"
#include "monitor/ui/frmonitorwin.h"
#include "shell/ui/frmmain.h"
#include "support/modaldriver.h"

// The hardware control area, driven by its widgets' names, against the real driver service.
namespace {

class MonitorArea : public MonitorTest
{
protected:
    void SetUp() override
    {
        MonitorTest::SetUp();
        // Opens the main connection name under the SCD77 alias before the objects that use the
        // database are built.
        DbEngine::openAlias(QString::fromLatin1(TdmSCD77::MainConnection), QStringLiteral("SCD77"));
        m_settings = std::make_unique<AppSettings>();
        m_dm = std::make_unique<TdmSCD77>(*m_settings, m_state);
        m_ctx = std::make_unique<AppContext>(*m_settings, m_state, *m_dm);
        // Shown messages are collected in m_msg, so tests compare its texts. TearDown uninstalls
        // it before the frame's owners are released.
        Msg::install(&m_msg);
        startDriver();
        // Monitoring starts off so that the tests decide when polls happen.
        m_settings->ini().writeBool(QStringLiteral("MONITOR"), QStringLiteral("Condition"), false);
    }
    void TearDown() override
    {
        // m_frame stays null in any test that never calls open(). When a frame exists, it is
        // deactivated and deleted before the context and data module it was built on are reset.
        if (m_frame)
            m_frame->FrameDeactivate();
        delete m_frame;
        Msg::install(nullptr);
        DisconnectDriver();
        m_ctx.reset();
        m_dm.reset();
        MonitorTest::TearDown();
    }
    TfrMonitorWin* open()
    {
        // The frame is owned through m_frame and deleted in TearDown. Tests use the returned
        // pointer only through m_frame.
        m_frame = new TfrMonitorWin(*m_ctx);
        m_frame->resize(1000, 600);
        m_frame->FrameInit();
        m_frame->show();
        m_frame->FrameActivate();
        return m_frame;
    }
    // Looks up a child of the frame by object name and type. A missing one is recorded as a
    // failure naming it, and null is still returned.
    template <class T> T* w(const char* name)
    {
        T* widget = m_frame->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Maps a controller number to its tree row through the core's rowOfNumber, rather than
    // assuming a row from the number.
    QTreeWidgetItem* rowOf(int number)
    {
        return w<QTreeWidget>("lvDevices")->topLevelItem(m_frame->core().rowOfNumber(number));
    }
    // Column 4 of a controller's row holds its state text, such as the fault text or the normal
    // text with an events ending. Column 1 holds the mode or a link error text.
    QString state(int number) { return rowOf(number)->text(4); }
    // Clears any earlier selection, makes the first listed row current, and then selects every
    // listed row. Per-controller buttons such as bbGuard are checked after this.
    void select(const QList<int>& numbers)
    {
        auto* lv = w<QTreeWidget>("lvDevices");
        lv->clearSelection();
        lv->setCurrentItem(rowOf(numbers.first()));
        for (int n : numbers)
            rowOf(n)->setSelected(true);
    }

    // Declared before the data module and context that take it by reference, so it is destroyed
    // after them.
    StartupState m_state;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<TdmSCD77> m_dm;
    std::unique_ptr<AppContext> m_ctx;
    TfrMonitorWin* m_frame = nullptr;
};

TEST_F(MonitorArea, FaultIsShownRestoredKeepingTheOrientationAndCleared)
{
    open();
    // The controller's parameters read before the fault. They must match after the restore pass,
    // which shows that the stored values were written back.
    const QString before = control1(QStringLiteral("params 3"));
    control1(QStringLiteral("fault 3 on"));
    w<QPushButton>("btDevAll")->click();
    EXPECT_TRUE(state(3).startsWith(QStringLiteral("СБОЙ"))) << state(3).toStdString();
    EXPECT_TRUE(state(1).startsWith(QStringLiteral("Норма")));
    // Calling the timer slot directly runs one restore pass without waiting for the timer.
    m_frame->tmRestoreTimer();
    EXPECT_EQ(control1(QStringLiteral("params 3")), before);
    w<QPushButton>("btDevAll")->click();
    EXPECT_TRUE(state(3).startsWith(QStringLiteral("Норма"))) << state(3).toStdString();
}

TEST_F(MonitorArea, ModeReachesEverySelectedAndGuardOnlyLocks)
{
    open();
    // bClose sends the closed mode to all three selected controllers. The reply to stats is not
    // used, and the poll then reads the modes back.
    select({1, 2, 3});
    w<QPushButton>("bClose")->click();
    control1(QStringLiteral("stats"));
    w<QPushButton>("btDevAll")->click();
    for (int n : {1, 2, 3})
        EXPECT_EQ(rowOf(n)->text(1), QStringLiteral("Закрыто")) << n;
    select({1, 2, 3, 4, 5});
    // Mode 4 is the guard mode. Of the five selected controllers only 1 and 4 take it, and the
    // others keep their earlier mode.
    m_frame->bbModeClick(4);
    w<QPushButton>("btDevAll")->click();
    EXPECT_EQ(rowOf(1)->text(1), QStringLiteral("Охрана"));
    EXPECT_EQ(rowOf(4)->text(1), QStringLiteral("Охрана"));
    for (int n : {2, 3, 5})
        EXPECT_NE(rowOf(n)->text(1), QStringLiteral("Охрана")) << n;
    // The guard button is for locks only.
    select({2});
    EXPECT_FALSE(w<QPushButton>("bbGuard")->isEnabled());
    select({1});
    EXPECT_TRUE(w<QPushButton>("bbGuard")->isEnabled());
}

TEST_F(MonitorArea, PresentedCardBecomesAnEvent)
{
    open();
    // The presented card shows as events on controller 1. The event timer then clears that ending
    // and stores an EVENTS row with NCARD 345.
    control1(QStringLiteral("present 1 1 12 345"));
    w<QPushButton>("btDevAll")->click();
    EXPECT_TRUE(state(1).contains(QStringLiteral(",есть события")));
    m_frame->tmEventsTimer();
    EXPECT_TRUE(state(1).contains(QStringLiteral(",нет событий"))) << state(1).toStdString();
    EXPECT_GE(scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTS WHERE NCARD = 345")).toInt(), 1);
}

TEST_F(MonitorArea, LostLinkLeavesNoJournalReadingAndTheAreaUsable)
{
    open();
    control1(QStringLiteral("present 1 1 12 345"));
    w<QPushButton>("btDevAll")->click();
    // Resetting the driver object takes the service away while the frame stays open.
    m_driver.reset();
    EXPECT_TRUE(w<QPushButton>("btDevAll")->isEnabled());
    w<QPushButton>("btDevAll")->click();
    // The substring matches both the has-events and the no-events endings, so neither may be shown
    // once the link is gone, and no journal row may be pending.
    EXPECT_FALSE(state(1).contains(QStringLiteral("событи")))
        << state(1).toStdString() << rowOf(1)->text(1).toStdString();
    EXPECT_EQ(m_frame->core().nextJournalRow(), -1);
    // Both timer slots run with the link down. They must return with the gateway idle, and the
    // poll button, still enabled right after the loss, is disabled once the link is known lost.
    m_frame->tmEventsTimer();
    m_frame->tmRestoreTimer();
    // Nothing hangs: the gateway is idle and the commands wait for the link to be made again.
    EXPECT_FALSE(m_ctx->gateway().isBusy());
    EXPECT_TRUE(m_ctx->gateway().isLinkLost());
    EXPECT_FALSE(w<QPushButton>("btDevAll")->isEnabled());
}

TEST_F(MonitorArea, CommandsNeverNest)
{
    open();
    // Replies are delayed, so click() waits for the mode command in a nested event loop. The
    // single shot at 300 ms fires inside that wait.
    control1(QStringLiteral("delay 1500"));
    select({1});
    int skipped = 0;
    // Timer ticks and a second click while the mode command waits.
    QTimer::singleShot(300, m_frame, [&] {
        m_frame->tmMonitorTimer();
        m_frame->tmEventsTimer();
        m_frame->tmRestoreTimer();
        m_frame->AskDev();
        skipped = m_ctx->gateway().isBusy() ? 1 : 0;
    });
    w<QPushButton>("bClose")->click();
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(control1(QStringLiteral("peak")), QStringLiteral("peak=1"));
}

TEST_F(MonitorArea, NavigatingAwayDuringAJournalReadIsSafe)
{
    open();
    control1(QStringLiteral("present 1 1 12 345"));
    w<QPushButton>("btDevAll")->click();
    // With replies delayed, the single shot at 200 ms runs inside the journal read tmEventsTimer
    // starts. The frame must refuse to close then and survive a deactivate and reactivate.
    control1(QStringLiteral("delay 800"));
    QTimer::singleShot(200, m_frame, [&] {
        EXPECT_FALSE(m_frame->FrameCanClose());
        m_frame->FrameDeactivate();
        m_frame->FrameActivate();
    });
    m_frame->tmEventsTimer();
    settleMonitor(100);
    EXPECT_GE(scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTS WHERE NCARD = 345")).toInt(), 1);
    // Once the read has finished and the event is stored, closing is allowed again.
    EXPECT_TRUE(m_frame->FrameCanClose());
}

TEST_F(MonitorArea, ReloadSendsEveryRecordedCard)
{
    // deviceOfCode gives the DEVICE_ID used for controller 2's card list, with 300 cards attached.
    addCards(deviceOfCode(2), 300);
    open();
    select({2});
    EXPECT_EQ(w<QTableWidget>("dgCards")->rowCount(), 300);
    w<QPushButton>("btUpdateCards")->click();
    const QString held = control1(QStringLiteral("cards 2"));
    // The service reply lists one card per line, so 300 non-empty lines means every recorded card
    // reached controller 2.
    EXPECT_EQ(held.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 300);
}

TEST_F(MonitorArea, BanTakesTheCardUnderTheCursor)
{
    // The id addCards returns belongs to the card the grid shows in row 2, which is the one banned
    // below.
    const int last = addCards(deviceOfCode(1), 3);
    open();
    select({1});
    auto* grid = w<QTableWidget>("dgCards");
    ASSERT_EQ(grid->rowCount(), 3);
    w<QPushButton>("btUpdateCards")->click();
    grid->setCurrentCell(2, 0);
    // A poll does not move the cursor.
    w<QPushButton>("btDevAll")->click();
    EXPECT_EQ(grid->currentRow(), 2);
    // The access column names the category.
    EXPECT_EQ(grid->item(2, 1)->text(), QStringLiteral("Разрешен"));
    // btDelDev bans the card under the cursor in the selected controller without any message.
    // Exactly one card ends invalid, and row 0 keeps the allowed text.
    w<QPushButton>("btDelDev")->click();
    EXPECT_TRUE(m_msg.texts().isEmpty());
    EXPECT_FALSE(
        scalar(QStringLiteral("SELECT VALID FROM CARDS WHERE CARD_ID = ?"), {last}).toBool());
    EXPECT_EQ(grid->item(grid->currentRow(), 1)->text(), QStringLiteral("Запрещен"));
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("Разрешен"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CARDS WHERE VALID = ?"), {false}).toInt(),
              1);
}

TEST_F(MonitorArea, NotConfiguredControllerIsGreyAndCannotBeCommanded)
{
    // CAST matches CODE however it is stored. Recoding controller 5 to 99 leaves one row that the
    // tree shows as not configured, and commands for it are disabled.
    Sql::exec(m_db, QStringLiteral("UPDATE DEVICES SET CODE = ? WHERE CAST(CODE AS INTEGER) = ?"),
              {QStringLiteral("99"), 5});
    open();
    auto* lv = w<QTreeWidget>("lvDevices");
    QTreeWidgetItem* grey = nullptr;
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
        if (lv->topLevelItem(i)->text(1) == QStringLiteral("Контроллер не сконфигурирован"))
            grey = lv->topLevelItem(i);
    ASSERT_NE(grey, nullptr);
    lv->setCurrentItem(grey);
    EXPECT_FALSE(w<QPushButton>("bClose")->isEnabled());
    EXPECT_FALSE(w<QPushButton>("btUpdateCards")->isEnabled());
}

TEST_F(MonitorArea, PeriodIsClampedAndTimeIsSent)
{
    // A stored period of 1 is raised to 3 in the spin box and in the monitor timer (3000 ms). A
    // new value is written back to the same key at once.
    m_settings->ini().writeString(QStringLiteral("DComConnect"), QStringLiteral("TimeUpdate"),
                                  QStringLiteral("1"));
    open();
    auto* period = w<QSpinBox>("seTimeUpdate");
    EXPECT_EQ(period->value(), 3);
    EXPECT_EQ(w<QTimer>("tmMonitor")->interval(), 3000);
    period->setValue(25);
    EXPECT_EQ(
        m_settings->ini().readString(QStringLiteral("DComConnect"), QStringLiteral("TimeUpdate")),
        QStringLiteral("25"));
    m_msg.clear();
    w<QPushButton>("btSendTime")->click();
    // After the earlier messages are cleared, the button shows only its own confirmation.
    EXPECT_EQ(m_msg.texts(), QStringList{QStringLiteral("Текущее время передано в аппаратуру")});
}

// The switches are written "True"/"False" and read back by the next start-up, which also
// takes the older "1"/"0"; a switch missing at first use is written with its default.
TEST_F(MonitorArea, SwitchesAreWrittenAsTrueFalseAndReadAtTheNextStart)
{
    IniFile& ini = m_settings->ini();
    const QString section = QStringLiteral("MONITOR");
    // SendTime is stored as False before opening. Opening is expected to write ReadEvents as True
    // and SynchronizeTime as False.
    ini.writeString(section, QStringLiteral("SendTime"), QStringLiteral("False"));
    open();
    EXPECT_EQ(ini.readString(section, QStringLiteral("ReadEvents")), QStringLiteral("True"));
    EXPECT_EQ(ini.readString(section, QStringLiteral("SynchronizeTime")), QStringLiteral("False"));
    auto* box = w<QCheckBox>("ckSendTime");
    EXPECT_FALSE(box->isChecked());
    for (const bool on : {true, false}) {
        box->click();
        EXPECT_EQ(ini.readString(section, QStringLiteral("SendTime")),
                  on ? QStringLiteral("True") : QStringLiteral("False"));
        EXPECT_EQ(AppSettings().sendTime(), on); // what the start-up reads
    }
    // Deactivation leaves Condition stored as the text False, since monitoring was off.
    m_frame->FrameDeactivate();
    EXPECT_EQ(ini.readString(section, QStringLiteral("Condition")), QStringLiteral("False"));
    // Older and lower-case spellings read back too: 1 and true count as on, 0 as off.
    for (const auto& [text, on] : {std::pair{"1", true}, {"0", false}, {"true", true}}) {
        ini.writeString(section, QStringLiteral("SendTime"), QString::fromLatin1(text));
        EXPECT_EQ(AppSettings().sendTime(), on) << text;
    }
    // A switch changed in the file while the area is away is picked up by the next activation.
    ini.writeString(section, QStringLiteral("ReadEvents"), QStringLiteral("0"));
    m_frame->FrameActivate();
    EXPECT_FALSE(w<QCheckBox>("ckReadEvents")->isChecked());
}

TEST_F(MonitorArea, TransitionsAreLoggedAndAnAlarmIsSignalled)
{
    open();
    auto* log = w<QTreeWidget>("lvStateLog");
    auto* banner = w<QLabel>("laAlarm");
    EXPECT_EQ(log->topLevelItemCount(), 0);
    // Row 0 is the newest log entry, and column 2 holds its text. Column 1 holds the controller
    // name, matched against column 0 of the tree.
    auto newest = [&] { return log->topLevelItem(0)->text(2); };

    control1(QStringLiteral("fault 3 on"));
    w<QPushButton>("btDevAll")->click();
    EXPECT_EQ(newest(), QStringLiteral("Сбой"));
    EXPECT_EQ(log->topLevelItem(0)->text(1), rowOf(3)->text(0));
    control1(QStringLiteral("fault 3 off"));
    w<QPushButton>("btDevAll")->click();
    EXPECT_EQ(newest(), QStringLiteral("Норма"));

    select({1});
    // The banner takes a place of its own: nothing moves and the area does not scroll.
    m_frame->resize(1280, 700);
    QCoreApplication::processEvents();
    auto placeOf = [&](const char* name) {
        auto* widget = w<QWidget>(name);
        return QRect(widget->mapTo(m_frame, QPoint(0, 0)), widget->size());
    };
    const QRect controls = placeOf("bbOpen");
    const QRect settings = placeOf("paNast");
    const QSize body = w<QWidget>("pnlBody")->size();
    // Raising the alarm on controller 1 logs the alarm, shows a banner with its name, counts one
    // signal and sets the alarm icon. Ending it logs the normal state and hides the banner, while
    // the signal count stays 1.
    w<QPushButton>("bbAlarmStart")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(placeOf("bbOpen"), controls);
    EXPECT_EQ(placeOf("paNast"), settings);
    EXPECT_EQ(w<QWidget>("pnlBody")->size(), body);
    EXPECT_EQ(newest(), QStringLiteral("ТРЕВОГА"));
    EXPECT_TRUE(banner->isVisibleTo(m_frame));
    EXPECT_TRUE(banner->text().contains(rowOf(1)->text(0)));
    EXPECT_EQ(m_frame->alarmSignals(), 1);
    EXPECT_FALSE(rowOf(1)->icon(4).isNull()); // the alarm picture
    w<QPushButton>("bbAlarmEnd")->click();
    EXPECT_EQ(newest(), QStringLiteral("Норма"));
    EXPECT_FALSE(banner->isVisibleTo(m_frame));
    EXPECT_EQ(m_frame->alarmSignals(), 1);

    // A controller that stops answering is a transition of its own.
    control1(QStringLiteral("hang 2 on"));
    // A 300 ms command timeout keeps the wait short. The close command to hung controller 2 then
    // logs a no-answer entry, making five: fault, normal, alarm, normal, no answer.
    m_settings->ini().writeString(QStringLiteral("DComConnect"), QStringLiteral("CommandTimeout"),
                                  QStringLiteral("300"));
    select({2});
    w<QPushButton>("bClose")->click();
    EXPECT_EQ(log->topLevelItemCount(), 5);
    EXPECT_EQ(newest(), QStringLiteral("Нет ответа от Контроллера."));
    EXPECT_EQ(log->topLevelItem(0)->text(1), rowOf(2)->text(0));

    // Times and names are shown whole.
    const QFontMetrics metrics(log->font());
    // Each of the time and name columns must be wider than the newest entry's text in the log's
    // font.
    for (int col : {0, 1})
        EXPECT_GT(log->header()->sectionSize(col),
                  metrics.horizontalAdvance(log->topLevelItem(0)->text(col)))
            << col;

    // A lost driver link is one line, not one for every controller.
    m_driver.reset();
    // The lost link adds one line in total, making six.
    w<QPushButton>("btDevAll")->click();
    EXPECT_EQ(log->topLevelItemCount(), 6);
    EXPECT_EQ(newest(), QStringLiteral("Нет связи с драйвером системы"));

    // Kept in the database: the area shows them again when it comes back.
    m_frame->FrameDeactivate();
    m_frame->FrameActivate();
    EXPECT_EQ(log->topLevelItemCount(), 6);
    EXPECT_EQ(log->topLevelItem(5)->text(2), QStringLiteral("Сбой"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM MONITOR_LOG")).toInt(), 6);
}

// The service goes away under an open monitor and comes back: nobody clicks anything. The area
// says so once instead of an error on every row, and the rows come back by themselves.
TEST_F(MonitorArea, LostLinkIsShownOnceAndTheRowsComeBackByThemselves)
{
    // Monitoring is on with a 3 second period, so the area polls by itself, and nothing is clicked
    // from here on.
    m_settings->ini().writeBool(QStringLiteral("MONITOR"), QStringLiteral("Condition"), true);
    m_settings->ini().writeString(QStringLiteral("DComConnect"), QStringLiteral("TimeUpdate"),
                                  QStringLiteral("3"));
    open();
    ASSERT_TRUE(m_frame->monitoring());
    ASSERT_TRUE(state(1).startsWith(QStringLiteral("Норма"))) << state(1).toStdString();
    auto* log = w<QTreeWidget>("lvStateLog");
    const int logged = log->topLevelItemCount();
    QList<bool> changes;
    QObject probe;
    // probe is declared after changes and destroyed first, so the connection ends before the list
    // it appends to.
    QObject::connect(&m_ctx->gateway(), &DriverGateway::linkStateChanged, &probe,
                     [&](bool up) { changes << up; });
    // Generous bounds: what is checked is that it happens, not how fast.
    auto until = [](const std::function<bool()>& done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            settleMonitor(50);
        return done();
    };

    // Killing the service, unlike resetting the driver object, leaves the area to find the loss
    // through its own polls. linkStateChanged must fire once, with false.
    m_driver->kill();
    ASSERT_TRUE(until([&] { return !changes.isEmpty(); }, 30000));
    EXPECT_EQ(changes, QList<bool>{false});
    settleMonitor(100);
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(rowOf(n)->text(1), QStringLiteral("Нет связи с драйвером системы")) << n;
        EXPECT_TRUE(state(n).isEmpty()) << n << state(n).toStdString();
    }
    // The loss adds exactly one log line, and each of the five rows shows the link error with an
    // empty state.
    ASSERT_EQ(log->topLevelItemCount(), logged + 1);
    EXPECT_EQ(log->topLevelItem(0)->text(2), QStringLiteral("Нет связи с драйвером системы"));
    // Command buttons that must be disabled while the link is lost and enabled again once it is
    // back.
    const char* const commands[] = {"bbOpen", "bClose", "bbControl", "btMonitor", "btSendTime",
                                    "bbAlarmSysON"};
    for (const char* name : commands)
        EXPECT_FALSE(w<QPushButton>(name)->isEnabled()) << name;

    // If the restart fails, the service's output is printed with the failure.
    ASSERT_TRUE(m_driver->restart()) << m_driver->output().toStdString();
    EXPECT_TRUE(until([&] { return state(1).startsWith(QStringLiteral("Норма")); }, 60000))
        << state(1).toStdString() << rowOf(1)->text(1).toStdString();
    // The signal fires once more, with true. All five rows return to the control mode and normal
    // state without a click, and one more log line says the link is restored.
    EXPECT_EQ(changes, (QList<bool>{false, true}));
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(rowOf(n)->text(1), QStringLiteral("Контроль")) << n;
        EXPECT_TRUE(state(n).startsWith(QStringLiteral("Норма"))) << n;
    }
    EXPECT_EQ(log->topLevelItem(0)->text(2),
              QStringLiteral("Связь с драйвером системы восстановлена"));
    EXPECT_EQ(log->topLevelItemCount(), logged + 2);
    for (const char* name : commands)
        EXPECT_TRUE(w<QPushButton>(name)->isEnabled()) << name;
    // Monitoring and its timer are still on after the round trip, and the gateway no longer
    // reports the link lost.
    EXPECT_TRUE(m_frame->monitoring());
    EXPECT_TRUE(w<QTimer>("tmMonitor")->isActive());
    EXPECT_FALSE(m_ctx->gateway().isLinkLost());
}

TEST_F(MonitorArea, RestoreThatCannotRunSaysSoInTheArea)
{
    open();
    control1(QStringLiteral("fault 5 on"));
    w<QPushButton>("btDevAll")->click();
    const QString name = rowOf(5)->text(0);
    // The poll has already seen the fault. Recoding the controller's device row to 77 leaves the
    // restore pass unable to run, and the area logs a line under the controller's name that is
    // neither empty nor the fault text.
    Sql::exec(m_db, QStringLiteral("UPDATE DEVICES SET CODE = ? WHERE DEVICE_ID = ?"),
              {QStringLiteral("77"), deviceOfCode(5)});
    m_frame->tmRestoreTimer();
    auto* log = w<QTreeWidget>("lvStateLog");
    ASSERT_GE(log->topLevelItemCount(), 2);
    EXPECT_EQ(log->topLevelItem(0)->text(1), name);
    EXPECT_NE(log->topLevelItem(0)->text(2), QStringLiteral("Сбой"));
    EXPECT_FALSE(log->topLevelItem(0)->text(2).isEmpty());
}

TEST_F(MonitorArea, SystemBanProtocolIsShownInTheLogWindow)
{
    // One card held by controllers 1 and 3, so the system ban reaches two controllers.
    const int card = addCards(deviceOfCode(1), 1, 5000);
    Sql::exec(
        m_db,
        QStringLiteral("INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) VALUES (?, ?, 0, 0)"),
        {deviceOfCode(3), card});
    open();
    select({1});
    ASSERT_EQ(w<QTableWidget>("dgCards")->rowCount(), 1);
    QString title, closeText;
    QStringList lines;
    bool startShown = true, explanationShown = true;
    // Reads the window once the ban has ended (it runs inside the window's loop), then closes it.
    std::function<void(TfrmLog*)> readAndClose = [&](TfrmLog* window) {
        auto* close = window->findChild<QPushButton*>(QStringLiteral("btnClose"));
        if (!close->isEnabled()) {
            QTimer::singleShot(20, window, [&, window] { readAndClose(window); });
            return;
        }
        title = window->windowTitle();
        lines = window->lines();
        startShown = window->findChild<QPushButton*>(QStringLiteral("btnStart"))->isVisible();
        explanationShown = window->Memo2()->isVisible();
        closeText = close->text();
        close->click();
    };
    ModalDriver modal;
    // ModalDriver hands each modal dialog to this callback, and handled() counts them. Exactly one
    // is expected, and it must be a TfrmLog.
    modal.then([&](QWidget* dialog) {
        auto* window = qobject_cast<TfrmLog*>(dialog);
        ASSERT_NE(window, nullptr);
        readAndClose(window);
    });
    m_msg.clear();
    w<QPushButton>("btDelSys")->click();
    EXPECT_EQ(modal.handled(), 1);
    EXPECT_EQ(title, QStringLiteral("Протокол запрета карты"));
    EXPECT_EQ(closeText, QStringLiteral("Закрыть"));
    EXPECT_FALSE(startShown);
    EXPECT_FALSE(explanationShown);
    // One line per controller holding the card, in controller order, each ending with the banned
    // text. No message box is shown besides the window.
    EXPECT_EQ(lines, (QStringList{rowOf(1)->text(0) + QStringLiteral(": запрещена"),
                                  rowOf(3)->text(0) + QStringLiteral(": запрещена")}));
    EXPECT_TRUE(m_msg.texts().isEmpty());
    EXPECT_FALSE(
        scalar(QStringLiteral("SELECT VALID FROM CARDS WHERE CARD_ID = ?"), {card}).toBool());
    // The window is the area's job log again afterwards.
    auto* window = m_frame->findChild<TfrmLog*>(QStringLiteral("frmLog"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Протокол событий"));
}

// In the main window the two monitoring items stand for the one switch button: one of them is
// enabled at a time and runs the switch; behind another area both are disabled.
TEST_F(MonitorArea, MonitoringItemsFollowTheSwitchButton)
{
    // All subsystem rights are granted, so the main window offers the monitor area and its menu
    // items.
    m_state.SubsystemRights.fill(true);
    TfrmMain window(*m_ctx);
    window.ConnectOrNot(true);
    // ShowFrame returns the area by its name, and the cast yields null for any other type.
    auto* frame = qobject_cast<TfrMonitorWin*>(window.ShowFrame(QStringLiteral("frMonitorWin")));
    ASSERT_NE(frame, nullptr);
    auto item = [&window](const char* name) {
        return window.menuAction(QString::fromLatin1(name));
    };
    ASSERT_FALSE(frame->monitoring());
    EXPECT_TRUE(item("miMonitorOn")->isEnabled());
    EXPECT_FALSE(item("miMonitorOff")->isEnabled());
    EXPECT_TRUE(item("miPollAll")->isEnabled());

    item("miMonitorOn")->trigger();
    EXPECT_TRUE(frame->monitoring());
    EXPECT_FALSE(item("miMonitorOn")->isEnabled());
    EXPECT_TRUE(item("miMonitorOff")->isEnabled());
    EXPECT_FALSE(item("miPollAll")->isEnabled()); // as its button, while monitoring
    item("miMonitorOn")->trigger();               // disabled: the switch stays
    EXPECT_TRUE(frame->monitoring());
    item("miMonitorOff")->trigger();
    EXPECT_FALSE(frame->monitoring());

    // Deactivating the area disables all five monitor items, not only the switch pair.
    frame->FrameDeactivate();
    for (const char* name : {"miMonitorOn", "miMonitorOff", "miPollAll", "miPollOne", "miSendTime"})
        EXPECT_FALSE(item(name)->isEnabled()) << name;
}

// Monitoring on when the area comes forward (as it was left), through its polls and a lost and
// restored link: the poll items stay disabled with their buttons, and come back with them.
TEST_F(MonitorArea, PollItemsStayDisabledWhileMonitoring)
{
    // Condition is stored as true, so the area starts monitoring when it is activated.
    m_settings->ini().writeBool(QStringLiteral("MONITOR"), QStringLiteral("Condition"), true);
    m_state.SubsystemRights.fill(true);
    TfrmMain window(*m_ctx);
    window.ConnectOrNot(true);
    auto* frame = qobject_cast<TfrMonitorWin*>(window.ShowFrame(QStringLiteral("frMonitorWin")));
    ASSERT_NE(frame, nullptr);
    auto item = [&window](const char* name) {
        return window.menuAction(QString::fromLatin1(name));
    };
    auto button = [frame](const char* name) {
        return frame->findChild<QPushButton*>(QString::fromLatin1(name));
    };
    // Compares each poll item with its button at a named moment.
    auto same = [&](const char* when) {
        EXPECT_EQ(item("miPollAll")->isEnabled(), button("btDevAll")->isEnabled()) << when;
        EXPECT_EQ(item("miPollOne")->isEnabled(), button("btDevOne")->isEnabled()) << when;
    };
    ASSERT_TRUE(frame->monitoring());
    EXPECT_FALSE(item("miPollAll")->isEnabled());
    EXPECT_FALSE(item("miPollOne")->isEnabled());
    same("activation");
    frame->tmMonitorTimer();
    same("poll");
    EXPECT_FALSE(item("miPollAll")->isEnabled());
    // Away and back: monitoring is on again, the items as the buttons.
    window.ShowFrame(QStringLiteral("frmJornal"));
    window.ShowFrame(QStringLiteral("frMonitorWin"));
    ASSERT_TRUE(frame->monitoring());
    same("back");
    EXPECT_FALSE(item("miPollAll")->isEnabled());
    // Dropping and restoring the link through the main window must leave the items matching the
    // buttons.
    window.ConnectOrNot(false);
    window.ConnectOrNot(true);
    same("link");
    EXPECT_FALSE(item("miPollAll")->isEnabled());
    item("miMonitorOff")->trigger();
    // Switching monitoring off enables the poll-all item again.
    EXPECT_TRUE(item("miPollAll")->isEnabled());
    same("off");
    window.closeAllFrames();
}

} // namespace

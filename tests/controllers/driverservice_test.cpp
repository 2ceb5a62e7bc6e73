#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

#include "common/inifile.h"
#include "controllers/driverclient.h"
#include "controllers/drivergateway.h"
#include "controllers/driverkey.h"
#include "controllers/engine.h"
#include "controllers/ui/frmprogress.h"
#include "controllers/ui/progress.h"
#include "support/driverprocess.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

// The console's gateway against the real acsdriverd process.
namespace {

class DriverService : public ::testing::Test
{
protected:
    void TearDown() override { DisconnectDriver(); }

    // A second link beside the gateway's, for the control set.
    int control(const DriverProcess& p, const QStringList& args, QString* text = nullptr)
    {
        DriverClient c;
        QByteArray key = m_key;
        if (key.isEmpty() && !DriverKey::loadDefault(key, nullptr))
            return -101;
        if (c.open(QStringLiteral("127.0.0.1"), p.port(), key, 5000) != 0)
            return -100;
        QString t;
        const int r = c.control(args, t);
        if (text)
            *text = t;
        return r;
    }
    QList<int> journalCodes(int device)
    {
        NewEventList();
        EXPECT_EQ(ReadEventLog(false, device), 0);
        QList<int> codes;
        for (const TEventRec& e : EventList())
            codes << e.EvCode;
        return codes;
    }
    void writeKey(const QByteArray& key)
    {
        const QString path = m_home.file(QStringLiteral("console.key"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(key + "\n");
        f.close();
        IniFile ini(m_home.file(QStringLiteral("ACSMAIN.INI")));
        ini.writeString(QStringLiteral("DComConnect"), QStringLiteral("DriverKeyFile"), path);
        m_key = key;
    }

    TempHome m_home;
    ScriptedMessageService m_msg;
    QByteArray m_key;
};

} // namespace

TEST_F(DriverService, AutoconfigListsTheDemoInstallation)
{
    DriverProcess p({QStringLiteral("--delay"), QStringLiteral("50")});
    ASSERT_TRUE(p.started()) << p.output().toStdString();
    ASSERT_EQ(ConnectDriver(p.computer(), 1), 0);
    EXPECT_TRUE(DriverIsConnected());
    NewDriverList();
    ASSERT_EQ(DriverAutoconfig(true), 0);
    ASSERT_EQ(DriverCount(), 5);
    QList<int> models;
    for (int i = 0; i < DriverCount(); ++i) {
        TDriverRec r;
        GetDriver(i, r);
        models << r.DevType;
        EXPECT_EQ(r.Mode, 3);
    }
    EXPECT_EQ(models, QList<int>({1, 2, 3, 1, 5}));
    EXPECT_EQ(CurrentProgressWindow(), nullptr);

    // acsctl lists the same controllers.
    QProcess acsctl;
    acsctl.start(TempHome::binDir() + QStringLiteral("/acsctl"),
                 {QStringLiteral("driver"), QStringLiteral("--computer"), p.computer(),
                  QStringLiteral("autoconfig")});
    ASSERT_TRUE(acsctl.waitForFinished(20000));
    EXPECT_EQ(acsctl.exitCode(), 0);
    const QString out = QString::fromUtf8(acsctl.readAllStandardOutput());
    EXPECT_EQ(out.count(QStringLiteral("контроллер")), 5) << out.toStdString();
}

TEST_F(DriverService, PassagesFollowCardsZonesAndHolidays)
{
    DriverProcess p({QStringLiteral("--delay"), QStringLiteral("20")});
    ASSERT_TRUE(p.started());
    ASSERT_EQ(ConnectDriver(p.computer(), 1), 0);

    NewCardList();
    AddCardToList(1001, 10, 0, 1); // zone 1: working hours
    AddCardToList(1002, 10, 1, 0); // prohibited
    AddCardToList(1003, 10, 0, 8); // free passage
    ASSERT_EQ(LoadCardList(true, 2), 0);

    ClearZoneList();
    for (int day = 1; day <= 5; ++day)
        AddZoneInterval(day, 1, QTime(9, 0), QTime(18, 0));
    ASSERT_EQ(SendZoneList(2), 0);
    ClearHolidayList();
    AddHoliday(QDate(2024, 3, 8)); // a Friday
    ASSERT_EQ(SendHolidays(2, 2024), 0);
    ASSERT_EQ(SendDriverParam(false, 2, 20, 3, 0x05, 0x04, 1), 0);
    journalCodes(2); // start from an empty journal

    // What the controller now holds, as an operator would look at it.
    QString held;
    ASSERT_EQ(control(p, {QStringLiteral("params"), QStringLiteral("2")}, &held), 0);
    EXPECT_EQ(held,
              QStringLiteral("open=20 unblock=3 signal=5 direction=4 zonecontrol=1 reserved=0"));
    ASSERT_EQ(control(p, {QStringLiteral("zones"), QStringLiteral("2")}, &held), 0);
    EXPECT_EQ(held.split(QLatin1Char('\n')),
              QStringList({QStringLiteral("1 1 0 09:00-18:00"), QStringLiteral("2 1 0 09:00-18:00"),
                           QStringLiteral("3 1 0 09:00-18:00"), QStringLiteral("4 1 0 09:00-18:00"),
                           QStringLiteral("5 1 0 09:00-18:00")}));
    ASSERT_EQ(control(p, {QStringLiteral("holidays"), QStringLiteral("2")}, &held), 0);
    EXPECT_EQ(held, QStringLiteral("08.03"));
    EXPECT_EQ(control(p, {QStringLiteral("zones"), QStringLiteral("99")}), 20);

    struct Case
    {
        const char* when;
        int reader, number, expected;
    } cases[] = {
        {"2024-03-05T10:00:00", 1, 1001, 65}, // Tuesday, in the interval
        {"2024-03-05T10:00:00", 2, 1001, 97}, // second reader
        {"2024-03-05T10:00:00", 1, 1002, 72}, // prohibited card
        {"2024-03-05T10:00:00", 1, 4444, 72}, // unknown card
        {"2024-03-05T20:00:00", 1, 1001, 71}, // time violation
        {"2024-03-05T20:00:00", 2, 1001, 103}, {"2024-03-09T10:00:00", 1, 1001, 71}, // Saturday
        {"2024-03-08T10:00:00", 1, 1001, 71}, // holiday on a Friday
        {"2024-03-08T10:00:00", 1, 1003, 65}, // free passage ignores the clock
    };
    QList<int> expected;
    for (const Case& c : cases) {
        ASSERT_EQ(
            control(p, {QStringLiteral("time"), QStringLiteral("2"), QString::fromLatin1(c.when)}),
            0);
        QString text;
        ASSERT_EQ(
            control(p,
                    {QStringLiteral("present"), QStringLiteral("2"), QString::number(c.reader),
                     QStringLiteral("10"), QString::number(c.number)},
                    &text),
            0);
        EXPECT_EQ(text, QStringLiteral("event %1").arg(c.expected)) << c.when << " " << c.number;
        expected << c.expected;
    }
    TDriverRec state{2, 0, 0, 0};
    ASSERT_EQ(GetDeviceState(state), 0);
    EXPECT_EQ(state.State & 2, 2); // the journal has events

    // The journal comes back in order with the cards, then leaves the controller.
    NewEventList();
    ASSERT_EQ(ReadEventLog(true, 2), 0);
    ASSERT_EQ(EventCount(), int(std::size(cases)));
    TEventRec e;
    GetEvent(4, e);
    EXPECT_EQ(e.EvDate, QDate(2024, 3, 5));
    EXPECT_EQ(e.EvTime.hour(), 20);
    EXPECT_EQ(e.Device, 2);
    EXPECT_EQ(e.EvType, 0);
    EXPECT_EQ(e.CardFam, 10);
    EXPECT_EQ(e.CardNo, 1001);
    QList<int> codes;
    for (const TEventRec& ev : EventList())
        codes << ev.EvCode;
    EXPECT_EQ(codes, expected);
    EXPECT_TRUE(journalCodes(2).isEmpty());

    // Events without a card.
    ASSERT_EQ(control(p, {QStringLiteral("exit"), QStringLiteral("1"), QStringLiteral("2")}), 0);
    ASSERT_EQ(control(p, {QStringLiteral("force"), QStringLiteral("1"), QStringLiteral("1")}), 0);
    EXPECT_EQ(journalCodes(1), QList<int>({39, 8, 5}));
    TDriverRec lock{1, 0, 0, 0};
    ASSERT_EQ(GetDeviceState(lock), 0);
    EXPECT_EQ(lock.State & 4, 4); // the forced door raised the alarm
}

TEST_F(DriverService, FullJournalAndFaults)
{
    DriverProcess p({QStringLiteral("--delay"), QStringLiteral("0")});
    ASSERT_TRUE(p.started());
    ASSERT_EQ(ConnectDriver(p.computer(), 1), 0);
    ASSERT_EQ(control(p, {QStringLiteral("fill"), QStringLiteral("3"), QStringLiteral("5000")}), 0);
    NewEventList();
    ASSERT_EQ(ReadEventLog(false, 3), 0);
    EXPECT_EQ(EventCount(), 4000); // the journal is bounded
    EXPECT_EQ(control(p, {QStringLiteral("fault"), QStringLiteral("3"), QStringLiteral("on")}), 0);
    TDriverRec r{3, 0, 0, 0};
    ASSERT_EQ(GetDeviceState(r), 0);
    EXPECT_EQ(r.State, 1);
    EXPECT_EQ(SetDeviceMode(false, 3, 2), 21);
    EXPECT_EQ(SendDriverParam(false, 3, 15, 2, 0, 3, 0), 0); // fresh parameters restore it
    ASSERT_EQ(GetDeviceState(r), 0);
    EXPECT_EQ(r.State, 0);
    QString text;
    EXPECT_EQ(control(p,
                      {QStringLiteral("present"), QStringLiteral("77"), QStringLiteral("1"),
                       QStringLiteral("1"), QStringLiteral("1")},
                      &text),
              20);
    EXPECT_EQ(control(p, {QStringLiteral("bogus")}), 12);
}

TEST_F(DriverService, DroppedLinkEndsTheCommandWithoutHanging)
{
    DriverProcess p({QStringLiteral("--delay"), QStringLiteral("60000")});
    ASSERT_TRUE(p.started());
    ASSERT_EQ(ConnectDriver(p.computer(), 1), 0);
    QTimer::singleShot(300, [&] { control(p, {QStringLiteral("drop")}); });
    EXPECT_EQ(SetDeviceMode(true, 1, 2), 22);
    EXPECT_FALSE(DriverIsConnected());
    EXPECT_EQ(CurrentProgressWindow(), nullptr);
    EXPECT_EQ(SetDeviceMode(false, 1, 2), 26);
    // The console reconnects to the same service.
    ASSERT_EQ(ConnectDriver(p.computer(), 1), 0);
    TDriverRec r{1, 0, 0, 0};
    EXPECT_EQ(GetDeviceState(r), 0);
}

TEST_F(DriverService, CancelledSlowCommandIsDeletedInTheService)
{
    DriverProcess p({QStringLiteral("--delay"), QStringLiteral("60000")});
    ASSERT_TRUE(p.started());
    ASSERT_EQ(ConnectDriver(p.computer(), 1), 0);
    auto* timer = new QTimer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        if (TfrmProgress* w = CurrentProgressWindow(); w && w->isVisible()) {
            w->findChild<QPushButton*>(QStringLiteral("sbCancel"))->click();
            timer->deleteLater();
        }
    });
    timer->start();
    EXPECT_EQ(RaiseAlarm(true, 1), 0);
    QString stats;
    ASSERT_EQ(control(p, {QStringLiteral("stats")}, &stats), 0);
    EXPECT_EQ(stats, QStringLiteral("live=0 deleted=1"));
    TDriverRec r{1, 0, 0, 0};
    ASSERT_EQ(GetDeviceState(r), 0);
    EXPECT_EQ(r.State & 4, 0); // never raised
}

// The service goes away under a live link: the first call that meets it says so once, later
// calls give 26 without trying, and the gateway makes the link again by itself, pausing longer
// after every failed attempt, as soon as the service is back.
TEST_F(DriverService, LostLinkIsToldOnceAndMadeAgainByItself)
{
    DriverProcess p({QStringLiteral("--delay"), QStringLiteral("0")});
    ASSERT_TRUE(p.started());
    ASSERT_EQ(ConnectDriver(p.computer(), 1), 0);
    DriverGateway& g = DriverGateway::current();
    g.setAutoReconnect(true);
    const auto off = qScopeGuard([&g] { g.setAutoReconnect(false); });
    QObject probe;
    QList<bool> changes;
    QObject::connect(&g, &DriverGateway::linkStateChanged, &probe, [&](bool up) { changes << up; });
    auto until = [](const std::function<bool()>& done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };

    p.kill();
    TDriverRec r{1, 0, 0, 0};
    EXPECT_EQ(GetDeviceState(r), 22);
    EXPECT_EQ(changes, QList<bool>{false});
    EXPECT_TRUE(g.isLinkLost());
    EXPECT_EQ(SetDeviceMode(false, 1, 2), 26);
    EXPECT_EQ(changes, QList<bool>{false});
    // Nothing listens: each attempt fails and the next waits twice as long.
    QList<int> pauses;
    until(
        [&] {
            const int pause = g.reconnectPause();
            if (pause > 0 && (pauses.isEmpty() || pauses.last() != pause))
                pauses << pause;
            return pauses.size() >= 3;
        },
        30000);
    EXPECT_EQ(pauses, (QList<int>{1000, 2000, 4000}));
    EXPECT_FALSE(DriverIsConnected());

    ASSERT_TRUE(p.restart()) << p.output().toStdString();
    EXPECT_TRUE(until([&] { return changes.size() == 2; }, 60000));
    EXPECT_EQ(changes, (QList<bool>{false, true}));
    EXPECT_FALSE(g.isLinkLost());
    EXPECT_EQ(g.reconnectPause(), 0);
    EXPECT_EQ(GetDeviceState(r), 0);

    // A disconnect by the operator is not undone.
    p.kill();
    EXPECT_EQ(GetDeviceState(r), 22);
    DisconnectDriver();
    EXPECT_FALSE(g.isLinkLost());
    EXPECT_EQ(g.reconnectPause(), 0);
}

// A service the console started on demand is started again when it goes away.
TEST_F(DriverService, OnDemandServiceIsStartedAgainAfterALoss)
{
    const quint16 port = DriverProcess::freePort();
    ASSERT_EQ(ConnectDriver(QStringLiteral("localhost:%1").arg(port), 1), 0);
    DriverGateway& g = DriverGateway::current();
    g.setAutoReconnect(true);
    const auto off = qScopeGuard([&g] {
        g.setAutoReconnect(false);
        DisconnectDriver(); // the service leaves with its last client
    });
    // The service this test's console started, found by its port.
    auto servicePid = [port]() -> pid_t {
        const QString portArg = QString::number(port);
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool isPid = false;
            const int pid = entry.toInt(&isPid);
            QFile f(QStringLiteral("/proc/%1/cmdline").arg(entry));
            if (!isPid || !f.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> args = f.readAll().split('\0');
            if (!args.isEmpty() && args[0].endsWith("acsdriverd") &&
                args.contains("--exit-when-idle") && args.indexOf("--port") >= 0 &&
                args.value(args.indexOf("--port") + 1) == portArg.toLatin1())
                return pid_t(pid);
        }
        return 0;
    };
    const pid_t first = servicePid();
    ASSERT_NE(first, 0);
    QList<bool> changes;
    QObject probe;
    QObject::connect(&g, &DriverGateway::linkStateChanged, &probe, [&](bool up) { changes << up; });
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    TDriverRec r{1, 0, 0, 0};
    EXPECT_EQ(GetDeviceState(r), 22);
    QElapsedTimer t;
    t.start();
    while (changes.size() < 2 && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(changes, (QList<bool>{false, true}));
    const pid_t second = servicePid();
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(GetDeviceState(r), 0);
}

// A controller that never finishes a command: although the caller asked for no progress, the
// wait shows the progress window after a moment, and its cancel deletes the command, frees the
// console and says that the command was interrupted. The other controllers answer meanwhile.
TEST_F(DriverService, HungControllerShowsTheWaitAndCancelFreesTheConsole)
{
    DriverProcess p({QStringLiteral("--delay"), QStringLiteral("0")});
    ASSERT_TRUE(p.started());
    ASSERT_EQ(ConnectDriver(p.computer(), 1), 0);
    ASSERT_EQ(control(p, {QStringLiteral("hang"), QStringLiteral("1"), QStringLiteral("on")}), 0);
    DriverGateway& g = DriverGateway::current();
    QString title, text, cancelText;
    bool busyWhileShown = false;
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (TfrmProgress* w = CurrentProgressWindow(); w && w->isVisible()) {
            title = w->windowTitle();
            text = w->findChild<QLabel*>(QStringLiteral("rxlCommand"))->text();
            auto* cancel = w->findChild<QPushButton*>(QStringLiteral("sbCancel"));
            cancelText = cancel->text();
            busyWhileShown = g.isBusy();
            cancel->click();
            timer.stop();
        }
    });
    timer.start();
    EXPECT_EQ(SetDeviceMode(false, 1, 2), 33);
    EXPECT_EQ(DriverErrorText(33), QStringLiteral("Выполнение команды прервано."));
    EXPECT_EQ(title, QStringLiteral("Идет выполнение команды..."));
    EXPECT_EQ(text, QStringLiteral("Выполняется установка режима контроллера."));
    EXPECT_EQ(cancelText, QStringLiteral("Отмена"));
    EXPECT_TRUE(busyWhileShown);
    EXPECT_FALSE(g.isBusy());
    EXPECT_EQ(CurrentProgressWindow(), nullptr);
    QString stats;
    ASSERT_EQ(control(p, {QStringLiteral("stats")}, &stats), 0);
    EXPECT_EQ(stats, QStringLiteral("live=0 deleted=1"));
    TDriverRec r{1, 0, 0, 0};
    ASSERT_EQ(GetDeviceState(r), 0);
    EXPECT_EQ(r.Mode, 3); // never applied
    EXPECT_EQ(SetDeviceMode(false, 2, 2), 0);
    EXPECT_EQ(CurrentProgressWindow(), nullptr);
}

// A service that stops answering at all: a single call shows its wait too, and the cancel ends
// the exchange at once (the link closes: a late answer could no longer be matched).
TEST_F(DriverService, SingleCallWithoutAnswerShowsTheWaitAndCanBeCancelled)
{
    DriverProcess p({QStringLiteral("--delay"), QStringLiteral("0")});
    ASSERT_TRUE(p.started());
    ASSERT_EQ(ConnectDriver(p.computer(), 1), 0);
    DriverGateway& g = DriverGateway::current();
    QString text;
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (TfrmProgress* w = CurrentProgressWindow(); w && w->isVisible()) {
            text = w->findChild<QLabel*>(QStringLiteral("rxlCommand"))->text();
            w->findChild<QPushButton*>(QStringLiteral("sbCancel"))->click();
            timer.stop();
        }
    });
    timer.start();
    ASSERT_EQ(::kill(pid_t(p.pid()), SIGSTOP), 0);
    const auto wake = qScopeGuard([&p] { ::kill(pid_t(p.pid()), SIGCONT); });
    TDriverRec r{1, 0, 0, 0};
    EXPECT_EQ(GetDeviceState(r), 33);
    EXPECT_EQ(text, QStringLiteral("Выполняется запрос состояния контроллера."));
    EXPECT_FALSE(g.isBusy());
    EXPECT_EQ(CurrentProgressWindow(), nullptr);
    EXPECT_TRUE(g.isLinkLost());
    ::kill(pid_t(p.pid()), SIGCONT);
    ASSERT_EQ(ConnectDriver(p.computer(), 1), 0);
    EXPECT_EQ(GetDeviceState(r), 0);
}

// A command that finishes at once is answered with its state in the issue's own answer, so the
// first poll needs no exchange; a slow one still polls. A delete nobody waits for is answered
// in order with the next exchange.
TEST_F(DriverService, IssueAnswerCarriesTheStateOfACommandThatFinishedAtOnce)
{
    const struct
    {
        const char* delay;
        bool settled;
    } cases[] = {{"0", true}, {"60000", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.delay);
        DriverProcess p({QStringLiteral("--delay"), QString::fromLatin1(k.delay)});
        ASSERT_TRUE(p.started()) << p.output().toStdString();
        QByteArray key;
        ASSERT_TRUE(DriverKey::loadDefault(key, nullptr));
        DriverClient c;
        ASSERT_EQ(c.open(QStringLiteral("127.0.0.1"), p.port(), key, 5000), 0);
        int device = 1, cmd = 0;
        quint8 mode = 2;
        ASSERT_EQ(c.d77_SetMode(device, mode, cmd), 0);
        EXPECT_EQ(c.settledState(cmd).has_value(), k.settled);
        int probe = cmd;
        EXPECT_EQ(c.d77_GetCommandState(probe), k.settled ? 0 : -1);
        QString text;
        ASSERT_EQ(c.control({QStringLiteral("stats")}, text), 0);
        EXPECT_EQ(text, QStringLiteral("live=1 deleted=0"));

        c.postDelCommand(cmd);
        EXPECT_FALSE(c.settledState(cmd).has_value());
        ASSERT_EQ(c.control({QStringLiteral("stats")}, text), 0);
        EXPECT_EQ(text, QStringLiteral("live=0 deleted=1"));
        probe = cmd;
        EXPECT_EQ(c.d77_GetCommandState(probe), 12); // gone, and asked of the service again
        ASSERT_EQ(c.control({QStringLiteral("list")}, text), 0);
        EXPECT_TRUE(
            text.split(QLatin1Char('\n'))
                .value(0)
                .contains(k.settled ? QLatin1String(" mode=2 ") : QLatin1String(" mode=3 ")));
    }
}

// A posted delete is the service's already: closing the link right after it still forgets the
// journal it names, and only what was handed out.
TEST_F(DriverService, PostedDeleteOfAJournalIsNotLostWhenTheLinkCloses)
{
    DriverProcess p({QStringLiteral("--delay"), QStringLiteral("0")});
    ASSERT_TRUE(p.started()) << p.output().toStdString();
    ASSERT_EQ(control(p, {QStringLiteral("fill"), QStringLiteral("2"), QStringLiteral("10")}), 0);
    QByteArray key;
    ASSERT_TRUE(DriverKey::loadDefault(key, nullptr));
    {
        DriverClient c;
        ASSERT_EQ(c.open(QStringLiteral("127.0.0.1"), p.port(), key, 5000), 0);
        int cmd = 0, device = 2, count = 0;
        ASSERT_EQ(c.d77_GetRegJornal(cmd, device), 0);
        EXPECT_EQ(c.settledState(cmd), std::optional<int>(0));
        QVector<qint32> events(44001);
        ASSERT_EQ(c.d77_GetEventList(cmd, events, count), 0);
        EXPECT_EQ(count, 10);
        EXPECT_EQ(events.size(), 44001);
        EXPECT_EQ(events[9 * 11 + 10], 10); // the last event's card number
        EXPECT_EQ(events[9 * 11 + 6], 2);   // and its controller
        ASSERT_EQ(control(p, {QStringLiteral("fill"), QStringLiteral("2"), QStringLiteral("3")}),
                  0);
        c.postDelCommand(cmd);
        c.close();
    }
    QString text;
    ASSERT_EQ(control(p, {QStringLiteral("stats")}, &text), 0);
    EXPECT_EQ(text, QStringLiteral("live=0 deleted=1"));
    ASSERT_EQ(control(p, {QStringLiteral("list")}, &text), 0);
    EXPECT_TRUE(text.split(QLatin1Char('\n')).value(1).endsWith(QLatin1String(" journal=3")))
        << text.toStdString();
}

// A fetch can take its command's delete along: the service deletes the command right after
// handing out the list, and forgets only what it handed out.
TEST_F(DriverService, FetchTakesTheDeleteAlong)
{
    DriverProcess p({QStringLiteral("--delay"), QStringLiteral("0")});
    ASSERT_TRUE(p.started()) << p.output().toStdString();
    ASSERT_EQ(control(p, {QStringLiteral("fill"), QStringLiteral("2"), QStringLiteral("5")}), 0);
    QByteArray key;
    ASSERT_TRUE(DriverKey::loadDefault(key, nullptr));
    DriverClient c;
    ASSERT_EQ(c.open(QStringLiteral("127.0.0.1"), p.port(), key, 5000), 0);
    int cmd = 0, device = 2, count = 0;
    ASSERT_EQ(c.d77_GetRegJornal(cmd, device), 0);
    c.deleteWithFetch(cmd);
    ASSERT_EQ(control(p, {QStringLiteral("fill"), QStringLiteral("2"), QStringLiteral("2")}), 0);
    QVector<qint32> events(44001);
    ASSERT_EQ(c.d77_GetEventList(cmd, events, count), 0);
    EXPECT_EQ(count, 5);
    EXPECT_TRUE(c.takeDeletedWithFetch(cmd));
    EXPECT_FALSE(c.takeDeletedWithFetch(cmd)); // told once
    QString text;
    ASSERT_EQ(c.control({QStringLiteral("stats")}, text), 0);
    EXPECT_EQ(text, QStringLiteral("live=0 deleted=1"));
    ASSERT_EQ(c.control({QStringLiteral("list")}, text), 0);
    EXPECT_TRUE(text.split(QLatin1Char('\n')).value(1).endsWith(QLatin1String(" journal=2")))
        << text.toStdString();

    // Through the gateway without a keeper the read takes the delete along as well.
    ASSERT_EQ(ConnectDriver(p.computer(), 1), 0);
    EXPECT_EQ(journalCodes(2).size(), 2);
    ASSERT_EQ(control(p, {QStringLiteral("stats")}, &text), 0);
    EXPECT_EQ(text, QStringLiteral("live=0 deleted=2"));
    EXPECT_TRUE(journalCodes(2).isEmpty());
}

// A journal issue may ask for its list at once: a command that finished at the issue comes
// back with its list, deleted by the service after the fetch; the fetch that follows needs no
// exchange. A command still running is answered without a list and fetched as usual.
TEST_F(DriverService, JournalIssueTakesTheListAlongWhenItFinishedAtOnce)
{
    const struct
    {
        const char* delay;
        bool listed;
    } cases[] = {{"0", true}, {"60000", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.delay);
        DriverProcess p({QStringLiteral("--delay"), QString::fromLatin1(k.delay)});
        ASSERT_TRUE(p.started()) << p.output().toStdString();
        ASSERT_EQ(control(p, {QStringLiteral("fill"), QStringLiteral("2"), QStringLiteral("6")}),
                  0);
        QByteArray key;
        ASSERT_TRUE(DriverKey::loadDefault(key, nullptr));
        DriverClient c;
        ASSERT_EQ(c.open(QStringLiteral("127.0.0.1"), p.port(), key, 5000), 0);
        int cmd = 0, device = 2, count = 0;
        c.listWithIssue();
        ASSERT_EQ(c.d77_GetRegJornal(cmd, device), 0);
        QString text;
        ASSERT_EQ(control(p, {QStringLiteral("stats")}, &text), 0);
        EXPECT_EQ(text, k.listed ? QStringLiteral("live=0 deleted=1")
                                 : QStringLiteral("live=1 deleted=0"));
        // Events logged after the issue are not part of the list it brought.
        ASSERT_EQ(control(p, {QStringLiteral("fill"), QStringLiteral("2"), QStringLiteral("2")}),
                  0);
        QVector<qint32> events(44001);
        if (k.listed) {
            ASSERT_EQ(c.d77_GetEventList(cmd, events, count), 0);
            EXPECT_EQ(count, 6);
            EXPECT_EQ(events.size(), 44001);
            EXPECT_EQ(events[5 * 11 + 6], 2); // the last event's controller
            EXPECT_EQ(events[6 * 11], 0);     // nothing after it
            EXPECT_TRUE(c.takeDeletedWithFetch(cmd));
            ASSERT_EQ(control(p, {QStringLiteral("list")}, &text), 0);
            EXPECT_TRUE(
                text.split(QLatin1Char('\n')).value(1).endsWith(QLatin1String(" journal=2")))
                << text.toStdString();
            // Handed out once: asked again, the service answers for a command it deleted.
            EXPECT_EQ(c.d77_GetEventList(cmd, events, count), 12);
        } else {
            EXPECT_FALSE(c.settledState(cmd).has_value());
            EXPECT_EQ(c.d77_GetEventList(cmd, events, count), 13); // still running
            EXPECT_FALSE(c.takeDeletedWithFetch(cmd));
            c.postDelCommand(cmd);
            c.close();
            ASSERT_EQ(control(p, {QStringLiteral("stats")}, &text), 0);
            EXPECT_EQ(text, QStringLiteral("live=0 deleted=1"));
        }
    }
}

// Through the gateway, a journal read without a keeper takes one exchange and leaves nothing
// behind; the next read finds only what came since.
TEST_F(DriverService, JournalReadWithoutAKeeperLeavesNoCommandBehind)
{
    DriverProcess p({QStringLiteral("--delay"), QStringLiteral("0")});
    ASSERT_TRUE(p.started()) << p.output().toStdString();
    ASSERT_EQ(ConnectDriver(p.computer(), 1), 0);
    for (const int n : {4000, 1, 0, 37}) {
        SCOPED_TRACE(n);
        if (n > 0)
            ASSERT_EQ(control(p, {QStringLiteral("fill"), QStringLiteral("3"), QString::number(n)}),
                      0);
        EXPECT_EQ(journalCodes(3).size(), n);
        QString text;
        ASSERT_EQ(control(p, {QStringLiteral("stats")}, &text), 0);
        EXPECT_TRUE(text.startsWith(QLatin1String("live=0 "))) << text.toStdString();
    }
}

TEST_F(DriverService, VersionMismatchGives50)
{
    DriverProcess p(
        {QStringLiteral("--protocol-version"), QString::number(DriverWire::ProtocolVersion + 1)});
    ASSERT_TRUE(p.started());
    EXPECT_EQ(ConnectDriver(p.computer(), 1), 50);
    EXPECT_FALSE(DriverIsConnected());
    EXPECT_EQ(DriverErrorText(50).left(38),
              QStringLiteral("Вы имеете устаревшую версию драйвера\r\n"));
}

TEST_F(DriverService, SharedKeyIsProvedBothWays)
{
    const QString keyFile = m_home.file(QStringLiteral("service.key"));
    {
        QFile f(keyFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("correct horse battery staple\n");
    }
    DriverProcess keyed({QStringLiteral("--key-file"), keyFile});
    ASSERT_TRUE(keyed.started());
    EXPECT_EQ(ConnectDriver(keyed.computer(), 1), 26); // we have no key
    writeKey("wrong horse battery staple");
    EXPECT_EQ(ConnectDriver(keyed.computer(), 1), 26);
    writeKey("correct horse battery staple");
    EXPECT_EQ(ConnectDriver(keyed.computer(), 1), 0);
    TDriverRec r{1, 0, 0, 0};
    EXPECT_EQ(GetDeviceState(r), 0);
    DisconnectDriver();

    // A client refuses a service that cannot prove its key (this one has the home's own).
    DriverProcess open;
    ASSERT_TRUE(open.started());
    EXPECT_EQ(ConnectDriver(open.computer(), 1), 26);

    // Beyond loopback the service will not run without a key.
    QProcess refused;
    refused.start(TempHome::binDir() + QStringLiteral("/acsdriverd"),
                  {QStringLiteral("--listen"), QStringLiteral("0.0.0.0"), QStringLiteral("--port"),
                   QString::number(DriverProcess::freePort())});
    ASSERT_TRUE(refused.waitForFinished(10000));
    EXPECT_EQ(refused.exitCode(), 2);
}

TEST_F(DriverService, ThisComputerStartsTheServiceOnDemand)
{
    const quint16 port = DriverProcess::freePort();
    ASSERT_EQ(ConnectDriver(QStringLiteral("localhost:%1").arg(port), 1), 0);
    NewDriverList();
    EXPECT_EQ(ReadDriverList(), 0);
    EXPECT_EQ(DriverCount(), 5);
    DisconnectDriver(); // the started service leaves with its last client
    EXPECT_EQ(ConnectDriver(QStringLiteral("127.0.0.2:%1").arg(port), 1), 26);
    EXPECT_EQ(ConnectDriver(QStringLiteral("host:notaport"), 1), 26);
}

TEST_F(DriverService, TimerRequestDuringASlowCommandIsRefusedAndNeverNested)
{
    DriverProcess p;
    ASSERT_TRUE(p.started());
    ASSERT_EQ(ConnectDriver(p.computer(), 1), 0);
    ASSERT_EQ(control(p, {QStringLiteral("delay"), QStringLiteral("300")}), 0);
    DriverGateway& g = DriverGateway::current();
    QObject probe;
    QList<bool> changes;
    QObject::connect(&g, &DriverGateway::busyChanged, &probe, [&](bool b) { changes << b; });
    // A timer firing inside the slow command's wait tries every kind of request.
    QMap<QString, int> results;
    bool busyInTick = false;
    QTimer::singleShot(0, [&] {
        busyInTick = g.isBusy();
        TDriverRec state{1, 0, 0, 0};
        results[QStringLiteral("mode")] = SetDeviceMode(false, 1, 1);
        results[QStringLiteral("alarm")] = RaiseAlarm(false, 1);
        NewCardList();
        AddCardToList(5, 1, 0, 0);
        results[QStringLiteral("cards")] = LoadCardList(false, 1);
        results[QStringLiteral("journal")] = ReadEventLog(false, 1);
        results[QStringLiteral("state")] = GetDeviceState(state);
        results[QStringLiteral("time")] = SendTime();
        results[QStringLiteral("allow")] = AllowCard(1, 5, 1, 0);
        results[QStringLiteral("zones")] = SendZoneList(1);
        results[QStringLiteral("holidays")] = SendHolidays(1, 2024);
    });
    EXPECT_EQ(SetDeviceMode(false, 1, 2), 0);
    ASSERT_EQ(results.size(), 9);
    for (auto it = results.cbegin(); it != results.cend(); ++it)
        EXPECT_EQ(it.value(), DriverBusyResult) << it.key().toStdString();
    EXPECT_TRUE(busyInTick);
    EXPECT_EQ(changes, QList<bool>({true, false}));
    EXPECT_FALSE(g.isBusy());

    QString text;
    ASSERT_EQ(control(p, {QStringLiteral("peak")}, &text), 0);
    EXPECT_EQ(text, QStringLiteral("peak=1"));
    ASSERT_EQ(control(p, {QStringLiteral("cards"), QStringLiteral("1")}, &text), 0);
    EXPECT_FALSE(text.contains(QStringLiteral("1 5 "))); // the refused card list never arrived
    TDriverRec r{1, 0, 0, 0};
    ASSERT_EQ(GetDeviceState(r), 0);
    EXPECT_EQ(r.Mode, 2); // the slow command's mode, not the refused one
}

TEST_F(DriverService, ControlSetNeedsAllowControl)
{
    DriverProcess p({}, false);
    ASSERT_TRUE(p.started());
    QString text;
    EXPECT_EQ(control(p, {QStringLiteral("fill"), QStringLiteral("1"), QStringLiteral("5")}, &text),
              12);
    EXPECT_TRUE(text.contains(QStringLiteral("--allow-control"))) << text.toStdString();
    EXPECT_EQ(control(p, {QStringLiteral("drop")}), 12);
    // Looking at what a controller holds changes nothing and stays open.
    EXPECT_EQ(control(p, {QStringLiteral("params"), QStringLiteral("1")}), 0);
    EXPECT_EQ(control(p, {QStringLiteral("holidays"), QStringLiteral("1")}), 0);
    // The controllers' own calls are unaffected.
    ASSERT_EQ(ConnectDriver(p.computer(), 1), 0);
    TDriverRec r{1, 0, 0, 0};
    EXPECT_EQ(GetDeviceState(r), 0);
}

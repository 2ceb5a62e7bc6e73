/*
 * Tests the in-process driver gateway against a simulated installation. The RecordingDriver
 * subclass logs the calls it receives and can inject faults: a port result, polls that throw, and
 * a scripted event journal. Each test connects a fresh driver through the fixture, issues gateway
 * commands, and checks the return codes, the model's state, the commands deleted, the progress
 * window and the shown messages. Other tests cover the busy guard across nested reads, jobs and
 * job threads, zone and holiday lists, progress-window stepping, and a connect that hangs against
 * a loopback port whose accept queue is full.
 */
#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/inifile.h"
#include "controllers/drivergateway.h"
#include "controllers/progresssink.h"

#include "controllers/engine.h"
#include "controllers/jobthread.h"
#include "controllers/ui/frmprogress.h"
#include "controllers/ui/progress.h"
#include "simulator/simdriver.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

namespace {

// The installation model with a record of what the gateway sent and a few scripted faults.
class RecordingDriver : public SimDriver
{
public:
    // The demo configuration, with only the reply delay changed. A long delay keeps a command
    // pending long enough to be cancelled or re-entered.
    explicit RecordingDriver(int delayMs = 0) : SimDriver(config(delayMs)) {}
    static SimConfig config(int delayMs)
    {
        SimConfig c = SimConfig::demo();
        c.delayMs = delayMs;
        return c;
    }

    // A nonzero value is returned from SetPortNumber in place of the simulator's own result.
    int portResult = 0;
    bool failPolls = false;
    // The base list is read first and the script then overwrites the start of the returned array,
    // so any entries left after the script keep the simulator's values.
    QVector<qint32> scriptedEvents; // replaces the journal when set
    // When negative, the event count is the script's length divided by 11 ints per event: 22 ints
    // give 2 events. Otherwise this value is reported as it stands, even beyond the array.
    int scriptedCount = -1;
    QStringList calls;
    QByteArray lastCards;
    int lastCardCount = -1;
    int deletes = 0;
    int polls = 0;

    int d77_SetPortNumber(int& port) override
    {
        calls << QStringLiteral("SetPortNumber");
        return portResult ? portResult : SimDriver::d77_SetPortNumber(port);
    }
    int d77_GetCommandState(int& cmd) override
    {
        ++polls;
        // The poll throws instead of returning a code, which exercises the gateway's handling of
        // driver calls that raise.
        if (failPolls)
            throw DriverLinkError("link lost");
        return SimDriver::d77_GetCommandState(cmd);
    }
    int d77_DelCommand(int& cmd) override
    {
        ++deletes;
        calls << QStringLiteral("DelCommand");
        return SimDriver::d77_DelCommand(cmd);
    }
    int d77_SendCardList(int& device, QByteArray& cards, int count, int& cmd) override
    {
        calls << QStringLiteral("SendCardList");
        lastCards = cards;
        lastCardCount = count;
        return SimDriver::d77_SendCardList(device, cards, count, cmd);
    }
    int d77_ClearCardList(int& device, int& cmd) override
    {
        calls << QStringLiteral("ClearCardList");
        return SimDriver::d77_ClearCardList(device, cmd);
    }
    int d77_GetEventList(int& cmd, QVector<qint32>& events, int& count) override
    {
        const int r = SimDriver::d77_GetEventList(cmd, events, count);
        if (!scriptedEvents.isEmpty()) {
            // The copy stops at the shorter of the two arrays, so a long script cannot write past
            // the buffer the gateway passed in.
            std::copy(scriptedEvents.begin(),
                      scriptedEvents.begin() + qMin(scriptedEvents.size(), events.size()),
                      events.begin());
            count = scriptedCount >= 0 ? scriptedCount : int(scriptedEvents.size()) / 11;
        }
        return r;
    }
};

class Gateway : public ::testing::Test
{
protected:
    // Disconnecting and clearing the progress bar and window keep one test's connection or window
    // from leaking into the next.
    void TearDown() override
    {
        DisconnectDriver();
        SetProgressBar(nullptr);
        CloseProgress();
    }
    std::shared_ptr<RecordingDriver> connect(int delayMs = 0)
    {
        // Each test gets its own driver instance, so the recorded calls and counters start empty.
        auto d = std::make_shared<RecordingDriver>(delayMs);
        EXPECT_EQ(ConnectDriverInProcess(d, 1), 0);
        return d;
    }
    // Presses the progress window's cancel once it shows.
    void cancelWhenShown()
    {
        // The timer has no parent and removes itself with deleteLater once it has clicked. It
        // polls every 20 ms, because the window only appears inside the command's wait.
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer] {
            if (TfrmProgress* w = CurrentProgressWindow(); w && w->isVisible()) {
                w->findChild<QPushButton*>(QStringLiteral("sbCancel"))->click();
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start();
    }
    TempHome m_home;
    ScriptedMessageService m_msg;
};

} // namespace

TEST_F(Gateway, PortAlreadyOpenCountsAsConnected)
{
    auto d = std::make_shared<RecordingDriver>();
    // A port result of 3 still counts as connected, while 4 is passed back to the caller and the
    // connect fails.
    d->portResult = 3;
    EXPECT_EQ(ConnectDriverInProcess(d, 2), 0);
    EXPECT_TRUE(DriverIsConnected());
    d = std::make_shared<RecordingDriver>();
    d->portResult = 4;
    EXPECT_EQ(ConnectDriverInProcess(d, 2), 4);
}

TEST_F(Gateway, WithoutConnectionEveryCommandGives26AndLeavesNoWindow)
{
    DisconnectDriver();
    ASSERT_FALSE(DriverIsConnected());
    TDriverRec rec{1, 0, 0, 0};
    NewCardList();
    const QList<std::pair<const char*, std::function<int()>>> ops = {
        {"autoconfig", [] { return DriverAutoconfig(true); }},
        {"params", [] { return SendDriverParam(true, 1, 15, 2, 0, 0, 0); }},
        {"mode", [] { return SetDeviceMode(true, 1, 2); }},
        {"raise", [] { return RaiseAlarm(true, 65535); }},
        {"drop", [] { return DropAlarm(true, 1); }},
        {"cards", [] { return LoadCardList(true, 1); }},
        {"card mode",
         [] {
             return ChangeCardMode(true, 1, TCardRec{1, 2, 0, 0});
         }},
        {"journal", [] { return ReadEventLog(true, 1); }},
        {"state", [&rec] { return GetDeviceState(rec); }},
        {"time", [] { return SendTime(); }},
        {"allow", [] { return AllowCard(1, 2, 3, 0); }},
        {"zones", [] { return SendZoneList(1); }},
    };
    for (const auto& [name, op] : ops) {
        EXPECT_EQ(op(), 26) << name;
        EXPECT_EQ(CurrentProgressWindow(), nullptr) << name;
    }
    // SendHolidays is the only call here that gives -1 instead of 26.
    EXPECT_EQ(SendHolidays(1, 2024), -1); // no driver object at all
    EXPECT_EQ(DriverErrorText(26), QStringLiteral("Не установлена связь с сервером системы."));
    // The journal guard was released: the next read works normally.
    connect();
    NewEventList();
    EXPECT_EQ(ReadEventLog(false, 1), 0);
}

TEST_F(Gateway, CommandsReachTheModel)
{
    auto d = connect();
    NewDriverList();
    ASSERT_EQ(DriverAutoconfig(true), 0);
    // The demo installation reports five drivers. GetDriver(1) must return the one with number 2
    // and type 2.
    EXPECT_EQ(DriverCount(), 5);
    TDriverRec r;
    ASSERT_TRUE(GetDriver(1, r));
    EXPECT_EQ(r.Number, 2);
    EXPECT_EQ(r.DevType, 2);
    // An index past the list fails and also resets the record, so the caller never sees stale
    // fields.
    EXPECT_FALSE(GetDriver(9, r));
    EXPECT_EQ(r.Number, 0);
    EXPECT_EQ(CurrentProgressWindow(), nullptr);

    EXPECT_EQ(SetDeviceMode(false, 1, 2), 0);
    EXPECT_EQ(RaiseAlarm(false, 65535), 0);
    TDriverRec state{1, 0, 0, 0};
    ASSERT_EQ(GetDeviceState(state), 0);
    EXPECT_EQ(state.Mode, 2);
    EXPECT_EQ(state.State & 4, 4);
    // Device 99 is unknown to the model, so it refuses the command with 20.
    EXPECT_EQ(SetDeviceMode(false, 99, 2), 20);
    EXPECT_EQ(d->calls.count(QStringLiteral("DelCommand")), 4); // the refused issue too
    // No command may remain pending in the model after results, refusals or failures.
    EXPECT_EQ(d->liveCommands(), 0);
}

TEST_F(Gateway, CardListIsSentSortedOnceEachOrClearedWhenEmpty)
{
    auto d = connect();
    NewCardList();
    AddCardToList(500, 3, 0, 2);
    AddCardToList(7, 12, 1, 8);
    AddCardToList(9, 3, 2, 0);
    // Card 500 is added twice, so five adds give four cards sent.
    AddCardToList(500, 3, 1, 5); // the same card again
    AddCardToList(1, 200, 0, 0);
    ASSERT_EQ(LoadCardList(true, 2), 0);
    EXPECT_EQ(d->lastCardCount, 4);
    EXPECT_EQ(d->lastCards, QByteArray::fromHex("09000302"
                                                "f4010310"
                                                "07000c05"
                                                "0100c800"
                                                "00"));
    EXPECT_EQ(CurrentProgressWindow(), nullptr);

    NewCardList();
    d->calls.clear();
    // An empty list is not sent as zero cards. It becomes a ClearCardList command followed by the
    // deletion of that command.
    ASSERT_EQ(LoadCardList(false, 2), 0);
    EXPECT_EQ(d->calls,
              QStringList({QStringLiteral("ClearCardList"), QStringLiteral("DelCommand")}));
    FreeCardList();
    // After FreeCardList no list exists, so adding a card is ignored and the count stays at 0.
    AddCardToList(1, 1, 0, 0); // no list: nothing happens
    EXPECT_EQ(CardCount(), 0);
}

TEST_F(Gateway, CancelDeletesTheCommand)
{
    // A 60-second delay keeps the command waiting, which gives the cancel timer time to find the
    // window.
    auto d = connect(60000);
    cancelWhenShown();
    EXPECT_EQ(SetDeviceMode(true, 1, 2), 0); // a cancel reports 0
    EXPECT_EQ(d->deletes, 1);
    EXPECT_EQ(d->liveCommands(), 0);
    EXPECT_EQ(CurrentProgressWindow(), nullptr);
    TDriverRec state{1, 0, 0, 0};
    GetDeviceState(state);
    // The model still reports mode 3, so the cancelled mode 2 was never applied.
    EXPECT_EQ(state.Mode, 3); // never applied

    // A cancelled card list was not loaded, and does not say so.
    NewCardList();
    AddCardToList(1, 1, 0, 0);
    cancelWhenShown();
    // Unlike SetDeviceMode, a cancelled card list does not report 0; it gives 33.
    EXPECT_EQ(LoadCardList(true, 1), 33);
    EXPECT_EQ(d->deletes, 2);
    EXPECT_EQ(CurrentProgressWindow(), nullptr);
}

TEST_F(Gateway, RaisingDriverCallsGiveTheTableResults)
{
    auto d = connect(60000);
    d->failPolls = true;
    // Every poll throws, so each command ends with 22 instead of waiting out the 60-second delay.
    EXPECT_EQ(SetDeviceMode(false, 1, 2), 22);
    EXPECT_EQ(SendDriverParam(false, 1, 15, 2, 0, 0, 0), 22);
    NewCardList();
    AddCardToList(1, 1, 0, 0);
    EXPECT_EQ(LoadCardList(false, 1), 22); // never "success" after a failed poll
    // The three commands above fail without showing anything, while the journal read below shows
    // exactly one class-and-message report.
    EXPECT_TRUE(m_msg.shown().isEmpty());
    EXPECT_EQ(ReadEventLog(false, 1), 22);
    ASSERT_EQ(m_msg.shown().size(), 1);
    EXPECT_EQ(m_msg.shown()[0].text,
              QStringLiteral("Class: DriverLinkError; \r\nMessage: link lost"));
    // Each of the four failed commands was still deleted in the model.
    EXPECT_EQ(d->deletes, 4);
}

TEST_F(Gateway, JournalWithImpossibleDateGives27AndKeepsTheEvent)
{
    auto d = connect();
    d->fillJournal(1, 1);
    // The first event reads second 1, minute 2, hour 3, day 4, month 13, year 2024, with card 6
    // last, so its date is invalid but its time and card survive. The second event is 10:00:00 on
    // 1 January 2024.
    d->scriptedEvents = {1,       2, 3,  4, 13, 2024, 1, 0, 65, 5, 6,
                         /* */ 0, 0, 10, 1, 1,  2024, 1, 1, 7,  0, 0};
    NewEventList();
    EXPECT_EQ(ReadEventLog(false, 1), 27);
    ASSERT_EQ(EventCount(), 2);
    TEventRec e;
    GetEvent(0, e);
    EXPECT_FALSE(e.EvDate.isValid());
    EXPECT_EQ(e.EvTime, QTime(3, 2, 1));
    EXPECT_EQ(e.CardNo, 6);
    GetEvent(1, e);
    EXPECT_EQ(e.EvDate, QDate(2024, 1, 1));
    ASSERT_EQ(m_msg.shown().size(), 1);
    EXPECT_TRUE(
        m_msg.shown()[0].text.startsWith(QStringLiteral("Class: EventDateError; \r\nMessage: ")));
    EXPECT_FALSE(GetEvent(5, e));
    // An out-of-range index fails and resets the record's Device to 0.
    EXPECT_EQ(e.Device, 0);

    // A count beyond the journal array is cut, not read past its end.
    m_msg.clear();
    // One event of all ones with year 2024 is valid. The claimed count of 999999 is cut to 4000,
    // and the 995999 events past the cut are reported as the excess.
    d->scriptedEvents = QVector<qint32>(11, 1);
    d->scriptedEvents[5] = 2024;
    d->scriptedCount = 999999;
    EXPECT_EQ(ReadEventLog(false, 1), 27); // the rest of the array is zeros
    EXPECT_EQ(EventCount(), 4000);
    EXPECT_EQ(LastDriverExcess(), 999999 - 4000);
}

TEST_F(Gateway, JournalReadIsNotReentered)
{
    // A 300 ms delay keeps the outer read waiting while the single-shot timer fires inside that
    // wait.
    auto d = connect(300);
    d->fillJournal(1, 3);
    int inner = -1;
    // Fires at the first event processing inside the read's wait.
    QTimer::singleShot(0, [&] { inner = ReadEventLog(false, 1); });
    NewEventList();
    EXPECT_EQ(ReadEventLog(false, 1), 0);
    EXPECT_EQ(inner, DriverBusyResult); // not done, and never taken for success
    EXPECT_NE(DriverErrorText(inner), DriverErrorText(0));
    EXPECT_EQ(EventCount(), 3); // the refused read left the outer read's events alone
    EXPECT_EQ(d->liveCommands(), 0);
    // The outer read's journal is only emptied in the model after its command is deleted.
    EXPECT_EQ(d->journalSize(1), 0); // forgotten only after the delete
}

TEST_F(Gateway, BusyFollowsCommandsAndJobs)
{
    connect(100);
    DriverGateway& g = DriverGateway::current();
    QObject probe;
    QList<bool> changes;
    QObject::connect(&g, &DriverGateway::busyChanged, &probe, [&](bool b) { changes << b; });
    EXPECT_FALSE(g.isBusy());
    bool busyInWait = false;
    // This runs during the command's wait, when the gateway must report both busy and a command in
    // flight.
    QTimer::singleShot(0, [&] { busyInWait = g.isBusy() && g.commandInFlight(); });
    EXPECT_EQ(SetDeviceMode(false, 1, 2), 0);
    EXPECT_TRUE(busyInWait);
    EXPECT_FALSE(g.isBusy());
    // A single command gives one busy span: true when it starts and false when it ends.
    EXPECT_EQ(changes, QList<bool>({true, false}));
    changes.clear();
    {
        // The job scope holds the gateway busy with no command in flight. Commands issued inside
        // it do not split the busy span.
        DriverJobScope job;
        EXPECT_TRUE(g.isBusy());
        EXPECT_FALSE(g.commandInFlight());
        // The job's own commands run one after another inside it.
        EXPECT_EQ(SetDeviceMode(false, 1, 3), 0);
        EXPECT_EQ(RaiseAlarm(false, 1), 0);
        EXPECT_TRUE(g.isBusy());
    }
    EXPECT_FALSE(g.isBusy());
    EXPECT_EQ(changes, QList<bool>({true, false})); // one busy span for the whole job
}

// A job on its own thread goes through the same worker and guard: a command the window's thread
// starts meanwhile is refused, and the guard's changes are told on the gateway's thread.
TEST_F(Gateway, CommandsOfAJobThreadKeepTheGuard)
{
    connect(300);
    DriverGateway& g = DriverGateway::current();
    QObject probe;
    QList<bool> changes;
    QList<QThread*> told;
    QObject::connect(&g, &DriverGateway::busyChanged, &probe, [&](bool b) {
        changes << b;
        told << QThread::currentThread();
    });
    int inner = -1;
    // A timer on the test's thread polls every 5 ms. Once the job thread's command is in flight,
    // it tries a second command, which the guard must refuse.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (g.commandInFlight()) {
            poll.stop();
            inner = SetDeviceMode(false, 1, 4);
        }
    });
    poll.start();
    int outer = -1;
    QThread* jobThread = nullptr;
    JobThread::run(QStringLiteral("test job"), [&] {
        jobThread = QThread::currentThread();
        outer = SetDeviceMode(true, 1, 2); // no sink on this thread: no window either
    });
    QCoreApplication::processEvents();
    EXPECT_NE(jobThread, QThread::currentThread());
    EXPECT_EQ(outer, 0);
    EXPECT_EQ(inner, DriverBusyResult);
    EXPECT_EQ(CurrentProgressWindow(), nullptr);
    EXPECT_FALSE(g.isBusy());
    EXPECT_EQ(changes, QList<bool>({true, false}));
    // Both busy changes arrive on the test's thread, although the command that caused them ran on
    // the job thread.
    EXPECT_EQ(told, QList<QThread*>({QThread::currentThread(), QThread::currentThread()}));
}

TEST_F(Gateway, ZonesAndHolidaysReachTheModel)
{
    connect();
    ClearZoneList();
    AddZoneInterval(1, 0, QTime(9, 0), QTime(18, 0));
    AddZoneInterval(2, 0, QTime(9, 0), QTime(10, 0));
    // A second interval for zone 1 follows the first one in the log rather than being placed after
    // zone 2.
    AddZoneInterval(1, 0, QTime(0, 0), QTime(23, 59)); // kept next to its pair
    QStringList log;
    ASSERT_EQ(SendZoneList(1, &log), 0);
    EXPECT_EQ(log[8 * 3], QStringLiteral("    1  0 009 000 024 000"));
    EXPECT_EQ(log[8 * 3 + 1], QStringLiteral("    1  0 000 000 000 000"));
    EXPECT_EQ(log[2 * 8 * 3], QStringLiteral("    2  0 009 000 016 000"));

    for (int i = 0; i < 4; ++i)
        AddZoneInterval(4, 4, QTime(i, 0), QTime(i, 30));
    try {
        SendZoneList(1);
        FAIL() << "four intervals were accepted";
    } catch (const GatewayError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Неверное число зон"));
    }
    EXPECT_EQ(SendZoneList(1), 0); // the list was freed

    ClearHolidayList();
    AddHoliday(QDate(2024, 2, 1));
    log.clear();
    EXPECT_EQ(SendHolidays(1, 2024, &log), 0);
    EXPECT_EQ(log.size(), 12);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("1 ")));
}

TEST_F(Gateway, ProgressWindowWithMaximumZero)
{
    ShowProgress(QStringLiteral("x"), 0);
    TfrmProgress* w = CurrentProgressWindow();
    ASSERT_NE(w, nullptr);
    // With maximum 0 a step still reports no cancel, but the bar stays at 0.
    EXPECT_TRUE(StepProgress(5));
    EXPECT_EQ(w->bar()->value(), 0);
    ShowProgress(QStringLiteral("Идет"), 3);
    w = CurrentProgressWindow();
    EXPECT_TRUE(StepProgress(2));
    EXPECT_EQ(w->bar()->value(), 2);
    EXPECT_TRUE(StepProgress(1));
    // From value 2, one more step reaches the maximum 3, and the bar wraps to 0.
    EXPECT_EQ(w->bar()->value(), 0); // wraps at the maximum
    w->findChild<QPushButton*>(QStringLiteral("sbCancel"))->click();
    EXPECT_FALSE(StepProgress(1));
    CloseProgress();
    EXPECT_EQ(CurrentProgressWindow(), nullptr);
    // With no window open, stepping reports that there is no cancel.
    EXPECT_TRUE(StepProgress(1));
}

namespace {

// A loopback port whose accept queue is full: the kernel drops further SYNs, so a connect to
// it waits like one to a computer that does not answer.
class SilentPort
{
public:
    // The bind uses a zeroed address, so port 0 asks the kernel for a free loopback port, and
    // getsockname reads back the port it chose. If bind, listen or getsockname fails, the port
    // stays 0, which the test asserts against.
    SilentPort()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            ::listen(m_listen, 0) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        // Four non-blocking connects fill the listen queue, whose backlog is 0. The 100 ms sleep
        // gives their handshakes time to settle before the connect under test.
        for (int i = 0; i < 4; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            m_fillers.push_back(fd);
        }
        QThread::msleep(100);
    }
    ~SilentPort()
    {
        for (int fd : m_fillers)
            ::close(fd);
        ::close(m_listen);
    }
    quint16 port() const { return m_port; }

private:
    int m_listen = -1;
    quint16 m_port = 0;
    std::vector<int> m_fillers;
};

class CancellingSink : public IProgressSink
{
public:
    explicit CancellingSink(int cancelAtStep) : m_cancelAt(cancelAtStep) {}
    void start(const QString& text, int) override { texts << text; }
    // Steps are counted from 1, so a cancel point of 3 stops on the third step. A cancel point of
    // -1 never matches and never cancels.
    bool step(int) override { return ++steps != m_cancelAt; }
    void finish() override { ++finished; }
    QStringList texts;
    int steps = 0;
    int finished = 0;

private:
    int m_cancelAt;
};

} // namespace

// A connect that waits for a computer that does not answer shows its progress: cancelling
// ends it as an interrupted command, and without a cancel the call time-out does.
TEST_F(Gateway, SlowConnectShowsProgressAndCanBeCancelled)
{
    TempHome home;
    // A 3-second call time-out bounds the case that is not cancelled.
    IniFile(home.file(QStringLiteral("ACSMAIN.INI")))
        .writeString(QStringLiteral("DComConnect"), QStringLiteral("CallTimeout"),
                     QStringLiteral("3000"));
    SilentPort silent;
    ASSERT_NE(silent.port(), 0);
    const QString computer = QStringLiteral("127.0.0.1:%1").arg(silent.port());
    const struct
    {
        int cancelAt;
        int expected;
    } cases[] = {{3, 33}, {-1, 26}};
    for (const auto& c : cases) {
        CancellingSink sink(c.cancelAt);
        SetProgressWindow(&sink);
        EXPECT_EQ(ConnectDriver(computer, 1), c.expected) << c.cancelAt;
        SetProgressWindow(nullptr);
        EXPECT_FALSE(DriverIsConnected());
        EXPECT_EQ(sink.texts, QStringList{QStringLiteral("Поиск компьютера...")});
        // Whether cancelled or timed out, the sink is started once with the search text and
        // finished exactly once.
        EXPECT_EQ(sink.finished, 1);
        if (c.cancelAt > 0)
            EXPECT_EQ(sink.steps, c.cancelAt);
    }
    // After both failed connects, the busy guard must have been released.
    EXPECT_FALSE(DriverGateway::current().isBusy());
}

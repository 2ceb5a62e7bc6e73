/*
 * Starts the driver service as a separate process and checks the limits it keeps for each client:
 * connections that never greet, idle links, each connection's share of the command table,
 * oversized frames and answers, and running out of descriptors. Clients reach it with DriverClient
 * using the key of the test's home, and read its counters through control commands such as stats,
 * dropped and list. The last tests check the console side: a command that never finishes ends at
 * the CommandTimeout deadline read from ACSMAIN.INI, and that setting is clamped to a range with
 * one default.
 */
#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "common/acsmain.h"
#include "common/inifile.h"
#include "controllers/drivercalls.h"
#include "controllers/driverclient.h"
#include "controllers/driverkey.h"
#include "controllers/driverresult.h"
#include "controllers/engine.h"
#include "controllers/wirecall.h"
#include "support/driverprocess.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

// What the driver service lets one client hold: connections, commands, frames, and how long the
// console waits for a command that never ends.
namespace {

// The key of the test's home, which DriverProcess hands the service.
QByteArray homeKey()
{
    QByteArray key;
    DriverKey::loadDefault(key, nullptr);
    return key;
}

QString controlText(quint16 port, const QStringList& args, int* rc = nullptr)
{
    DriverClient c;
    // A failed open returns the text "no link" instead of an answer, which no expected text in
    // these tests matches.
    if (c.open(QStringLiteral("127.0.0.1"), port, homeKey(), 5000) != 0)
        return QStringLiteral("no link");
    QString text;
    const int r = c.control(args, text);
    // rc is optional; the text is returned whatever the result code.
    if (rc)
        *rc = r;
    return text;
}

// Waits (bounded) until the service's answer to a control command is the expected one.
QString waitForControl(quint16 port, const QStringList& args, const QString& expected)
{
    QString text;
    // Retries every 50 ms for up to 10 s, since the service updates its counters in its own time;
    // the last text is returned so a failure shows it.
    QDeadlineTimer deadline(10000);
    do {
        text = controlText(port, args);
        if (text == expected)
            break;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return text;
}

int setMode(DriverClient& c, int device)
{
    // Asks for mode 3 on the device; the command number written back is discarded.
    int dev = device, cmd = 0;
    quint8 mode = 3;
    return c.d77_SetMode(dev, mode, cmd);
}

} // namespace

TEST(DriverBounds, IdleConnectionsBeyondTheCapTimeOutAndAClientIsServed)
{
    // At most four connections, and one that sends no greeting within 300 ms is closed.
    DriverProcess p({QStringLiteral("--max-connections"), QStringLiteral("4"),
                     QStringLiteral("--greeting-timeout"), QStringLiteral("300")});
    ASSERT_TRUE(p.started()) << p.output().toStdString();
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // Twelve silent sockets, three times the cap.
    for (int i = 0; i < 12; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QStringLiteral("127.0.0.1"), p.port());
        ASSERT_TRUE(s->waitForConnected(5000));
        idle.push_back(std::move(s));
    }
    DriverClient client;
    int rc = -1;
    QDeadlineTimer deadline(15000);
    // Open is retried for up to 15 s, until the service has timed out enough silent connections to
    // take this one.
    while (!deadline.hasExpired()) {
        rc = client.open(QStringLiteral("127.0.0.1"), p.port(), homeKey(), 2000);
        if (rc == 0)
            break;
        QThread::msleep(50);
    }
    ASSERT_EQ(rc, 0) << client.lastError().toStdString();
    QString text;
    EXPECT_EQ(client.control({QStringLiteral("list")}, text), 0);
    // The silent ones were closed by the service.
    for (auto& s : idle) {
        // Waits only for sockets still connected; the rest are already closed.
        if (s->state() == QAbstractSocket::ConnectedState)
            s->waitForDisconnected(5000);
        EXPECT_NE(s->state(), QAbstractSocket::ConnectedState);
    }
    EXPECT_TRUE(p.running());
}

TEST(DriverBounds, IdleClientIsClosedAfterTheIdleTimeout)
{
    DriverProcess p({QStringLiteral("--idle-timeout"), QStringLiteral("200")});
    ASSERT_TRUE(p.started()) << p.output().toStdString();
    DriverClient client;
    ASSERT_EQ(client.open(QStringLiteral("127.0.0.1"), p.port(), homeKey(), 5000), 0);
    // The service drops it; a later call finds the link closed and raises.
    bool closed = false;
    QDeadlineTimer deadline(10000);
    while (!closed && !deadline.hasExpired()) {
        QThread::msleep(400); // longer than the idle time-out
        try {
            QString text;
            // Any exception from the call is taken as the link having been closed by the service.
            client.control({QStringLiteral("list")}, text);
        } catch (const std::exception&) {
            closed = true;
        }
    }
    EXPECT_TRUE(closed);
}

TEST(DriverBounds, ClientFillingTheCommandTableLosesOnlyItsOwnCommands)
{
    // Four connections at most: each holds a quarter of the table.
    DriverProcess p({QStringLiteral("--max-connections"), QStringLiteral("4"),
                     QStringLiteral("--delay"), QStringLiteral("600000")});
    ASSERT_TRUE(p.started()) << p.output().toStdString();
    DriverClient greedy, other;
    ASSERT_EQ(greedy.open(QStringLiteral("127.0.0.1"), p.port(), homeKey(), 5000), 0);
    ASSERT_EQ(other.open(QStringLiteral("127.0.0.1"), p.port(), homeKey(), 5000), 0);
    // --delay 600000 keeps every command running, so none frees its slot while the greedy client
    // fills its share.
    int accepted = 0, rc = 0;
    while ((rc = setMode(greedy, 1)) == 0 && accepted < 2000)
        ++accepted;
    // Greedy is refused with 11 after 250 commands, the quarter named above; the 2000 bound only
    // ends the loop if no limit is hit.
    EXPECT_EQ(rc, 11); // "the queue is full"
    EXPECT_EQ(accepted, 250);
    // The other connection still has its own share.
    EXPECT_EQ(setMode(other, 2), 0);
    // Nobody can poll or delete another connection's command.
    int foreign = 1;
    // Command 1 belongs to greedy, so deleting it from the other connection gives 12.
    EXPECT_EQ(other.d77_DelCommand(foreign), 12);
    // 250 from greedy plus the other's one.
    EXPECT_EQ(controlText(p.port(), {QStringLiteral("stats")}),
              QStringLiteral("live=251 deleted=0"));
    // Its commands go with the connection.
    greedy.close();
    EXPECT_EQ(
        waitForControl(p.port(), {QStringLiteral("stats")}, QStringLiteral("live=1 deleted=0")),
        QStringLiteral("live=1 deleted=0"));
    EXPECT_EQ(controlText(p.port(), {QStringLiteral("dropped")}),
              QStringLiteral("dropped=250 expired=0"));
    EXPECT_EQ(setMode(other, 2), 0);
}

TEST(DriverBounds, FinishedCommandsNobodyDeletesExpire)
{
    DriverProcess p({QStringLiteral("--max-connections"), QStringLiteral("4"),
                     QStringLiteral("--delay"), QStringLiteral("0"),
                     QStringLiteral("--finished-command-lifetime"), QStringLiteral("0")});
    ASSERT_TRUE(p.started()) << p.output().toStdString();
    // With --delay 0 every command finishes at once, and a finished-command lifetime of 0 lets
    // finished ones expire to make room.
    DriverClient c;
    ASSERT_EQ(c.open(QStringLiteral("127.0.0.1"), p.port(), homeKey(), 5000), 0);
    // Far more than the connection's share, none deleted: the finished ones make room.
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(setMode(c, 1), 0) << "command " << i;
    // None was dropped, and at least 350 expired: the 600 sent less the 250 a connection may hold.
    QString text = controlText(p.port(), {QStringLiteral("dropped")});
    EXPECT_TRUE(text.startsWith(QLatin1String("dropped=0 expired="))) << text.toStdString();
    EXPECT_GE(text.section(QLatin1Char('='), 2).toInt(), 350);
}

namespace {

// A frame header announcing a payload, then part of it.
QByteArray frameStart(quint32 length, int sent)
{
    // Four letters, a byte 1, four zero bytes, the length in four little-endian bytes, then sent
    // bytes of filler.
    QByteArray bytes("ACSD");
    bytes.append(char(1));
    bytes.append(QByteArray(4, '\0'));
    for (int i = 0; i < 4; ++i)
        bytes.append(char((length >> (8 * i)) & 0xFF));
    return bytes + QByteArray(sent, 'x');
}

// what only names the case; length is the announced payload size and sent how much of it follows.
struct BadInput
{
    const char* what;
    quint32 length;
    int sent;
};

class OversizedInput : public ::testing::TestWithParam<BadInput>
{
};

} // namespace

TEST_P(OversizedInput, ClosesOnlyThatConnection)
{
    DriverProcess p;
    ASSERT_TRUE(p.started()) << p.output().toStdString();
    DriverClient good;
    ASSERT_EQ(good.open(QStringLiteral("127.0.0.1"), p.port(), homeKey(), 5000), 0);
    QTcpSocket bad;
    bad.connectToHost(QStringLiteral("127.0.0.1"), p.port());
    ASSERT_TRUE(bad.waitForConnected(5000));
    // The test expects the service to close this socket while the good client keeps working.
    bad.write(frameStart(GetParam().length, GetParam().sent));
    bad.flush();
    if (bad.state() == QAbstractSocket::ConnectedState)
        bad.waitForDisconnected(5000);
    EXPECT_NE(bad.state(), QAbstractSocket::ConnectedState);
    QString text;
    EXPECT_EQ(good.control({QStringLiteral("list")}, text), 0);
}

// 2u << 20 announces 2097152 bytes and sends none; the second announces 102400 and sends 40960.
INSTANTIATE_TEST_SUITE_P(
    DriverBounds, OversizedInput,
    ::testing::Values(BadInput{"frame beyond the protocol's maximum", 2u << 20, 0},
                      BadInput{"greeting far beyond its size", 100 * 1024, 40 * 1024}));

// A call that fits a frame whose answer would not: the array it sends comes back with the
// result. The client gets an error result instead of a frame it would take for a broken link.
TEST(DriverBounds, AnswerBeyondAFrameIsRefusedAndTheLinkGoesOn)
{
    using namespace DriverWire;
    // Every field of every event needs four bytes: the array travels at its full size.
    auto events = [](int n) {
        // Each value is 0x01000000 plus its index, so every value takes its full four bytes, as
        // the comment above requires.
        QVector<qint32> v(n);
        for (int i = 0; i < n; ++i)
            v[i] = 0x01000000 + i;
        return v;
    };
    auto args = [&](int n) {
        return QList<Value>{Value::ofInt(999), Value::ofInts(events(n), JournalRow),
                            Value::ofInt(0)};
    };
    const quint16 method = quint16(Method::GetEventList);
    auto callSize = [&](int n) {
        QByteArray out;
        appendCall(out, method, args(n));
        // Size of the encoded call with SealSize added.
        return out.size() + SealSize;
    };
    auto answerSize = [&](int n) {
        QByteArray out;
        // The answer carries the arguments back together with a result, so for the same n it is
        // the larger message.
        appendReply(out, method, DriverResult::BadCommand, args(n));
        return out.size() + SealSize;
    };
    // Counts down from MaxPayload/4 (at least four bytes per value) to the largest n whose call
    // fits.
    int longest = MaxPayload / 4;
    while (callSize(longest) > MaxPayload)
        --longest;
    // The longest call's answer must not fit, or the cases below test nothing.
    ASSERT_GT(answerSize(longest), MaxPayload);
    // Counts down again to the largest n whose answer fits.
    int fitting = longest;
    while (answerSize(fitting) > MaxPayload)
        --fitting;

    DriverProcess p;
    ASSERT_TRUE(p.started()) << p.output().toStdString();
    DriverClient c;
    ASSERT_EQ(c.open(QStringLiteral("127.0.0.1"), p.port(), homeKey(), 5000), 0);
    const struct
    {
        const char* what;
        int n;
        int expected;
    } cases[] = {
        {"the longest answer that fits: the service's own answer", fitting,
         DriverResult::BadCommand},
        {"an answer one value longer", fitting + 1, DriverResult::BadFrameLength},
        {"the longest call", longest, DriverResult::BadFrameLength},
    };
    for (const auto& k : cases) {
        const QVector<qint32> sent = events(k.n);
        QVector<qint32> ev = sent;
        int cmd = 999, count = 0;
        int rc = -1;
        // No case may throw: an answer too big for a frame must come back as a result code.
        EXPECT_NO_THROW(rc = c.d77_GetEventList(cmd, ev, count)) << k.what;
        EXPECT_EQ(rc, k.expected) << k.what;
        ASSERT_EQ(ev.size(), k.n) << k.what;
        // With BadFrameLength the array keeps its length but comes back all zero; otherwise the
        // service's answer returns it unchanged.
        if (k.expected == DriverResult::BadFrameLength)
            EXPECT_EQ(ev, QVector<qint32>(k.n)) << k.what;
        else
            EXPECT_EQ(ev, sent) << k.what;
        QString text;
        // The link must still serve a control command after each case.
        EXPECT_EQ(c.control({QStringLiteral("list")}, text), 0) << k.what;
    }
    EXPECT_TRUE(p.running());
}

TEST(DriverBounds, HungCommandEndsAtTheDeadlineWithNoAnswer)
{
    TempHome home;
    ScriptedMessageService msg;
    // A 300 ms command deadline for the console.
    IniFile(home.file(QStringLiteral("ACSMAIN.INI")))
        .writeString(QStringLiteral("DComConnect"), QStringLiteral("CommandTimeout"),
                     QStringLiteral("300"));
    DriverProcess p({QStringLiteral("--delay"), QStringLiteral("0")});
    ASSERT_TRUE(p.started()) << p.output().toStdString();
    ASSERT_EQ(ConnectDriver(p.computer(), 1), 0);
    int rc = -1;
    // fill 1 3 gives device 1 three events; hang 1 on then stops its commands from finishing.
    controlText(p.port(), {QStringLiteral("fill"), QStringLiteral("1"), QStringLiteral("3")});
    controlText(p.port(), {QStringLiteral("hang"), QStringLiteral("1"), QStringLiteral("on")}, &rc);
    ASSERT_EQ(rc, 0);
    NewEventList();
    // The read ends at the 300 ms deadline with 21.
    EXPECT_EQ(ReadEventLog(false, 1), 21);
    EXPECT_EQ(DriverErrorText(21), QStringLiteral("Нет ответа от Контроллера."));
    // The command was deleted in the service.
    EXPECT_EQ(controlText(p.port(), {QStringLiteral("stats")}), QStringLiteral("live=0 deleted=1"));
    controlText(p.port(), {QStringLiteral("hang"), QStringLiteral("1"), QStringLiteral("off")});
    NewEventList();
    // With the hang off the same read succeeds and brings the three filled events.
    EXPECT_EQ(ReadEventLog(false, 1), 0);
    EXPECT_EQ(EventCount(), 3);
    DisconnectDriver();
}

// Out of descriptors: the service pauses accepting instead of spinning or giving up, and serves
// again once the silent connections have timed out.
TEST(DriverBounds, OutOfDescriptorsThenServedAgain)
{
    const quint16 port = DriverProcess::freePort();
    QProcess service;
    service.setProcessChannelMode(QProcess::MergedChannels);
    // The shell lowers the descriptor limit to 32 and execs the service binary, passed as $0, with
    // connection caps far above it so descriptors run out first.
    service.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"),
                   QStringLiteral("ulimit -n 32 && exec \"$0\" --port %1 --max-connections 500 "
                                  "--max-per-address 500 --greeting-timeout 300")
                       .arg(port),
                   TempHome::binDir() + QStringLiteral("/acsdriverd")});
    // The service is taken as ready once its output contains "listening".
    ASSERT_TRUE(service.waitForReadyRead(10000));
    ASSERT_TRUE(service.readAll().contains("listening"));
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // 60 connections try to exceed the 32 descriptors; only those that connect within 2 s are
    // kept.
    for (int i = 0; i < 60; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QStringLiteral("127.0.0.1"), port);
        if (s->waitForConnected(2000))
            idle.push_back(std::move(s));
    }
    DriverClient client;
    int rc = -1;
    QDeadlineTimer deadline(20000);
    // Retries for up to 20 s while the 300 ms greeting time-out frees descriptors.
    while (!deadline.hasExpired()) {
        rc = client.open(QStringLiteral("127.0.0.1"), port, homeKey(), 2000);
        if (rc == 0)
            break;
        QThread::msleep(50);
    }
    EXPECT_EQ(rc, 0) << client.lastError().toStdString();
    // The service must still be running after having run out of descriptors.
    EXPECT_EQ(service.state(), QProcess::Running);
    service.terminate();
    service.waitForFinished(3000);
}

// The console's command deadline: one bounded setting with its one default.
TEST(DriverBounds, CommandTimeoutSettingIsBounded)
{
    const struct
    {
        const char* text;
        int expected;
    } cases[] = {
        {nullptr, 60000}, {"abc", 60000}, {"5", 200}, {"90000000", 3600000}, {"1500", 1500}};
    // Missing or non-numeric text gives the default 60000; 5 is raised to 200, 90000000 lowered to
    // 3600000, and 1500 is kept.
    for (const auto& c : cases) {
        // A new home per case, so each reads only its own INI.
        TempHome home;
        if (c.text)
            IniFile(home.file(QStringLiteral("ACSMAIN.INI")))
                .writeString(QStringLiteral("DComConnect"), QStringLiteral("CommandTimeout"),
                             QString::fromLatin1(c.text));
        EXPECT_EQ(AcsMain::CommandTimeout.get(), c.expected) << (c.text ? c.text : "missing");
    }
}

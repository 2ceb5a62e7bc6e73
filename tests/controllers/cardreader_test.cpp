/*
 * Tests the card reader code against a desk reader emulated on a pseudo-terminal, with ports
 * redirected through environment variables. ReaderEmulator owns the pty master and a thread that
 * parses framed requests and answers set-up and poll frames. PortOverride points a COM number at
 * the emulator's slave device, so FindReader, CheckReader, ReadCard and TUart open it as a serial
 * port. FakeProgress records what ReadCard reports and can cancel after a set number of steps.
 * Each pty test builds its emulator before the override naming its slave path, and clears any
 * progress hook it installed before returning.
 */
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <stdlib.h>
#include <thread>
#include <unistd.h>

#include "common/apphome.h"
#include "controllers/cardreader.h"
#include "controllers/cardreaderuart.h"
#include "controllers/progresssink.h"
#include "support/temphome.h"

namespace {
// A desk reader on the master side of a real pty: answers set-up and poll frames the way the
// reader does and presents a card after a number of polls. Runs on its own thread, since the
// console's reads block.
class ReaderEmulator
{
public:
    // Silent records every byte it reads but never answers, so the port looks like one with no
    // reader on it.
    enum class Mode { Reader, Silent };

    explicit ReaderEmulator(Mode mode = Mode::Reader) : m_mode(mode)
    {
        // Non-blocking, so reads and writes on the master return at once; run() waits with poll
        // and reply() retries.
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        // On failure there is no thread and the slave path stays empty; the destructor closes the
        // master only if it is a valid descriptor.
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        m_slave = QString::fromLocal8Bit(ptsname(m_master));
        // The thread starts last, after m_master and m_slave are set, since run() reads m_master.
        m_thread = std::thread([this] { run(); });
    }
    ~ReaderEmulator()
    {
        // m_stop is set before the join so the thread's loops end (poll waits at most 10 ms); the
        // master is closed only once the thread is gone.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_master >= 0)
            ::close(m_master);
    }

    const QString& slavePath() const { return m_slave; }

    // The card appears at the given poll (1 = the first), with these data bytes.
    void presentCard(int atPoll, const QByteArray& data)
    {
        std::lock_guard lock(m_mutex);
        // Counted against the emulator's total polls, not polls since this call: once polls has
        // passed atPoll, the card shows on the next poll.
        m_cardAtPoll = atPoll;
        m_cardData = data;
    }
    // Status byte put into every set-up reply; the reader thread loads it per reply, so a test can
    // change it between calls.
    std::atomic<int> setupStatus{0x00};
    std::atomic<int> setups{0};
    // Both counters grow for the emulator's whole life and are never reset.
    std::atomic<int> polls{0};
    // A copy of every byte the console has written to the port so far, in both modes.
    QByteArray received()
    {
        std::lock_guard lock(m_mutex);
        return m_raw;
    }

private:
    // XOR of every byte after the two header bytes, appended at the end. Example: F2 FF 03 01 00
    // 1A gives 03^01^00^1A = 18.
    static QByteArray withChecksum(QByteArray frame)
    {
        quint8 sum = 0;
        for (int i = 2; i < frame.size(); ++i)
            sum ^= quint8(frame[i]);
        return frame.append(char(sum));
    }

    void reply(const QByteArray& bytes)
    {
        qsizetype off = 0;
        // Retries when the pty is not ready, sleeping 1 ms after each failed write, and gives up
        // only when the emulator is stopping.
        while (off < bytes.size() && !m_stop) {
            const ssize_t n =
                ::write(m_master, bytes.constData() + off, size_t(bytes.size() - off));
            if (n > 0)
                off += n;
            else
                usleep(1000);
        }
    }

    void handle(const QByteArray& frame)
    {
        // A whole frame is at least four bytes (header, length, checksum), so index 3 always
        // exists: the first body byte, or the checksum when the length is zero. 01 counts as
        // set-up and 02 as a poll; any other frame gets no answer.
        if (frame[3] == char(0x01)) {
            ++setups;
            // The set-up reply carries the current setupStatus and a checksum over everything
            // after the header.
            reply(withChecksum(QByteArray("\xF2\xFF\x03\xF0", 4).append(char(setupStatus.load()))));
        } else if (frame[3] == char(0x02)) {
            const int n = ++polls;
            QByteArray data;
            bool present = false;
            {
                std::lock_guard lock(m_mutex);
                // Decided under the lock because presentCard may run on the test thread at the
                // same time.
                if (m_cardAtPoll > 0 && n >= m_cardAtPoll) {
                    data = m_cardData;
                    present = true;
                    // Cleared so the card is handed out once; later polls report no card again.
                    m_cardAtPoll = 0;
                }
            }
            // Poll replies are a five-byte header whose last byte is 00 for no card or 80 for a
            // card, followed by the card data.
            if (!present)
                reply(QByteArray("\xF2\xFF\x02\xF0\x00", 5));
            else
                reply(QByteArray("\xF2\xFF\x02\xF0\x80", 5) + data);
        }
    }

    void run()
    {
        QByteArray pending;
        while (!m_stop) {
            pollfd p{m_master, POLLIN, 0};
            // Waits at most 10 ms so m_stop is checked often; a hang-up shows as POLLHUP without
            // POLLIN.
            if (::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) {
                // poll returns at once while nobody holds the slave open, so the short sleep keeps
                // the loop from spinning.
                if (p.revents & POLLHUP)
                    usleep(2000); // nobody has the port open
                continue;
            }
            char buf[256];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                continue;
            {
                std::lock_guard lock(m_mutex);
                // Recorded before the mode check so received() also shows what a silent port was
                // sent.
                m_raw.append(buf, n);
            }
            if (m_mode == Mode::Silent)
                continue;
            // pending keeps a partial frame across reads, since one frame may arrive split over
            // several reads.
            pending.append(buf, n);
            // Frames: F2 FF, length, that many bytes, checksum. Anything else is skipped.
            while (pending.size() >= 3) {
                // Drops one byte at a time until a header lines up, so stray bytes before a frame
                // are skipped.
                if (quint8(pending[0]) != 0xF2 || quint8(pending[1]) != 0xFF) {
                    pending.remove(0, 1);
                    continue;
                }
                // Header, length byte, body and checksum: a length of 03 makes a 7-byte frame.
                const int total = 3 + quint8(pending[2]) + 1;
                if (pending.size() < total)
                    break;
                const QByteArray frame = pending.left(total);
                pending.remove(0, total);
                // A frame whose checksum does not match is dropped with no reply.
                if (withChecksum(frame.left(total - 1)) == frame)
                    handle(frame);
            }
        }
    }

    Mode m_mode;
    int m_master = -1;
    QString m_slave;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    QByteArray m_raw;
    int m_cardAtPoll = 0;
    QByteArray m_cardData;
};

// Points COMn at a device for the life of the object.
class PortOverride
{
public:
    // Sets ACS_SERIAL_PORT_<port> to the device; in the port-mapping test port 3 maps to it
    // instead of its default.
    PortOverride(int port, const QString& device)
        : m_name(QByteArray("ACS_SERIAL_PORT_") + QByteArray::number(port))
    {
        qputenv(m_name.constData(), device.toLocal8Bit());
    }
    // Unset on destruction so later tests see the default mapping again.
    ~PortOverride() { qunsetenv(m_name.constData()); }

private:
    QByteArray m_name;
};

// Progress sink recording the title, the maximum and how often each call came.
class FakeProgress : public IProgressSink
{
public:
    void start(const QString& t, int max) override
    {
        text = t;
        maximum = max;
        ++started;
    }
    bool step(int n) override
    {
        steps += n;
        // Cancels once the running total reaches cancelAtStep, and 0 never cancels; with 6, the
        // call that brings steps to 6 returns false.
        return cancelAtStep == 0 || steps < cancelAtStep;
    }
    void finish() override { ++finished; }

    QString text;
    int maximum = 0;
    int started = 0;
    int steps = 0;
    int finished = 0;
    int cancelAtStep = 0;
};

// Card data bytes for a family and number, as the reader sends them (lowest bit is noise).
QByteArray cardBytes(int fam, int no)
{
    // Number in the low 16 bits and family above, shifted up one with the noise bit set, then
    // written little-endian after two leading zero bytes. Example: family 12, number 345 gives
    // 0x001802B3, so the data is 00 00 B3 02 18 00.
    const quint32 code = ((quint32(fam) << 16 | quint32(no)) << 1) | 1;
    QByteArray d("\x00\x00", 2);
    for (int i = 0; i < 4; ++i)
        d.append(char((code >> (8 * i)) & 0xFF));
    return d;
}

// Fields a read must leave alone (Accs, ZoneNo), and on a failed read all four.
TCardRec presetCard()
{
    TCardRec c;
    c.CardFam = 99;
    c.CardNo = 9999;
    c.Accs = 1;
    c.ZoneNo = 5;
    return c;
}

// A path that cannot be opened, for a port with no device.
const QString kNoDevice = QStringLiteral("/nonexistent/ttyACS");
} // namespace

TEST(CardReaderFrames, ChecksumAndCardCodeDecoding)
{
    const quint8 setup[] = {0xF2, 0xFF, 0x03, 0x01, 0x00, 0x1A};
    const quint8 poll[] = {0xF2, 0xFF, 0x01, 0x02};
    // The sum starts after F2 FF: 03^01^00^1A = 0x18 for the set-up frame and 01^02 = 0x03 for the
    // poll.
    EXPECT_EQ(FrameChecksum(setup, 6), 0x18);
    EXPECT_EQ(FrameChecksum(poll, 4), 0x03);
    // With only the header there is nothing to fold, so the sum is zero.
    EXPECT_EQ(FrameChecksum(poll, 2), 0);

    struct Case
    {
        QByteArray data;
        int no;
        int fam;
    };
    const QList<Case> cases = {
        {QByteArray("\x11\x22\x02\x00\x00\x00", 6), 1, 0},
        {QByteArray("\x11\x22\x00\x00\x02\x00", 6), 0, 1},
        {QByteArray("\x00\x00\x01\x00\x00\x00", 6), 0, 0}, // lowest bit dropped
        {QByteArray("\x00\x00\xFF\xFF\xFF\xFF", 6), 65535, 255},
        {cardBytes(12, 345), 345, 12},
    };
    // Decoding reads the last four of the six bytes little-endian and drops the low bit; the
    // number is the low 16 bits and the family comes from above them. The leading 11 22 change
    // nothing, and all FF gives 65535 and 255.
    for (const Case& c : cases) {
        TCardRec card = presetCard();
        DecodeCardData(reinterpret_cast<const quint8*>(c.data.constData()), card);
        EXPECT_EQ(card.CardNo, c.no) << c.data.toHex().toStdString();
        EXPECT_EQ(card.CardFam, c.fam) << c.data.toHex().toStdString();
        // Fields other than number and family must come through untouched.
        EXPECT_EQ(card.Accs, 1);
        EXPECT_EQ(card.ZoneNo, 5);
    }
}

TEST(CardReaderPorts, PortNumberMapsToOneDevice)
{
    TempHome home;
    QFile ini(home.file("ACSMAIN.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[SerialPorts]\ncom2=/dev/ttyUSB0\n");
    ini.close();
    PortOverride env(3, "/dev/pts/77");
    // With no INI entry or variable, COMn maps to /dev/ttyS(n-1).
    EXPECT_EQ(TUart::deviceForPort(1), "/dev/ttyS0");
    // A comN entry under [SerialPorts] in ACSMAIN.INI replaces the default.
    EXPECT_EQ(TUart::deviceForPort(2), "/dev/ttyUSB0");
    EXPECT_EQ(TUart::deviceForPort(3), "/dev/pts/77");
    EXPECT_EQ(TUart::deviceForPort(4), "/dev/ttyS3");
    // Zero and negative ports have no device.
    EXPECT_EQ(TUart::deviceForPort(0), QString());
    EXPECT_EQ(TUart::deviceForPort(-2), QString());
}

TEST(CardReaderPty, FindReaderSearchesPortsOneToFour)
{
    TempHome home;
    ReaderEmulator silent(ReaderEmulator::Mode::Silent);
    ReaderEmulator readerA;
    ReaderEmulator readerB;
    PortOverride p1(1, kNoDevice), p2(2, silent.slavePath()), p3(3, readerA.slavePath()),
        p4(4, readerB.slavePath());

    // With 0, ports are tried from 1 upward and the search stops at the first reader: 1 cannot
    // open, 2 is silent, 3 answers, so port 4 never gets a set-up.
    EXPECT_EQ(FindReader(0), 3);
    EXPECT_EQ(readerB.setups.load(), 0);
    EXPECT_EQ(FindReader(4), 4);
    const int setupsOnA = readerA.setups.load();
    // A nonzero port is tried alone, so reader A's set-up count does not change.
    EXPECT_EQ(FindReader(2), 0); // no reader there; other ports are not tried
    EXPECT_EQ(FindReader(1), 0);
    EXPECT_EQ(readerA.setups.load(), setupsOnA);

    // Set-up replies: status 00 and 23 hex are a reader; any other status is not.
    for (const auto& [status, found] :
         QList<QPair<int, bool>>{{0x00, true}, {0x23, true}, {0x05, false}}) {
        // setupStatus is read per reply, so each CheckReader sees the new status.
        readerA.setupStatus = status;
        EXPECT_EQ(CheckReader(3), found) << status;
    }
}

TEST(CardReaderPty, ReadCardDecodesThePresentedCard)
{
    TempHome home;
    ReaderEmulator reader;
    PortOverride port(2, reader.slavePath());
    FakeProgress progress;
    SetCardReaderProgress([&] { return &progress; });

    // The first two polls report no card and the third brings it, so exactly three polls reach the
    // emulator.
    reader.presentCard(3, cardBytes(12, 345));
    TCardRec card = presetCard();
    EXPECT_EQ(ReadCard(true, 2, card), 0);
    EXPECT_EQ(card.CardFam, 12);
    EXPECT_EQ(card.CardNo, 345);
    EXPECT_EQ(card.Accs, 1); // left as it was
    EXPECT_EQ(card.ZoneNo, 5);
    EXPECT_EQ(reader.polls.load(), 3);
    EXPECT_EQ(progress.text, "Поднесите карту к считывателю...");
    // ReadCard reports progress against a maximum of 4000.
    EXPECT_EQ(progress.maximum, 4000);
    EXPECT_EQ(progress.finished, 1);

    // The frames went out unscrambled.
    const QByteArray line = reader.received();
    // The set-up frame with checksum 18 and the poll frame with checksum 03 appear byte for byte,
    // so no key was applied.
    EXPECT_TRUE(line.contains(QByteArray("\xF2\xFF\x03\x01\x00\x1A\x18", 7)));
    EXPECT_TRUE(line.contains(QByteArray("\xF2\xFF\x01\x02\x03", 5)));
    // Clears the hook so later tests never reach this test's stack object.
    SetCardReaderProgress(nullptr);
}

TEST(CardReaderPty, ShortCardDataIsAFailedRead)
{
    TempHome home;
    ReaderEmulator reader;
    PortOverride port(1, reader.slavePath());
    // Three data bytes, and none at all, both fall short of the six the decoder needs.
    for (const QByteArray& data : {QByteArray("\x11\x22\x02", 3), QByteArray()}) {
        // After the first pass polls is already past 1, so the second card shows on the next poll.
        reader.presentCard(1, data);
        TCardRec card = presetCard();
        // 15 marks a failed read, and the card keeps its preset number and family.
        EXPECT_EQ(ReadCard(false, 1, card), 15) << data.size();
        EXPECT_EQ(card.CardNo, 9999);
        EXPECT_EQ(card.CardFam, 99);
    }
}

TEST(CardReaderPty, NoReaderGives32AndLeavesCard)
{
    TempHome home;
    ReaderEmulator silent(ReaderEmulator::Mode::Silent);
    PortOverride p1(1, kNoDevice), p2(2, silent.slavePath());
    FakeProgress progress;
    SetCardReaderProgress([&] { return &progress; });
    // Port 1 cannot open, port 2 never answers the set-up and port 9 has no device; each gives 32.
    for (int port : {1, 2, 9}) {
        TCardRec card = presetCard();
        EXPECT_EQ(ReadCard(true, port, card), 32) << port;
        EXPECT_EQ(card.CardNo, 9999);
    }
    // Progress starts and finishes once per call even when no reader is found.
    EXPECT_EQ(progress.started, 3);
    EXPECT_EQ(progress.finished, 3);
    SetCardReaderProgress(nullptr);
}

TEST(CardReaderPty, NoCardWithin4001PollsGives32)
{
    TempHome home;
    ReaderEmulator reader;
    PortOverride port(4, reader.slavePath());
    TCardRec card = presetCard();
    EXPECT_EQ(ReadCard(false, 4, card), 32);
    // No card is ever presented, so ReadCard gives up with 32 after 4001 polls.
    EXPECT_EQ(reader.polls.load(), 4001);
    EXPECT_EQ(card.CardNo, 9999);
}

TEST(CardReaderPty, CancelDuringPollsGives33)
{
    TempHome home;
    ReaderEmulator reader;
    PortOverride port(1, reader.slavePath());
    FakeProgress progress;
    progress.cancelAtStep = 6; // one step after set-up, then one per poll
    SetCardReaderProgress([&] { return &progress; });
    TCardRec card = presetCard();
    EXPECT_EQ(ReadCard(true, 1, card), 33);
    // Cancelling gives 33 after four polls; the card is untouched and progress still finishes.
    EXPECT_EQ(reader.polls.load(), 4);
    EXPECT_EQ(card.CardNo, 9999);
    EXPECT_EQ(progress.finished, 1);
    SetCardReaderProgress(nullptr);
}

TEST(CardReaderPty, SendScramblesWithKeyAndRefusesOversizedFrames)
{
    TempHome home;
    ReaderEmulator line(ReaderEmulator::Mode::Silent);
    PortOverride port(3, line.slavePath());
    TUart uart(3, 9600);
    // The open must succeed on the pty slave that the override names.
    ASSERT_FALSE(uart.closed());
    EXPECT_EQ(uart.portName(), "COM3");
    // Let a key byte from the open, if the line carried one, arrive before we start counting.
    TUart::Delay(50);
    // Bytes received before this point are left out of the comparison.
    const int before = line.received().size();

    const quint8 frame[] = {0xF2, 0xFF, 0x01, 0x02, 0x03};
    // Key 0 sends the frame as given.
    uart.setKey(0);
    ASSERT_TRUE(uart.Send(frame, 5));
    // Key 5A is XORed into every byte, header included, matching how the expected bytes are built
    // below.
    uart.setKey(0x5A);
    ASSERT_TRUE(uart.Send(frame, 5));
    QByteArray big(1025, 'x');
    // A 1025-byte frame is refused and leaves error 14.
    EXPECT_FALSE(uart.Send(reinterpret_cast<const quint8*>(big.constData()), 1025));
    EXPECT_EQ(uart.lastError(), 14);

    QByteArray expected("\xF2\xFF\x01\x02\x03", 5);
    for (quint8 b : frame)
        expected.append(char(b ^ 0x5A));
    QByteArray got;
    // Waits up to about a second for all ten bytes to arrive.
    for (int i = 0; i < 100 && got.size() < expected.size(); ++i) {
        TUart::Delay(10);
        got = line.received().mid(before);
    }
    EXPECT_EQ(got.toHex(), expected.toHex());
}

TEST(CardReaderUart, DelayLetsTheMessageLoopRun)
{
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    // Delay processes events while it waits, so the zero-time timer posted before it fires.
    TUart::Delay(100);
    EXPECT_TRUE(fired);
}

TEST(CardReaderPty, WaitingForTheReaderLeavesTheMessageLoopRunning)
{
    TempHome home;
    ReaderEmulator line(ReaderEmulator::Mode::Silent);
    PortOverride port(2, line.slavePath());
    TUart uart(2, 9600);
    ASSERT_FALSE(uart.closed());
    // The silent reader makes the read wait its whole time-out; the wait is on the port's
    // thread, so a timer of this thread fires meanwhile.
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    // ReadRaw returns true after its time-out even though no byte came, and readCount stays 0.
    ASSERT_TRUE(uart.ReadRaw(5));
    EXPECT_TRUE(fired);
    EXPECT_EQ(uart.readCount(), 0u);
}

/*
 * Talks to a desk card reader over a TUart: a set-up frame and its reply, then a poll frame
 * repeated until the reader reports a card, then six bytes of card data decoded into CardNo and
 * CardFam. Every frame goes out with its last byte set by FrameChecksum and with the exchange key
 * set to 0. ReaderSession ties the port and the optional progress display to one call, and each
 * poll steps the progress by one, which is also where the operator's cancel is seen. CheckReader
 * and FindReader use the set-up exchange alone to find a reader.
 */
#include "controllers/cardreader.h"
#include "controllers/driverresult.h"
#include "controllers/engine.h"

#include <QCoreApplication>
#include <cstring>
#include <utility>

#include "controllers/cardreaderuart.h"
#include "controllers/progresssink.h"

namespace {
constexpr int kBaud = 9600;
constexpr int kProgressMax = 4000;
constexpr int kAttempts = 3;

constexpr quint8 kSetupFrame[] = {0xF2, 0xFF, 0x03, 0x01, 0x00, 0x1A, 0x00};
constexpr quint8 kPollFrame[] = {0xF2, 0xFF, 0x01, 0x02, 0x00};
constexpr int kSetupReplySize = 6;
constexpr int kPollReplySize = 5;
constexpr int kCardDataSize = 6;
constexpr quint8 kCardPresent = 0x80;

// Held in a function-local static so that SetCardReaderProgress can replace it at any time; an
// empty function means no progress is shown.
std::function<IProgressSink*()>& progressLookup()
{
    // The gateway's progress display unless told otherwise.
    static std::function<IProgressSink*()> lookup = [] { return CurrentProgressSink(); };
    return lookup;
}

// Copies the pattern and stores the checksum of bytes 2 through N-2 in the last byte; for example,
// a five-byte frame gets byte 2 XOR byte 3 in byte 4.
template <size_t N> void buildFrame(const quint8 (&pattern)[N], quint8 (&frame)[N])
{
    std::memcpy(frame, pattern, N);
    frame[N - 1] = FrameChecksum(frame, int(N) - 1);
}

// Runs pending events between serial calls so that a cancel from the progress display can arrive;
// without an application object it does nothing.
void letMessagesRun()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// The set-up frame, in up to three attempts; false when the last one could not be sent.
bool sendSetup(TUart& uart)
{
    quint8 frame[sizeof kSetupFrame];
    bool sent = false;
    // Before each attempt the frame is rebuilt, the port purged and 100 ms waited; the loop stops
    // at the first send that succeeds.
    for (int i = 0; i < kAttempts && !sent; ++i) {
        buildFrame(kSetupFrame, frame);
        uart.Purge();
        TUart::Delay(100);
        sent = uart.Send(frame, int(sizeof frame));
    }
    return sent;
}

// Up to three reads of the set-up reply; the error code of the last reply otherwise.
int readSetupReply(TUart& uart)
{
    int result = DriverResult::ReceiveFailed;
    // Only the reads are retried, not the frame; each failed read or bad reply overwrites result.
    // A status byte other than 0x00 and 0x23 gives ReaderFault plus that byte.
    for (int i = 0; i < kAttempts; ++i) {
        quint8 reply[kSetupReplySize] = {};
        int got = 0;
        if (!uart.Receive(reply, kSetupReplySize, got)) {
            result = uart.lastError();
            continue;
        }
        if (got != kSetupReplySize)
            result = DriverResult::BadFrameLength;
        else if (reply[0] != 0xF2 || reply[1] != 0xFF || reply[3] != 0xF0)
            result = DriverResult::BadAnswer;
        else if (reply[4] != 0x00 && reply[4] != 0x23)
            result = DriverResult::ReaderFault + reply[4];
        else
            return DriverResult::Ok;
    }
    return result;
}

// Ends the progress and frees the port on every way out.
class ReaderSession
{
public:
    ReaderSession(int port, IProgressSink* progress) : m_uart(port, kBaud), m_progress(progress) {}
    ~ReaderSession()
    {
        if (!m_uart.closed())
            m_uart.Close();
        if (m_progress)
            m_progress->finish();
    }
    TUart& uart() { return m_uart; }
    // True when the progress display refuses the step; without a display, a session is never
    // cancelled.
    bool cancelled() { return m_progress && !m_progress->step(1); }

private:
    TUart m_uart;
    IProgressSink* m_progress;
};
} // namespace

quint8 FrameChecksum(const quint8* frame, int count)
{
    quint8 sum = 0;
    for (int i = 2; i < count; ++i)
        sum ^= frame[i];
    return sum;
}

void DecodeCardData(const quint8* data, TCardRec& card)
{
    // Bytes 2 to 5 are read little-endian and shifted right by one. For example, 02 00 02 00 gives
    // 0x010001, so CardNo is 1 and CardFam is 1; bits above 23 are dropped.
    const quint32 code = (quint32(data[2]) | quint32(data[3]) << 8 | quint32(data[4]) << 16 |
                          quint32(data[5]) << 24) >>
                         1;
    card.CardNo = qint32(code & 0xFFFF);
    card.CardFam = quint8((code >> 16) & 0xFF);
}

void SetCardReaderProgress(std::function<IProgressSink*()> lookup)
{
    progressLookup() = std::move(lookup);
}

int ReadCard(bool showProgress, int port, TCardRec& card)
{
    IProgressSink* progress = showProgress && progressLookup() ? progressLookup()() : nullptr;
    if (progress)
        progress->start(QStringLiteral("Поднесите карту к считывателю..."), kProgressMax);
    ReaderSession session(port, progress);
    TUart& uart = session.uart();
    // A port that failed to open counts as no reader, whatever the open error was.
    if (uart.closed() && uart.lastError() != DriverResult::Ok)
        return DriverResult::NoCard;
    uart.setKey(0); // the reader takes its frames unscrambled

    const bool sent = sendSetup(uart);
    letMessagesRun();
    if (session.cancelled())
        return DriverResult::Cancelled;
    // A failed set-up is reported as no card, not as the port's own error.
    if (!sent || readSetupReply(uart) != DriverResult::Ok)
        return DriverResult::NoCard;

    quint8 poll[sizeof kPollFrame];
    // Up to 4001 polls, because the limit is checked after each one. A poll that could not be sent
    // is simply retried, while a failed receive ends the read at once.
    for (int polls = 1;; ++polls) {
        letMessagesRun();
        if (session.cancelled())
            return DriverResult::Cancelled;
        buildFrame(kPollFrame, poll);
        uart.Purge();
        if (uart.Send(poll, int(sizeof poll))) {
            quint8 reply[kPollReplySize] = {};
            int got = 0;
            if (!uart.Receive(reply, kPollReplySize, got))
                return DriverResult::NoCard;
            // A short reply is no answer: the bytes past it are not the reader's.
            if (got == kPollReplySize && reply[0] == 0xF2 && reply[1] == 0xFF &&
                (reply[2] == 0x02 || reply[3] == 0xF0) && reply[4] == kCardPresent)
                break;
        }
        if (polls > kProgressMax)
            return DriverResult::NoCard;
    }

    quint8 data[kCardDataSize] = {};
    int got = 0;
    if (!uart.Receive(data, kCardDataSize, got))
        return uart.lastError();
    // Fewer bytes than a card code is a failed read, never a pass with stale bytes.
    if (got < kCardDataSize)
        return DriverResult::ReceiveFailed;
    DecodeCardData(data, card);
    return DriverResult::Ok;
}

// No progress and no cancel; the session closes the port on return.
bool CheckReader(int port)
{
    ReaderSession session(port, nullptr);
    TUart& uart = session.uart();
    if (uart.closed() && uart.lastError() != DriverResult::Ok)
        return false;
    uart.setKey(0);
    const bool sent = sendSetup(uart);
    letMessagesRun();
    return sent && readSetupReply(uart) == DriverResult::Ok;
}

int FindReader(int port)
{
    if (port != 0)
        return CheckReader(port) ? port : 0;
    // Port 0 means search: only ports 1 to 4 are tried, each opened and closed in turn.
    for (int p = 1; p <= 4; ++p)
        if (CheckReader(p))
            return p;
    return 0;
}

/*
 * Gives a caller the d77_* driver calls over a blocking TCP link to a driver service, and throws
 * DriverLinkError whenever the link fails. open() connects and runs the Hello and Auth greeting,
 * which derives the link keys; from then on every frame is sealed in both directions. Each call
 * packs the caller's variables into the reused m_tx buffer, sends it under the next sequence
 * number and waits for the reply with exactly that kind and number. Posted deletes are not
 * answered at once: they are counted and their answers drained, in order, before any later answer.
 * Some cached results (a settled state, a list brought by a journal issue) answer calls without an
 * exchange. Every failure goes through fail(), which resets all link state before throwing.
 */
#include "controllers/driverclient.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <QVarLengthArray>
#include <algorithm>
#include <cerrno>
#include <limits>
#include <sys/socket.h>
#include <sys/types.h>

#include "controllers/driverkey.h"
#include "controllers/driverresult.h"

using namespace DriverWire;

DriverClient::DriverClient() = default;

namespace {
// How long closing waits for the answers of posted deletes.
constexpr int CloseDrainMs = 1000;
// Posted deletes at most before one is waited for.
constexpr int MaxUnanswered = 64;
// How often a wait for an answer looks whether it was aborted.
constexpr int AbortCheckMs = 50;
} // namespace

DriverClient::~DriverClient()
{
    close();
}

// Nothing is consumed, so this is safe between exchanges. A link that is not open, or a socket
// without a descriptor, counts as closed.
bool DriverClient::peerClosed() const
{
    if (!m_open || !m_socket)
        return true;
    const qintptr fd = m_socket->socketDescriptor();
    if (fd < 0)
        return true;
    char byte = 0;
    // A peek: an answer still due stays where the next exchange reads it.
    const ssize_t n = ::recv(int(fd), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0)
        return true; // the end of the stream: the service is gone
    // A positive n (bytes waiting) means the link is up. EAGAIN, EWOULDBLOCK and EINTR only mean
    // there is nothing to read now. Any other recv error counts as closed.
    return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

void DriverClient::close()
{
    // A posted delete is in the service's hands already; its answer is read so that closing
    // does not reset the connection under it.
    if (m_unanswered > 0 && m_open && m_socket) {
        try {
            // The drain is bounded by the smaller of the two limits: a 10000 ms timeout waits at
            // most 1000 ms, and a 300 ms timeout waits 300 ms. A failure inside has already reset
            // the link through fail(); it is caught so that close() itself never throws, which
            // also keeps the destructor from throwing.
            collectUnanswered(QDeadlineTimer(qMin(m_timeoutMs, CloseDrainMs)));
        } catch (const DriverLinkError& e) {
            qWarning("%s", qPrintable(QStringLiteral("Связь с драйвером: ответ, ожидавшийся при закрытии, потерян: ") + QString::fromUtf8(e.what())));
        }
    }
    reset();
}

// Drops the socket, keys, sequence numbers and every per-command cache, so the next open() starts
// unsealed at sequence 1. m_refused, m_cancelled, m_error and m_timeoutMs are kept, so a caller
// can still learn why open() failed.
void DriverClient::reset()
{
    m_open = false;
    if (m_socket) {
        m_socket->abort();
        m_socket.reset();
    }
    m_reader = FrameReader();
    m_reply = Reply();
    m_sealed = false;
    m_keys = LinkKeys();
    m_seq = 0;
    m_unanswered = 0;
    m_firstUnanswered = 0;
    m_settledCmd = 0;
    m_settledState = -1;
    m_deleteWithFetch = 0;
    m_deletedWithFetch = 0;
    m_listWithIssue = false;
    m_listedCmd = 0;
}

bool DriverClient::waitConnected(const std::atomic<bool>* cancel)
{
    // An event loop rather than waitForConnected: the name lookup and the connect stay
    // asynchronous, so a cancel or the deadline ends the wait at once.
    const QDeadlineTimer deadline(m_timeoutMs);
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(m_socket.get(), &QAbstractSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(m_socket.get(), &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    // The 50 ms tick is the only thing that notices a cancel or an expired deadline, since neither
    // of them emits a socket signal.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (cancel && cancel->load()) {
            m_cancelled = true;
            loop.quit();
        } else if (deadline.hasExpired()) {
            loop.quit();
        }
    });
    tick.start();
    // A socket already connected, or already failed back to UnconnectedState, would never emit a
    // signal to quit the loop, so the loop is skipped.
    if (m_socket->state() != QAbstractSocket::ConnectedState &&
        m_socket->state() != QAbstractSocket::UnconnectedState)
        loop.exec();
    return !m_cancelled && m_socket->state() == QAbstractSocket::ConnectedState;
}

// Storing the message before reset() lets lastError() explain the throw, because reset() leaves
// m_error alone.
void DriverClient::fail(const QString& why)
{
    m_error = why;
    reset();
    throw DriverLinkError(why.toStdString());
}

int DriverClient::open(const QString& host, quint16 port, const QByteArray& key, int timeoutMs,
                       const std::atomic<bool>* cancel)
{
    // A previous link is closed first, draining its posted deletes, so that no state from it
    // reaches the new greeting.
    close();
    m_refused = false;
    m_cancelled = false;
    m_error.clear();
    // A timeout is clamped to at least 100 ms, so 50 becomes 100.
    m_timeoutMs = qMax(100, timeoutMs);
    // Keys are random bytes, never passwords: a short one could be guessed from one greeting.
    if (key.size() < DriverKey::MinSize) {
        m_error = QStringLiteral("the shared key is missing or shorter than %1 bytes")
                      .arg(DriverKey::MinSize);
        return DriverResult::NoLink;
    }
    m_socket = std::make_unique<QTcpSocket>();
    // Unbuffered: a reply is read straight into the frame reader, not through a second buffer.
    m_socket->connectToHost(host, port, QIODevice::ReadWrite | QIODevice::Unbuffered);
    if (!waitConnected(cancel)) {
        m_refused = m_socket->error() == QAbstractSocket::ConnectionRefusedError;
        m_error = m_cancelled ? QStringLiteral("cancelled") : m_socket->errorString();
        close();
        return DriverResult::NoLink;
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_open = true;
    // Any exchange failure here, including the fail() below, has already reset the link and set
    // m_error, so it only needs turning into NoLink.
    try {
        Hello hello;
        hello.nonce = randomNonce();
        const Frame f = exchange(Kind::Hello, encodeHello(hello), Kind::HelloReply);
        HelloReply reply;
        if (!decodeHelloReply(f.payload, reply))
            fail(QStringLiteral("искаженное приветствие службы драйвера"));
        if (reply.version != ProtocolVersion) {
            m_error = QStringLiteral("protocol version %1, expected %2")
                          .arg(reply.version)
                          .arg(ProtocolVersion);
            close();
            return DriverResult::OldDriver;
        }
        // We prove the key first; the service answers with its own proof only then, so that
        // nobody learns anything about the key without already holding it.
        const LinkKeys keys = deriveLinkKeys(key, hello.nonce, reply.nonce);
        const Frame ok =
            exchange(Kind::Auth, clientProof(keys, hello.nonce, reply.nonce), Kind::AuthOk);
        if (!sameProof(ok.payload, serviceProof(keys, hello.nonce, reply.nonce))) {
            m_error = QStringLiteral("the driver service did not prove the shared key");
            close();
            return DriverResult::NoLink;
        }
        // The keys are stored before m_sealed is set, so the first sealed frame that sendTx builds
        // uses them. The reader switches layout in the same step, because every later answer
        // arrives sealed.
        m_keys = keys;
        m_sealed = true;
        m_reader.setLayout(Layout::Sealed);
    } catch (const DriverLinkError&) {
        return DriverResult::NoLink;
    }
    return 0;
}

// The payload is copied out because the FrameView points into m_reader's buffer, which the next
// read overwrites. The first HeaderSize bytes of m_tx are room that sendTx fills in.
Frame DriverClient::exchange(Kind kind, const QByteArray& payload, Kind expected)
{
    m_tx.resize(HeaderSize);
    m_tx.append(payload);
    const FrameView f = roundTrip(kind, expected);
    return Frame{f.kind, f.seq, QByteArray(f.payload, f.size)};
}

quint32 DriverClient::sendTx(Kind kind)
{
    if (!m_open || !m_socket)
        fail(QStringLiteral("нет связи со службой драйвера"));
    // Sequence numbers start at 1 after reset(), so the greeting's Hello is frame 1. The link
    // refuses to wrap back to 0 rather than reuse a number.
    if (m_seq == std::numeric_limits<quint32>::max())
        fail(QStringLiteral("исчерпаны номера кадров связи")); // a nonce must never repeat
    const quint32 seq = ++m_seq;
    if (m_sealed)
        sealFrameInPlace(m_tx, m_keys.toService, kind, seq);
    else
        finishFrameInPlace(m_tx, kind, seq);
    const QDeadlineTimer deadline(m_timeoutMs);
    if (m_socket->write(m_tx) != m_tx.size())
        fail(QStringLiteral("ошибка передачи: ") + m_socket->errorString());
    // One deadline bounds the whole flush: each wait gets only what is left of it, and an expired
    // deadline makes the next wait fail.
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(int(deadline.remainingTime())))
            fail(QStringLiteral("ошибка передачи: ") + m_socket->errorString());
    }
    return seq;
}

FrameView DriverClient::roundTrip(Kind kind, Kind expected)
{
    const quint32 seq = sendTx(kind);
    const QDeadlineTimer deadline(m_timeoutMs);
    // The deadline starts after sending. The posted deletes were sent earlier, so their answers
    // arrive first and are read within the same deadline before this request's own answer.
    collectUnanswered(deadline);
    return awaitFrame(seq, expected, deadline);
}

// The answers arrive in sequence order. For example, deletes posted as frames 5, 6 and 7 leave
// m_firstUnanswered at 5 and m_unanswered at 3, and the loop awaits 5, then 6, then 7. A nonzero
// result is only logged, since the poster asked not to know it.
void DriverClient::collectUnanswered(const QDeadlineTimer& deadline)
{
    while (m_unanswered > 0) {
        const FrameView f = awaitFrame(m_firstUnanswered, Kind::Reply, deadline);
        --m_unanswered;
        ++m_firstUnanswered;
        Reply r;
        if (!decodeReplyInto(f.payload, f.size, r) || r.method != quint16(Method::DelCommand))
            fail(QStringLiteral("искаженный ответ службы драйвера"));
        if (r.result != 0)
            qWarning("driver link: deleting command %d gave %d", r.args.value(0).i, r.result);
    }
}

FrameView DriverClient::awaitFrame(quint32 seq, Kind expected, const QDeadlineTimer& deadline)
{
    for (;;) {
        if (auto f = m_reader.nextView()) {
            if (m_sealed && !openFrameInPlace(m_keys.toClient, *f))
                fail(QStringLiteral("ответ не прошел проверку подлинности"));
            if (f->kind == Kind::Error)
                fail(QStringLiteral("ошибка службы драйвера: ") + QString::fromUtf8(f->payload, f->size));
            // Any frame other than exactly the awaited kind and number ends the link, because a
            // mismatch means the answers no longer line up with the requests.
            if (f->kind != expected || f->seq != seq)
                fail(QStringLiteral("неожиданный ответ службы драйвера"));
            return *f;
        }
        if (m_reader.garbled())
            fail(QStringLiteral("искаженный ответ службы драйвера: ") + m_reader.error());
        if (deadline.hasExpired())
            fail(QStringLiteral("нет ответа службы драйвера в срок"));
        if (m_abort)
            fail(QStringLiteral("прервано"));
        if (m_socket->bytesAvailable() == 0) {
            // In slices, so that an abort ends the wait soon.
            const int slice =
                int(qBound<qint64>(1, deadline.remainingTime(), qint64(AbortCheckMs)));
            if (!m_socket->waitForReadyRead(slice)) {
                // A slice that ran out while still connected only loops back to check the abort
                // flag and the deadline again.
                if (m_socket->error() == QAbstractSocket::SocketTimeoutError &&
                    m_socket->state() == QAbstractSocket::ConnectedState)
                    continue;
                fail(QStringLiteral("связь потеряна: ") + m_socket->errorString());
            }
        }
        if (m_reader.readFrom(*m_socket) == 0) {
            // Readable with nothing to read: the service closed the link. An unbuffered socket
            // notices that only when it reads; without this the wait spins to its deadline.
            char probe = 0;
            const qint64 got = m_socket->read(&probe, 1);
            if (got < 0 || m_socket->state() != QAbstractSocket::ConnectedState)
                fail(QStringLiteral("связь потеряна: ") + m_socket->errorString());
            if (got == 1)
                m_reader.feed(QByteArray(1, probe));
        }
    }
}

int DriverClient::call(Method method, QList<Value>& args)
{
    const int cmd = args.isEmpty() ? 0 : args[0].i;
    // The armed delete-with-fetch applies only to a list-fetching method whose nonzero command
    // matches it. It is disarmed here, and the command's settled state is dropped, because the
    // service deletes the command after this fetch.
    const bool thenDelete = fetchesList(quint16(method)) && cmd != 0 && cmd == m_deleteWithFetch;
    if (thenDelete) {
        m_deleteWithFetch = 0;
        if (cmd == m_settledCmd)
            m_settledCmd = 0;
    }
    const bool withList = m_listWithIssue && method == Method::GetRegJornal;
    // The list request is one-shot: it is cleared whatever method comes next, even one it does not
    // apply to.
    m_listWithIssue = false;
    m_tx.resize(HeaderSize);
    appendCall(m_tx, quint16(method), args, thenDelete || withList);
    const FrameView f = roundTrip(Kind::Call, Kind::Reply);
    // The reply is decoded into the caller's arrays; an array comes back no longer than it
    // was sent.
    m_reply.args.swap(args);
    const bool ok = [&] {
        QVarLengthArray<qsizetype, 8> sizes;
        for (const Value& v : m_reply.args)
            sizes.append(v.type == Value::Bytes  ? v.bytes.size()
                         : v.type == Value::Ints ? v.ints.size()
                                                 : -1);
        // The reply must name the same method and must echo whether the list was asked for.
        if (!decodeReplyInto(f.payload, f.size, m_reply) || m_reply.method != quint16(method) ||
            m_reply.thenDelete != withList)
            return false;
        // A list comes only with a command that finished, and names it.
        if (m_reply.listed &&
            (m_reply.result != 0 || m_reply.state != 0 || m_reply.list[0].i != m_reply.args[0].i))
            return false;
        for (int i = 0; i < sizes.size(); ++i) {
            const Value& v = m_reply.args[i];
            if ((v.type == Value::Bytes && v.bytes.size() != sizes[i]) ||
                (v.type == Value::Ints && v.ints.size() != sizes[i]))
                return false;
        }
        return true;
    }();
    // The swap back happens before the check, so the caller's args always get their arrays back,
    // even when the reply is then rejected.
    m_reply.args.swap(args);
    if (!ok)
        fail(QStringLiteral("искаженный ответ службы драйвера"));
    if (thenDelete)
        m_deletedWithFetch = cmd;
    if (m_reply.listed) {
        // The swap keeps both lists' storage alive, so the next list is decoded into the old one's
        // arrays.
        m_listed.swap(m_reply.list); // the arrays take turns: each is decoded into in place
        m_listedResult = m_reply.listResult;
        m_listedCmd = args[0].i;
        m_deletedWithFetch = m_listedCmd; // the service deleted it after the fetch
    }
    // commandArgument gives the index of the method's command argument, or a negative value when
    // it has none. Only a successful call records that command's state; settledState() then
    // accepts it only if the state is not negative.
    if (const int at = commandArgument(quint16(method)); at >= 0 && m_reply.result == 0) {
        m_settledCmd = args[at].i;
        m_settledState = m_reply.state;
    }
    return m_reply.result;
}

std::optional<int> DriverClient::settledState(int cmd) const
{
    // Only the one command recorded last is known. Any other command, command 0, or a negative
    // state gives nullopt, which makes the caller ask the service.
    if (cmd != 0 && cmd == m_settledCmd && m_settledState >= 0)
        return m_settledState;
    return std::nullopt;
}

void DriverClient::deleteWithFetch(int cmd)
{
    m_deleteWithFetch = cmd;
}

bool DriverClient::takeDeletedWithFetch(int cmd)
{
    int expected = cmd;
    // The compare-exchange clears the value only when it matches. If 7 is stored, take(7) returns
    // true and stores 0, a second take(7) returns false, and take(8) returns false and leaves 7 in
    // place.
    return cmd != 0 && m_deletedWithFetch.compare_exchange_strong(expected, 0);
}

void DriverClient::postDelCommand(int cmd)
{
    forgetCommand(cmd);
    // After 64 posted deletes, all their answers are read before another is posted.
    if (m_unanswered >= MaxUnanswered)
        collectUnanswered(QDeadlineTimer(m_timeoutMs));
    m_tx.resize(HeaderSize);
    appendCall(m_tx, quint16(Method::DelCommand), {Value::ofInt(cmd)});
    const quint32 seq = sendTx(Kind::Call);
    // Posted deletes since the last drain have consecutive sequence numbers, because every other
    // exchange drains them right after sending. So only the first one's number needs keeping.
    if (m_unanswered++ == 0)
        m_firstUnanswered = seq;
}

int DriverClient::control(const QStringList& args, QString& text)
{
    const Frame f = exchange(Kind::Control, encodeStrings(args), Kind::ControlReply);
    qint32 result = 0;
    if (!decodeControlReply(f.payload, result, text))
        fail(QStringLiteral("искаженный ответ на команду управления"));
    return result;
}

// If the link fails, S::restore gets the args that call() handed back and writes them to the
// caller's variables before the exception travels on. On success, S::unpack writes the reply's
// values into them.
template <Method M, typename... A> int DriverClient::invoke(A&... a)
{
    using S = Signature<M>;
    QList<Value> args = S::pack(a...);
    int r = 0;
    try {
        r = call(M, args);
    } catch (const DriverLinkError&) {
        S::restore(args, a...);
        throw;
    }
    S::unpack(args, a...);
    return r;
}

void DriverClient::forgetCommand(int cmd)
{
    // Clearing m_listedCmd makes a pending list unreachable, and clearing m_settledCmd stops a
    // cached state from outliving the command.
    if (cmd == m_listedCmd)
        m_listedCmd = 0;
    if (cmd == m_settledCmd)
        m_settledCmd = 0;
    if (cmd == m_deleteWithFetch)
        m_deleteWithFetch = 0;
}

bool DriverClient::takeListed(int cmd, QVector<qint32>& events, int& count, int& result)
{
    if (cmd == 0 || cmd != m_listedCmd)
        return false;
    // The issue's answer brought the list: handed out as a fetch would have.
    forgetCommand(cmd);
    QVector<qint32>& got = m_listed[1].ints;
    // Equal sizes swap arrays without a copy; the caller's old array becomes the spare storage.
    // Otherwise the overlap is copied and the rest zeroed. With 10 slots and 6 events, 6 are
    // copied and 4 zeroed; with 4 slots and 6 events, only 4 are copied.
    if (events.size() == got.size()) {
        events.swap(got);
    } else {
        const qsizetype n = qMin(events.size(), got.size());
        std::copy_n(got.constBegin(), n, events.begin());
        std::fill(events.begin() + n, events.end(), 0);
    }
    count = m_listed[2].i;
    result = m_listedResult;
    return true;
}

int DriverClient::d77_SetPortNumber(int& port)
{
    return invoke<Method::SetPortNumber>(port);
}

int DriverClient::d77_CloseComPort()
{
    return invoke<Method::CloseComPort>();
}

int DriverClient::d77_Autoconfig(int& cmd)
{
    return invoke<Method::Autoconfig>(cmd);
}

int DriverClient::d77_GetCommandState(int& cmd)
{
    const std::optional<int> s = settledState(cmd);
    // A command whose issue answer already carried its final state is answered without an
    // exchange.
    return s ? *s : invoke<Method::GetCommandState>(cmd);
}

int DriverClient::d77_DelCommand(int& cmd)
{
    // The caches are cleared before the exchange, so they are gone even if the delete then fails.
    forgetCommand(cmd);
    return invoke<Method::DelCommand>(cmd);
}

int DriverClient::d77_GetDriverList(int& cmd, QByteArray& list, int& count)
{
    return invoke<Method::GetDriverList>(cmd, list, count);
}

int DriverClient::d77_sendDriverParam(int& device, quint8& openTime, quint8& unblockTime,
                                      quint8& signalFlags, quint8& directionFlags,
                                      quint8& zoneControl, quint8& reserved, int& cmd)
{
    return invoke<Method::SendDriverParam>(device, openTime, unblockTime, signalFlags,
                                           directionFlags, zoneControl, reserved, cmd);
}

int DriverClient::d77_SetMode(int& device, quint8& mode, int& cmd)
{
    return invoke<Method::SetMode>(device, mode, cmd);
}

int DriverClient::d77_RiaseAlarm(int& device, int& cmd)
{
    return invoke<Method::RiaseAlarm>(device, cmd);
}

int DriverClient::d77_DropAlarm(int& device, int& cmd)
{
    return invoke<Method::DropAlarm>(device, cmd);
}

int DriverClient::d77_SendCardList(int& device, QByteArray& cards, int count, int& cmd)
{
    return invoke<Method::SendCardList>(device, cards, count, cmd);
}

int DriverClient::d77_ClearCardList(int& device, int& cmd)
{
    return invoke<Method::ClearCardList>(device, cmd);
}

int DriverClient::d77_ChangeCardMode(int& device, quint8& cardFamily, int& cardNumber,
                                     quint8& accessByte, int& cmd)
{
    return invoke<Method::ChangeCardMode>(device, cardFamily, cardNumber, accessByte, cmd);
}

int DriverClient::d77_GetDriveState(int& device, quint8& state, quint8& mode)
{
    return invoke<Method::GetDriveState>(device, state, mode);
}

int DriverClient::d77_GetRegJornal(int& cmd, int& device)
{
    return invoke<Method::GetRegJornal>(cmd, device);
}

int DriverClient::d77_GetEventList(int& cmd, QVector<qint32>& events, int& count)
{
    int listed = 0;
    // When a journal issue's answer already brought this command's list, that list's result is
    // returned and no exchange happens.
    return takeListed(cmd, events, count, listed)
               ? listed
               : invoke<Method::GetEventList>(cmd, events, count);
}

int DriverClient::d77_SetTime()
{
    return invoke<Method::SetTime>();
}

int DriverClient::d77_AllowCard(int& device, int& cardNumber, int& cardFamily, int& direction,
                                int& spare)
{
    return invoke<Method::AllowCard>(device, cardNumber, cardFamily, direction, spare);
}

int DriverClient::d77_SendZoneList(int& device, QByteArray& intervals, int size, int& spare)
{
    return invoke<Method::SendZoneList>(device, intervals, size, spare);
}

int DriverClient::d77_SendHoley(int& device, QByteArray& bitmap, int size, int& spare)
{
    return invoke<Method::SendHoley>(device, bitmap, size, spare);
}

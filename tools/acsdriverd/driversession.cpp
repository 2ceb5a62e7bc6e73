#include "driversession.h"

#include "driverservice.h"

#include "controllers/driverresult.h"
#include "simulator/simcontrol.h"

#include <QtEndian>
#include <algorithm>

using namespace DriverWire;

namespace {
// Reading stops while this much output waits for a client that does not read its replies.
constexpr qint64 MaxQueuedOutput = 4 * 1024 * 1024;
constexpr qint64 ReadChunk = 64 * 1024;
constexpr qint64 MaxGreetingBytes = 16 * 1024;
} // namespace

DriverSession::DriverSession(QTcpSocket* socket, DriverService* service)
    : QObject(service), m_socket(socket), m_service(service)
{
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    socket->setReadBufferSize(ReadChunk);
    connect(socket, &QTcpSocket::readyRead, this, &DriverSession::onReadyRead);
    connect(socket, &QTcpSocket::bytesWritten, this, &DriverSession::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &DriverSession::drop);
}

void DriverSession::drop()
{
    if (!m_socket)
        return;
    QTcpSocket* s = m_socket;
    m_socket = nullptr;
    s->disconnect(this);
    s->abort();
    Q_EMIT gone();
    deleteLater();
}

void DriverSession::send(Kind kind, quint32 seq, const QByteArray& payload)
{
    if (!m_socket)
        return;
    m_tx.resize(HeaderSize);
    m_tx.append(payload);
    if (!txFits()) {
        // A frame the client would take for a broken link: it gets a refusal instead.
        m_tx.resize(HeaderSize);
        if (kind == Kind::ControlReply)
            m_tx.append(encodeControlReply(DriverResult::BadFrameLength,
                                           QStringLiteral("ответ длиннее кадра связи")));
        else
            m_tx.append(QByteArrayLiteral("answer too long"));
    }
    sendTx(kind, seq);
}

bool DriverSession::txFits() const
{
    const qsizetype payload = m_tx.size() - HeaderSize;
    return payload + (m_stage == Stage::Ready ? SealSize : 0) <= MaxPayload;
}

void DriverSession::answerTooLong(Call& call, qint32 result)
{
    const int at = commandArgument(call.method);
    if (at >= 0 && result == DriverResult::Ok) {
        Call del;
        del.method = quint16(Method::DelCommand);
        del.args = {Value::ofInt(call.args[at].i)};
        qint32 ignored = DriverResult::Running;
        m_service->dispatch(this, del, ignored);
    }
    // The arrays keep their sizes, which the client checks, and travel as zeros: a few bytes.
    for (Value& v : call.args) {
        v.bytes.fill('\0');
        std::fill(v.ints.begin(), v.ints.end(), 0);
    }
    m_tx.resize(HeaderSize);
    if (call.thenDelete && call.method == quint16(Method::GetRegJornal))
        appendJournalReply(m_tx, DriverResult::BadFrameLength, call.args, DriverResult::Running,
                           nullptr, 0);
    else
        appendReply(m_tx, call.method, DriverResult::BadFrameLength, call.args,
                    DriverResult::Running);
}

void DriverSession::sendTx(Kind kind, quint32 seq)
{
    if (m_stage == Stage::Ready)
        sealFrameInPlace(m_tx, m_keys.toClient, kind, seq);
    else
        finishFrameInPlace(m_tx, kind, seq);
    m_socket->write(m_tx);
}

void DriverSession::refuse(quint32 seq, const QString& why)
{
    send(Kind::Error, seq, why.toUtf8());
    if (m_socket)
        m_socket->flush();
    drop();
}

void DriverSession::onReadyRead()
{
    if (!m_socket || m_socket->bytesToWrite() > MaxQueuedOutput)
        return;
    // Frames already received go first; more is read only once they are done, so the reader
    // holds one chunk and at most one unfinished frame.
    if (!m_backlog) {
        const qint64 got = m_reader.readFrom(*m_socket);
        if (m_stage != Stage::Ready && (m_greetingBytes += got) > MaxGreetingBytes)
            return drop(); // the greeting is a few small frames
    }
    m_backlog = false;
    while (m_socket) {
        if (m_socket->bytesToWrite() > MaxQueuedOutput) {
            m_backlog = true; // resumed by bytesWritten
            return;
        }
        auto f = m_reader.nextView();
        if (!f)
            break;
        handle(*f);
    }
    if (m_socket && m_reader.garbled())
        drop(); // nothing sensible can follow a broken frame
}

void DriverSession::handle(FrameView f)
{
    // The greeting's frames are small: they are read as copies.
    const QByteArray payload =
        m_stage == Stage::Ready ? QByteArray() : QByteArray(f.payload, f.size);
    // Every frame follows the one before it: nothing replayed, dropped or moved goes through.
    if (m_stage != Stage::Greeting && f.seq != m_lastSeq + 1)
        return drop();
    m_lastSeq = f.seq;
    switch (m_stage) {
    case Stage::Greeting: {
        Hello hello;
        if (f.kind != Kind::Hello || !decodeHello(payload, hello))
            return refuse(f.seq, QStringLiteral("greeting expected"));
        if (m_service->key().isEmpty())
            return refuse(f.seq, QStringLiteral("the service has no key"));
        m_clientNonce = hello.nonce;
        m_serverNonce = randomNonce();
        // Only our nonce: the client proves the key before we say anything that depends on it.
        HelloReply reply;
        reply.version = m_service->protocolVersion();
        reply.nonce = m_serverNonce;
        send(Kind::HelloReply, f.seq, encodeHelloReply(reply));
        if (hello.version != m_service->protocolVersion()) {
            if (m_socket)
                m_socket->flush();
            drop();
            return;
        }
        m_keys = deriveLinkKeys(m_service->key(), m_clientNonce, m_serverNonce);
        m_stage = Stage::Proof;
        return;
    }
    case Stage::Proof: {
        if (f.kind != Kind::Auth)
            return refuse(f.seq, QStringLiteral("proof expected"));
        if (!sameProof(payload, clientProof(m_keys, m_clientNonce, m_serverNonce))) {
            m_service->failedProof(m_socket->peerAddress());
            return refuse(f.seq, QStringLiteral("wrong key"));
        }
        send(Kind::AuthOk, f.seq, serviceProof(m_keys, m_clientNonce, m_serverNonce));
        m_stage = Stage::Ready;
        m_reader.setLayout(Layout::Sealed);
        return;
    }
    case Stage::Ready:
        // A frame that fails its tag was forged or altered: end the link without a word.
        if (!openFrameInPlace(m_keys.toService, f))
            return drop();
        break;
    }
    if (f.kind == Kind::Call) {
        // Decoded into the last call's arrays, run on them and encoded from them: a journal
        // is copied only into the reply.
        const quint16 method =
            f.size >= 2 ? qFromLittleEndian<quint16>(f.payload) & ~ThenDeleteFlag : 0;
        Call& call = m_calls[method < m_calls.size() ? method : 0];
        if (!decodeCallInto(f.payload, f.size, call))
            return refuse(f.seq, QStringLiteral("malformed call"));
        qint32 state = DriverResult::Running;
        const qint32 result = m_service->dispatch(this, call, state);
        if (!m_socket)
            return;
        m_tx.resize(HeaderSize);
        if (call.thenDelete && call.method == quint16(Method::GetRegJornal)) {
            // Asked for the list at once: a command that finished at the issue is fetched
            // and deleted in this same exchange.
            const bool listed = result == DriverResult::Ok && state == DriverResult::Ok;
            if (listed)
                m_service->fetchJournal(this, call.args[0].i, m_journal);
            if (!m_socket)
                return;
            appendJournalReply(m_tx, result, call.args, state, listed ? &m_journal.args : nullptr,
                               m_journal.result);
        } else {
            appendReply(m_tx, call.method, result, call.args, state);
        }
        // A call within a frame may have an answer beyond one (an array sent back with the
        // result): refused, and the link goes on.
        if (!txFits())
            answerTooLong(call, result);
        sendTx(Kind::Reply, f.seq);
    } else if (f.kind == Kind::Control) {
        QStringList args;
        if (!decodeStrings(QByteArray::fromRawData(f.payload, f.size), args))
            return refuse(f.seq, QStringLiteral("malformed control request"));
        QString text;
        int rc = DriverResult::Ok;
        // Looking is open to every authenticated client; changing the simulated hardware
        // needs the service started for it.
        if (!m_service->allowControl() && !SimControl::isReadOnly(args.value(0))) {
            rc = DriverResult::BadCommand;
            text = QStringLiteral("control is not allowed: start the service with --allow-control");
        } else if (args.value(0).compare(QLatin1String("drop"), Qt::CaseInsensitive) == 0 &&
                   args.size() == 1) {
            m_service->dropOthers(this);
            text = QStringLiteral("dropped");
        } else {
            rc = m_service->model().control(args, text);
        }
        send(Kind::ControlReply, f.seq, encodeControlReply(rc, text));
    } else {
        refuse(f.seq, QStringLiteral("unexpected frame"));
    }
}

#include "driverservice.h"

#include <QCoreApplication>

#include "driversession.h"
#include "simulator/driverdispatch.h"

namespace {
// When the process runs out of descriptors, accepting again at once only spins.
constexpr int AcceptPauseMs = 250;
} // namespace

DriverService::DriverService(std::shared_ptr<SimDriver> model, QByteArray key, QObject* parent)
    : QObject(parent), m_model(std::move(model)), m_key(std::move(key)),
      m_version(DriverWire::ProtocolVersion)
{
    connect(&m_server, &QTcpServer::newConnection, this, &DriverService::onNewConnection);
    connect(&m_server, &QTcpServer::acceptError, this, &DriverService::onAcceptError);
    connect(&m_sweep, &QTimer::timeout, this, &DriverService::sweep);
    setLimits(m_limits);
}

void DriverService::setLimits(const ServiceLimits& limits)
{
    m_limits = limits;
    m_limits.maxConnections = qMax(1, m_limits.maxConnections);
    m_limits.maxPerAddress = qBound(1, m_limits.maxPerAddress, m_limits.maxConnections);
    m_limits.greetingTimeoutMs = qMax(1, m_limits.greetingTimeoutMs);
    m_limits.idleTimeoutMs = qMax(1, m_limits.idleTimeoutMs);
    // Each connection's share: one client filling the table loses only its own commands.
    m_model->setOwnerShare(qMax(1, SimDriver::MaxLiveCommands / m_limits.maxConnections));
    m_model->setFinishedLifetime(m_limits.finishedCommandMs);
    const int shortest = qMin(m_limits.greetingTimeoutMs, m_limits.idleTimeoutMs);
    m_sweep.start(qBound(20, shortest / 4, 1000));
}

bool DriverService::listen(const QHostAddress& address, quint16 port)
{
    if (!m_server.listen(address, port))
        return false;
    if (m_exitWhenIdle) {
        // Started on demand and never reached: do not linger.
        QTimer::singleShot(30000, this, [this] {
            if (m_clients.isEmpty())
                QCoreApplication::quit();
        });
    }
    return true;
}

void DriverService::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        const QHostAddress from = socket->peerAddress();
        int sameAddress = 0;
        for (const Client& c : std::as_const(m_clients))
            sameAddress += c.address.isEqual(from);
        if (m_clients.size() >= m_limits.maxConnections || sameAddress >= m_limits.maxPerAddress) {
            // Over the cap: the descriptor goes back at once.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        Client c;
        c.address = from;
        c.owner = m_nextOwner++;
        c.since.start();
        c.lastRead.start();
        auto* session = new DriverSession(socket, this);
        m_clients.insert(session, c);
        connect(socket, &QTcpSocket::readyRead, session, [this, session] {
            auto it = m_clients.find(session);
            if (it != m_clients.end())
                it->lastRead.start();
        });
        connect(session, &DriverSession::gone, this, [this, session] { onSessionGone(session); });
    }
}

void DriverService::onAcceptError(QAbstractSocket::SocketError error)
{
    // Out of descriptors (or a like failure): the server has paused; resume a little later.
    qWarning("acsdriverd: accepting a connection failed (%d); pausing", int(error));
    m_server.pauseAccepting();
    QTimer::singleShot(AcceptPauseMs, this, [this] { m_server.resumeAccepting(); });
}

void DriverService::sweep()
{
    QList<DriverSession*> late;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        if (!it.key()->ready()) {
            if (it->since.hasExpired(m_limits.greetingTimeoutMs))
                late.append(it.key());
        } else if (it->lastRead.hasExpired(m_limits.idleTimeoutMs)) {
            late.append(it.key());
        }
    }
    for (DriverSession* s : late)
        s->drop();
}

void DriverService::onSessionGone(DriverSession* session)
{
    const auto it = m_clients.find(session);
    if (it == m_clients.end())
        return;
    // A connection's commands go with it.
    m_model->dropOwner(it->owner);
    m_clients.erase(it);
    if (m_exitWhenIdle && m_clients.isEmpty())
        QCoreApplication::quit();
}

qint32 DriverService::dispatch(DriverSession* session, DriverWire::Call& call, qint32& state)
{
    SimDriver::OwnerScope scope(m_clients.value(session).owner);
    return DriverDispatch::dispatchInPlace(*m_model, call.method, call.args, &state,
                                           call.thenDelete);
}

void DriverService::fetchJournal(DriverSession* session, int cmd,
                                 DriverDispatch::JournalFetch& fetch)
{
    SimDriver::OwnerScope scope(m_clients.value(session).owner);
    DriverDispatch::fetchJournal(*m_model, cmd, fetch);
}

void DriverService::dropOthers(DriverSession* keep)
{
    for (DriverSession* s : findChildren<DriverSession*>())
        if (s != keep)
            s->drop();
}

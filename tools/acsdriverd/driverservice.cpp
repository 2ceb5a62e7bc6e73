#include "driverservice.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

#include "driversession.h"
#include "simulator/driverdispatch.h"

namespace {
// When the process runs out of descriptors, accepting again at once only spins.
constexpr int AcceptPauseMs = 250;
// Addresses whose wrong keys are remembered; beyond, new ones share one line.
constexpr int MaxFailureAddresses = 1024;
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
    // The last slot at least is never given to a connection that has not proved the key.
    m_limits.maxGreeting = qBound(1, m_limits.maxGreeting, qMax(1, m_limits.maxConnections - 1));
    m_limits.maxGreetingPerAddress =
        qBound(1, m_limits.maxGreetingPerAddress, m_limits.maxGreeting);
    m_limits.failedProofLogMs = qMax(0, m_limits.failedProofLogMs);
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

bool DriverService::closeGreeting(const QHostAddress* of)
{
    QHostAddress crowded;
    if (!of) {
        // The address that holds the most: a crowd from one place pushes out its own first.
        QHash<QHostAddress, int> greeting;
        int most = 0;
        for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
            if (it.key()->ready())
                continue;
            const int n = ++greeting[it->address];
            if (n > most) {
                most = n;
                crowded = it->address;
            }
        }
        if (most == 0)
            return false;
        of = &crowded;
    }
    DriverSession* victim = nullptr;
    const Client* worst = nullptr;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        if (it.key()->ready() || !it->address.isEqual(*of))
            continue;
        // A client that greeted at once is well on its way: the silent ones go first.
        const bool begun = it.key()->greeted();
        const bool worse = !worst || (!begun && victim->greeted()) ||
                           (begun == victim->greeted() &&
                            it->since.msecsSinceReference() < worst->since.msecsSinceReference());
        if (worse) {
            victim = it.key();
            worst = &it.value();
        }
    }
    if (!victim)
        return false;
    victim->drop(); // gone at once: its entry leaves m_clients here
    return true;
}

bool DriverService::makeRoom(const QHostAddress& from)
{
    for (;;) {
        int greeting = 0, here = 0, greetingHere = 0;
        for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
            const bool pending = !it.key()->ready();
            const bool same = it->address.isEqual(from);
            greeting += pending;
            here += same;
            greetingHere += same && pending;
        }
        if (here - greetingHere >= m_limits.maxPerAddress)
            return false; // the address holds all it may with clients that proved the key
        if (greetingHere >= m_limits.maxGreetingPerAddress || here >= m_limits.maxPerAddress) {
            if (!closeGreeting(&from))
                return false;
            continue;
        }
        if (greeting >= m_limits.maxGreeting || m_clients.size() >= m_limits.maxConnections) {
            if (!closeGreeting(nullptr))
                return false;
            continue;
        }
        return true;
    }
}

void DriverService::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        const QHostAddress from = socket->peerAddress();
        if (!makeRoom(from)) {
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
        // A greeting that came with the connection is taken now, before more connections are
        // let in: the client leaves the silent crowd before the crowd can push it out.
        socket->waitForReadyRead(0);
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
    // Failures held back are written once their period is over, so that every one is told.
    for (auto f = m_failures.begin(); f != m_failures.end(); ++f)
        if (f->unlogged > 0 && f->logged.hasExpired(m_limits.failedProofLogMs))
            logFailures(f.key(), *f);
}

void DriverService::onSessionGone(DriverSession* session)
{
    const auto it = m_clients.find(session);
    if (it == m_clients.end())
        return;
    // A connection's commands go with it.
    m_model->dropOwner(it->owner);
    m_clients.erase(it);
    // Looked at once the present event is done: a connection closed to make room for a new
    // one leaves the service idle only for a moment.
    if (m_exitWhenIdle && m_clients.isEmpty())
        QTimer::singleShot(0, this, [this] {
            if (m_clients.isEmpty())
                QCoreApplication::quit();
        });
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

void DriverService::failedProof(const QHostAddress& from)
{
    QString key = from.toString();
    auto it = m_failures.find(key);
    if (it == m_failures.end()) {
        if (m_failures.size() >= MaxFailureAddresses) {
            // Forget addresses that have been quiet for the whole period.
            for (auto f = m_failures.begin(); f != m_failures.end();)
                f = f->logged.hasExpired(m_limits.failedProofLogMs) && f->unlogged == 0
                        ? m_failures.erase(f)
                        : std::next(f);
        }
        if (m_failures.size() >= MaxFailureAddresses)
            key.clear(); // too many at once: counted together
        it = m_failures.find(key);
        if (it == m_failures.end())
            it = m_failures.insert(key, Failures());
    } else if (!it->logged.hasExpired(m_limits.failedProofLogMs)) {
        ++it->unlogged;
        return;
    }
    logFailures(key, *it);
}

void DriverService::logFailures(const QString& address, Failures& f)
{
    QString line = QStringLiteral("acsdriverd: %1: неверный ключ связи с адреса %2")
                       .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate),
                            address.isEmpty() ? QStringLiteral("(разные адреса)") : address);
    if (f.unlogged > 0)
        line += QStringLiteral(" (еще отказов с прошлой записи: %1)").arg(f.unlogged);
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
    f.logged.start();
    f.unlogged = 0;
}

void DriverService::dropOthers(DriverSession* keep)
{
    for (DriverSession* s : findChildren<DriverSession*>())
        if (s != keep)
            s->drop();
}

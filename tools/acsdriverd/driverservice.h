#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <memory>

#include "controllers/driverwire.h"
#include "simulator/driverdispatch.h"
#include "simulator/simdriver.h"

class DriverSession;

// What one service lets its clients hold: connections, time before the greeting ends, silence,
// and each connection's share of the command table (the table divided by the connection cap).
// Connections that have not proved the key yet have a budget of their own, below the cap: the
// rest of the room is for clients that proved it, so no crowd of silent connections keeps a
// client out.
struct ServiceLimits
{
    int maxConnections = 64;
    int maxPerAddress = 16;
    int maxGreeting = 16;          // still greeting, from every address together
    int maxGreetingPerAddress = 4; // still greeting, from one address
    int greetingTimeoutMs = 3000;
    int idleTimeoutMs = 7200000;
    int finishedCommandMs = 600000; // a finished command nobody deleted is forgotten after this
    int failedProofLogMs = 60000;   // a wrong key is logged once per address in this time
};

// Hosts an installation model over TCP: one session per connection, all sharing the model.
class DriverService : public QObject
{
    Q_OBJECT
public:
    DriverService(std::shared_ptr<SimDriver> model, QByteArray key, QObject* parent = nullptr);

    bool listen(const QHostAddress& address, quint16 port);
    QString errorString() const { return m_server.errorString(); }
    quint16 port() const { return m_server.serverPort(); }
    // Quit once the last client has gone (a service started on demand).
    void setExitWhenIdle(bool on) { m_exitWhenIdle = on; }
    // The control set (present a card, inject faults, slow down, drop links): refused unless
    // the service was started with --allow-control.
    void setAllowControl(bool on) { m_allowControl = on; }
    bool allowControl() const { return m_allowControl; }
    // Tests: answer greetings with another protocol version.
    void setProtocolVersion(quint16 v) { m_version = v; }
    void setLimits(const ServiceLimits& limits);

    SimDriver& model() { return *m_model; }
    const QByteArray& key() const { return m_key; }
    quint16 protocolVersion() const { return m_version; }
    // Drops every connection but the given one.
    void dropOthers(DriverSession* keep);
    // Runs a call of a session on the model, as that session's own commands.
    // The call's arguments are updated in place; the result (state: see DriverWire::Reply).
    qint32 dispatch(DriverSession* session, DriverWire::Call& call, qint32& state);
    // The list of a journal command that finished at its issue, fetched and then deleted.
    void fetchJournal(DriverSession* session, int cmd, DriverDispatch::JournalFetch& fetch);
    // A client at this address failed to prove the key: logged, at most once per address in
    // failedProofLogMs, with the failures left unlogged since.
    void failedProof(const QHostAddress& from);

private:
    struct Client
    {
        QHostAddress address;
        quint64 owner = 0;
        QElapsedTimer since;    // connected
        QElapsedTimer lastRead; // last bytes received
    };
    struct Failures
    {
        QElapsedTimer logged;
        int unlogged = 0;
    };
    void onNewConnection();
    // Room for one more connection from this address, made by closing a connection that is
    // still greeting if need be; false when there is none to be had.
    bool makeRoom(const QHostAddress& from);
    // Closes the connection still greeting that matters least: of the given address, or else
    // of the address that holds the most of them; one that has not begun the greeting before
    // one that has; the oldest first. false when there is none.
    bool closeGreeting(const QHostAddress* of);
    void logFailures(const QString& address, Failures& f);
    void onSessionGone(DriverSession* session);
    void onAcceptError(QAbstractSocket::SocketError error);
    void sweep();

    QTcpServer m_server;
    std::shared_ptr<SimDriver> m_model;
    QByteArray m_key;
    quint16 m_version;
    bool m_exitWhenIdle = false;
    bool m_allowControl = false;
    ServiceLimits m_limits;
    QHash<DriverSession*, Client> m_clients;
    QHash<QString, Failures> m_failures; // by address
    quint64 m_nextOwner = 1;
    QTimer m_sweep;
};

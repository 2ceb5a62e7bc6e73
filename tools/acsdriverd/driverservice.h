#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <memory>

#include "controllers/simdriver.h"

class DriverSession;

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

    SimDriver& model() { return *m_model; }
    const QByteArray& key() const { return m_key; }
    quint16 protocolVersion() const { return m_version; }
    // Drops every connection but the given one.
    void dropOthers(DriverSession* keep);

private:
    void onNewConnection();
    void onSessionGone();

    QTcpServer m_server;
    std::shared_ptr<SimDriver> m_model;
    QByteArray m_key;
    quint16 m_version;
    bool m_exitWhenIdle = false;
    bool m_allowControl = false;
    int m_sessions = 0;
};

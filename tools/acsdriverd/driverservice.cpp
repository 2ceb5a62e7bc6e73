#include "driverservice.h"

#include <QCoreApplication>
#include <QTimer>

#include "controllers/driverwire.h"
#include "driversession.h"

DriverService::DriverService(std::shared_ptr<SimDriver> model, QByteArray key, QObject* parent)
    : QObject(parent), m_model(std::move(model)), m_key(std::move(key)),
      m_version(DriverWire::ProtocolVersion)
{
    connect(&m_server, &QTcpServer::newConnection, this, &DriverService::onNewConnection);
}

bool DriverService::listen(const QHostAddress& address, quint16 port)
{
    if (!m_server.listen(address, port))
        return false;
    if (m_exitWhenIdle) {
        // Started on demand and never reached: do not linger.
        QTimer::singleShot(30000, this, [this] {
            if (m_sessions == 0)
                QCoreApplication::quit();
        });
    }
    return true;
}

void DriverService::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto* session = new DriverSession(socket, this);
        ++m_sessions;
        connect(session, &DriverSession::gone, this, &DriverService::onSessionGone);
    }
}

void DriverService::onSessionGone()
{
    --m_sessions;
    if (m_exitWhenIdle && m_sessions == 0)
        QCoreApplication::quit();
}

void DriverService::dropOthers(DriverSession* keep)
{
    for (DriverSession* s : findChildren<DriverSession*>())
        if (s != keep)
            s->drop();
}

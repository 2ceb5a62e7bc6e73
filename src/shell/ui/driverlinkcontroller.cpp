#include "shell/ui/driverlinkcontroller.h"

#include <QApplication>
#include <QTimer>

#include "app/appsettings.h"
#include "app/startupstate.h"
#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"
#include "monitor/sendtimeenv.h"

DriverLinkController::DriverLinkController(AppSettings& settings, StartupState& state,
                                           DriverGateway& gateway, QObject* parent)
    : QObject(parent), m_settings(settings), m_state(state), m_gateway(gateway),
      m_timer(new QTimer(this))
{
    // A lost link shows at once, and so does its return (the gateway makes it again itself).
    connect(&m_gateway, &DriverGateway::linkStateChanged, this,
            [this](bool up) { Q_EMIT connectionChanged(up); });
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] { RunGuarded([this] { tick(); }); });
}

bool DriverLinkController::refusedWhileBusy()
{
    if (!DriverGateway::current().isBusy())
        return false;
    Msg::information(DriverGateway::busyText());
    return true;
}

bool DriverLinkController::connectAtStart()
{
    StartupState& s = m_state;
    s.DriverConnected = false;
    bool connectFailed = false;
    if (s.ComPortNum != 0) {
        const int r = ConnectDriver(s.NameNetComp, s.ComPortNum);
        if (r != 0) {
            connectFailed = true;
            Msg::error(DriverErrorText(r));
        } else {
            s.DriverConnected = true;
        }
    }
    Q_EMIT connectionChanged(s.DriverConnected);
    if (s.DriverConnected) {
        if (m_settings.sendTime())
            sendTime(TimeSendCause::StartUp);
    } else if (!connectFailed && s.ComPortNum != 0) {
        // A failed connect has said so in its own box already: one box, not two. Port 0 is
        // the operator's choice not to connect: nothing to tell him.
        Msg::information(QStringLiteral("Нет соединения с драйвером системы"));
    }
    return !connectFailed;
}

void DriverLinkController::connectObjects()
{
    const int r = ConnectDriver(m_state.NameNetComp, m_state.ComPortNum);
    if (r != 0)
        Msg::error(DriverErrorText(r));
    Q_EMIT connectionChanged(r == 0);
}

void DriverLinkController::disconnectObjects()
{
    if (refusedWhileBusy())
        return;
    DisconnectDriver();
    Q_EMIT connectionChanged(false);
}

void DriverLinkController::disconnectAtExit()
{
    if (m_state.DriverConnected || m_gateway.isLinkLost()) {
        DisconnectDriver();
        m_state.DriverConnected = false;
    }
    m_timer->stop();
}

void DriverLinkController::sendTime(TimeSendCause cause)
{
    // Nobody may be at an open modal window: the hourly failure then goes unboxed.
    SendTimeEnv(DriverGateway::current(), cause,
                cause != TimeSendCause::Hourly || !QApplication::activeModalWidget());
}

void DriverLinkController::tick()
{
    // The start-up has just told the operator about the driver; the hourly notice starts with
    // the next tick.
    const bool notify = !m_firstTick;
    if (m_firstTick) {
        m_firstTick = false;
        Q_EMIT startupOver();
        m_timer->setInterval(60 * 60 * 1000);
    }
    // No second command while one is in flight: this hour's tick is skipped.
    if (DriverGateway::current().isBusy())
        return;
    m_settings.setSynchronizeTime(true);
    if (m_state.DriverConnected)
        sendTime(TimeSendCause::Hourly);
    else if (notify && m_state.ComPortNum != 0 && !QApplication::activeModalWidget())
        // Never a second box over one the operator has not answered yet, and none when the
        // operator chose not to connect (port 0).
        Msg::information(QStringLiteral("Нет соединения с драйвером системы"));
}

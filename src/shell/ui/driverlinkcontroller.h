#pragma once

#include <QObject>

enum class TimeSendCause;

class QTimer;
class AppSettings;
class DriverGateway;
struct StartupState;

// The console's link to the driver: the connection at start-up and by the "Объекты" items, the
// time sent to the controllers, and the hourly timer that sends it. The main window shows the
// connection as it is told by connectionChanged.
class DriverLinkController : public QObject
{
    Q_OBJECT
public:
    DriverLinkController(AppSettings& settings, StartupState& state, DriverGateway& gateway,
                         QObject* parent = nullptr);

    QTimer* timer() const { return m_timer; }
    // The start-up's connection to the port of the settings (none: 0). False: it was tried and
    // failed, and the operator has been told.
    bool connectAtStart();
    // The hidden "Объекты" items.
    void connectObjects();
    void disconnectObjects();
    // At exit: the link goes, a link being made again too.
    void disconnectAtExit();
    void sendTime(TimeSendCause cause);
    // The timer's tick: the time to the controllers. Skipped while a driver command or job is
    // in flight. The first tick comes a second after the start and only ends the start-up.
    void tick();
    // True (and the operator told) while a driver command or job is in flight.
    static bool refusedWhileBusy();

Q_SIGNALS:
    void connectionChanged(bool connected);
    void startupOver(); // the first tick: the splash goes

private:
    AppSettings& m_settings;
    StartupState& m_state;
    DriverGateway& m_gateway;
    QTimer* m_timer;
    bool m_firstTick = true;
};

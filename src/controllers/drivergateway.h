#pragma once

#include <QObject>
#include <QString>

// The result of a driver request refused because another command is in flight: the request
// was not done. Callers treat it as a failure, never as success.
constexpr int DriverBusyResult = 35;

// The one object through which the program talks to the controller driver. It keeps the
// in-flight guard: while a command waits for the driver (the caller spins a local event loop)
// or a job of several commands runs, timers skip their tick, and navigation, frame close,
// database switch and program exit wait or refuse; a command started inside another command's
// wait is refused with DriverBusyResult.
class DriverGateway : public QObject
{
    Q_OBJECT
public:
    explicit DriverGateway(QObject* parent = nullptr);
    ~DriverGateway() override;

    // The gateway the function API (ConnectDriver, SetDeviceMode, ...) works on: the one the
    // application installed, otherwise one made on first use (acsctl, tests).
    static DriverGateway& current();
    static void setCurrent(DriverGateway* gateway);

    // A command or a job is in flight.
    bool isBusy() const { return m_commands > 0 || m_jobs > 0; }
    bool commandInFlight() const { return m_commands > 0; }
    // What a refused request tells the operator.
    static QString busyText();

    // Used by the command runner and DriverJobScope.
    bool beginCommand(); // false: another command is in flight (nothing started)
    void endCommand();
    void beginJob();
    void endJob();

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    int m_commands = 0;
    int m_jobs = 0;
};

// Marks a job of several driver commands (a log-window synchronisation, a full reload) in
// flight for its lifetime; the job's own commands run one after another inside it.
class DriverJobScope
{
public:
    explicit DriverJobScope(DriverGateway& gateway = DriverGateway::current());
    ~DriverJobScope();
    DriverJobScope(const DriverJobScope&) = delete;
    DriverJobScope& operator=(const DriverJobScope&) = delete;

private:
    DriverGateway& m_gateway;
};

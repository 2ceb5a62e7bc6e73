/*
 * Declares the driver that answers every IDriver call from an in-memory SimInstallation, so the
 * driver service and fast tests work on the same model. Each d77_ method returns a DriverResult
 * code, and the class inherits the installation's lock, controllers and command table directly.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include "controllers/idriver.h"
#include "simulator/siminstallation.h"

// The driver's calls on the simulated installation: what the driver service hosts and what
// fast tests drive in-process.
class SimDriver : public IDriver, public SimInstallation
{
public:
    // Without an explicit configuration the installation is built from the demo configuration.
    explicit SimDriver(const SimConfig& config = SimConfig::demo());

    int d77_SetPortNumber(int& port) override;
    int d77_CloseComPort() override;
    int d77_Autoconfig(int& cmd) override;
    int d77_GetCommandState(int& cmd) override;
    // Must follow every queued command; for journal reads it is also the step that removes the
    // delivered events from the controller.
    int d77_DelCommand(int& cmd) override;
    int d77_GetDriverList(int& cmd, QByteArray& list, int& count) override;
    int d77_sendDriverParam(int& device, quint8& openTime, quint8& unblockTime, quint8& signalFlags,
                            quint8& directionFlags, quint8& zoneControl, quint8& reserved,
                            int& cmd) override;
    int d77_SetMode(int& device, quint8& mode, int& cmd) override;
    int d77_RiaseAlarm(int& device, int& cmd) override;
    int d77_DropAlarm(int& device, int& cmd) override;
    int d77_SendCardList(int& device, QByteArray& cards, int count, int& cmd) override;
    int d77_ClearCardList(int& device, int& cmd) override;
    int d77_ChangeCardMode(int& device, quint8& cardFamily, int& cardNumber, quint8& accessByte,
                           int& cmd) override;
    int d77_GetDriveState(int& device, quint8& state, quint8& mode) override;
    // Unlike the other calls, the handle comes first and the device second.
    int d77_GetRegJornal(int& cmd, int& device) override;
    // The size of events in whole EventInts records sets how many events can be returned.
    int d77_GetEventList(int& cmd, QVector<qint32>& events, int& count) override;
    int d77_SetTime() override;
    int d77_AllowCard(int& device, int& cardNumber, int& cardFamily, int& direction,
                      int& spare) override;
    int d77_SendZoneList(int& device, QByteArray& intervals, int size, int& spare) override;
    int d77_SendHoley(int& device, QByteArray& bitmap, int size, int& spare) override;

    // The control set as text commands (see SimControl).
    int control(const QStringList& args, QString& text) override;
};

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <stdexcept>

#include "controllers/driverresult.h"

// The controller driver's call surface. Every method returns a result code; by-reference
// arguments are read and written as the driver does. Implementations: the TCP client of the
// driver service (driverclient.h) and the simulated installation (simulator/simdriver.h).
//
// A call that cannot reach the driver (dead or garbled link) throws DriverLinkError.
class IDriver
{
public:
    virtual ~IDriver() = default;

    // The link this driver is reached over (idriverlink.h); nullptr for a driver in this
    // process.
    virtual class IDriverLink* link() { return nullptr; }

    virtual int d77_SetPortNumber(int& port) = 0;
    virtual int d77_CloseComPort() = 0;
    virtual int d77_Autoconfig(int& cmd) = 0;
    virtual int d77_GetCommandState(int& cmd) = 0;
    virtual int d77_DelCommand(int& cmd) = 0;
    // list: 5 x 128 bytes, row r of controller i at r * 128 + i.
    virtual int d77_GetDriverList(int& cmd, QByteArray& list, int& count) = 0;
    virtual int d77_sendDriverParam(int& device, quint8& openTime, quint8& unblockTime,
                                    quint8& signalFlags, quint8& directionFlags,
                                    quint8& zoneControl, quint8& reserved, int& cmd) = 0;
    virtual int d77_SetMode(int& device, quint8& mode, int& cmd) = 0;
    virtual int d77_RiaseAlarm(int& device, int& cmd) = 0;
    virtual int d77_DropAlarm(int& device, int& cmd) = 0;
    virtual int d77_SendCardList(int& device, QByteArray& cards, int count, int& cmd) = 0;
    virtual int d77_ClearCardList(int& device, int& cmd) = 0;
    virtual int d77_ChangeCardMode(int& device, quint8& cardFamily, int& cardNumber,
                                   quint8& accessByte, int& cmd) = 0;
    virtual int d77_GetDriveState(int& device, quint8& state, quint8& mode) = 0;
    virtual int d77_GetRegJornal(int& cmd, int& device) = 0;
    // events: 11 integers per event.
    virtual int d77_GetEventList(int& cmd, QVector<qint32>& events, int& count) = 0;
    virtual int d77_SetTime() = 0;
    virtual int d77_AllowCard(int& device, int& cardNumber, int& cardFamily, int& direction,
                              int& spare) = 0;
    virtual int d77_SendZoneList(int& device, QByteArray& intervals, int size, int& spare) = 0;
    virtual int d77_SendHoley(int& device, QByteArray& bitmap, int size, int& spare) = 0;

    // The service's control set (present a card, raise a fault, ...): a text command, text
    // gets the answer or the reason of a failure. Not every driver has one.
    virtual int control(const QStringList& args, QString& text) { return DriverResult::BadCommand; }
};

class DriverLinkError : public std::runtime_error
{
public:
    explicit DriverLinkError(const std::string& what) : std::runtime_error(what) {}
};

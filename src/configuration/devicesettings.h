#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include "configuration/deviceparams.h"
#include "database/lists.h"

class DriverGateway;

// Raised when the lists the configurator needs (device types, reader orientations) lack an
// item: nothing is sent or written then.
class ConfigError : public std::runtime_error
{
public:
    explicit ConfigError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text)
    {
    }
    QString text() const { return m_text; }

private:
    QString m_text;
};

// The reader orientation items of the list READER: LEFT (EL 0) and RIGHT (EL 1).
struct ReaderItems
{
    int left = 0;
    int right = 0;
};

// What the operator set in the properties of one device.
struct DeviceEdit
{
    QString name;
    bool worktime = false; // passages count for working time (sbRegist)
    int timeOpen = 15;
    int timeUnblock = 2;
    // A lock.
    bool entryLock = true; // sbInputZam: an entry lock (READER LEFT)
    int impulsStat = -1;   // -1 none chosen, 0 static, 1 impulse
    bool soundOff = false;
    bool duSwitch = false; // the remote control is a toggle switch
    // A passage device.
    bool orient = false;
    bool duBehind = false;
    bool leftToRight = true; // sbReader1 (READER RIGHT)
};

// The configurator's work on one device: its parameters sent to the controller, the edited
// properties saved, the two switches. Each command reads what it needs itself; parameters are
// sent without a database lock held, and the database changes only after the controller
// accepted them.
class DeviceSettings
{
public:
    DeviceSettings(const QSqlDatabase& db, DriverGateway& gateway);

    // The device types and reader items, read again for each command. Throws ConfigError
    // when an item is missing.
    QList<DeviceTypeRow> types() const;
    ReaderItems readers() const;

    // The row with the operator's edits applied: fields of the other kind of device keep their
    // stored values. Pure.
    static DeviceRow edited(const DeviceRow& stored, const DeviceEdit& edit,
                            const QList<DeviceTypeRow>& types, const ReaderItems& readers);

    // The stored parameters of the device sent to its controller (no progress): the driver's
    // result. Throws DeviceParamError (nothing sent), ConfigError when there is no such device.
    int TransmitFromDB(int deviceId);
    int transmit(const DeviceRow& row);

    struct SaveResult
    {
        bool paramsSent = false;       // the controller accepted the edited parameters
        int driverResult = 0;          // of the send (0 when nothing was sent)
        bool notConnected = false;     // parameters changed but the driver is away
        bool savedAll = false;         // the whole row was written
        bool savedDescription = false; // only name, registration and reader were written
    };
    // SaveDev (a bad name throws ConfigError before anything happens): with changed parameters they
    // go to the controller first; the whole row is written only when it accepted them, otherwise a
    // changed description alone. NAMEIN and NAMEOUT are never touched (the zones' reload mark
    // stays). A database failure after the controller took the new values sends the stored ones
    // again, then rethrows.
    SaveResult SaveDev(int deviceId, const DeviceEdit& edit, bool paramsChanged, bool descChanged);

    // A device name must say something and fit on one line. Throws ConfigError.
    static void checkName(const QString& name);

    enum class Switch { AntiPass, TimeZones };
    // Sends the stored parameters with the switch flipped; stores the flipped value only when
    // the controller accepted. Returns the driver's result.
    int toggleSwitch(int deviceId, Switch which);

private:
    DeviceRow stored(int deviceId) const;

    QSqlDatabase m_db;
    DriverGateway& m_gateway;
};

#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <stdexcept>

#include "database/lists.h"

// Raised when a device's stored settings cannot become the controller's parameters (a value
// that does not fit a byte, a type that is not a controller model, a number that is not one).
// Nothing is sent then.
class DeviceParamError : public std::runtime_error
{
public:
    explicit DeviceParamError(const QString& text)
        : std::runtime_error(text.toStdString()), m_text(text)
    {
    }
    QString text() const { return m_text; }

private:
    QString m_text;
};

// A DEVICES row as the configurator works with it. Empty fields stay null.
struct DeviceRow
{
    int deviceId = 0;
    QString code; // the controller number as text
    QString name;
    int type = 0;   // LIST_EL.GLOBAL of a DEVICE_TYPE item
    int reader = 0; // LIST_EL.GLOBAL of a READER item
    QVariant tOpen, tUnblock;
    bool sound = false; // true: the sound signal is off
    QVariant typeDu, orient, orientDu, impulsStat;
    QVariant ctrlTimZones, antiPass;
    QVariant cardCap;
    QVariant nameIn, nameOut;
    bool absent = false;
};

// The six parameter bytes a controller keeps.
struct DeviceParams
{
    quint8 openTime = 0;
    quint8 unblockTime = 0;
    quint8 signalFlags = 0;
    quint8 directionFlags = 0;
    quint8 zoneControl = 0;
    quint8 reserved = 0;

    bool operator==(const DeviceParams&) const = default;
    // "open=15 unblock=2 signal=0 direction=0 zonecontrol=0 reserved=0", as the driver service
    // reports what a controller holds.
    QString text() const;
};

namespace DeviceParamRules {

constexpr int LockModel = 1;

// The model number 1..5 of a device type (its NORMAL or WORKTIME item); 0 when none has it.
int modelOfType(const QList<DeviceTypeRow>& types, int type);
// The controller number of a CODE: a number ("05" is 5), 1..65535. Throws DeviceParamError.
int controllerNumber(const QString& code);

// The parameter bytes of the row: hold and unblock times; for a lock the signal flags (sound
// off, toggle switch, impulse control); for a passage device the direction bits (entry set-up,
// remote control behind); for every model the anti-passback bit; the time-zone control. A value
// that does not fit its byte, or a type that is no model's, throws DeviceParamError.
DeviceParams fromRow(const DeviceRow& row, const QList<DeviceTypeRow>& types);

} // namespace DeviceParamRules

// Reads DEVICES rows.
namespace DeviceRows {
// Reads the DEVICES columns of any statement that selects them under their own names, so a
// statement's column order never decides which setting lands where.
class Reader
{
public:
    explicit Reader(const QSqlRecord& columns);
    DeviceRow read(const QSqlQuery& q) const;

private:
    int m_deviceId, m_code, m_name, m_type, m_reader, m_tOpen, m_tUnblock, m_sound, m_typeDu,
        m_orient, m_orientDu, m_impulsStat, m_ctrlTimZones, m_antiPass, m_cardCap, m_nameIn,
        m_nameOut, m_absent;
};

// A row with deviceId 0 when there is none.
DeviceRow read(const QSqlDatabase& db, int deviceId);
QList<DeviceRow> all(const QSqlDatabase& db);
} // namespace DeviceRows

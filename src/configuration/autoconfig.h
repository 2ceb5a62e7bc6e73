#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "configuration/deviceparams.h"
#include "configuration/devicesettings.h"
#include "controllers/driverrecords.h"

class DriverGateway;

// What an auto-configuration changes in DEVICES, worked out from the rows and the controllers
// the driver found before anything is written.
struct AutoConfigPlan
{
    struct NewDevice
    {
        int number = 0;
        int model = 0;
        QString code, name;
        int type = 0, reader = 0, cardCap = 0;
    };
    QList<NewDevice> added;
    QList<int> unknownModel;  // numbers of found controllers of no known model (not added)
    QList<DeviceRow> found;   // rows whose controller is there
    QList<DeviceRow> refound; // of those, rows that were absent
    QList<DeviceRow> lost;    // rows whose controller is missing and that were present
    QList<int> capacityFixed; // passage devices whose capacity becomes 2000

    // The controllers are new or back: the holiday calendar must be sent again.
    bool holidaysStale() const { return !added.isEmpty() || !refound.isEmpty(); }
};

struct AutoConfigResult
{
    enum class Outcome {
        Done,
        OtherWorkstation, // another workstation is configuring
        DriverFailed,     // the driver's result is in driverResult; nothing was changed
        Cancelled,        // the operator cancelled the driver's wait; nothing was changed
        NoControllers,    // the driver found none; nothing was changed
    };
    Outcome outcome = Outcome::Done;
    int driverResult = 0;
    int controllers = 0; // found by the driver
    AutoConfigPlan plan;
    QList<int> addedIds;       // DEVICE_IDs of the new rows, in the plan's order
    QStringList paramFailures; // "<name>: <reason>" per device whose parameters did not go
    bool dryRun = false;

    // The lines acsctl prints and the log shows.
    QStringList lines() const;
};

// The auto-configuration: the driver lists the controllers; new ones get DEVICES rows with
// their default zones, missing ones are marked absent, found ones present; then each present
// device gets its stored parameters.
//
// Two workstations are kept apart by ConfigLock. No database lock is held while the driver
// works: the database phase is one transaction after it, identifiers come from the PRODUCT
// counter inside it, and the parameters are sent after it. A driver failure or cancel changes
// nothing.
class AutoConfig
{
public:
    AutoConfig(const QSqlDatabase& db, DriverGateway& gateway);

    // dryRun: the driver is asked, nothing is written or sent. Throws DbError, ConfigError.
    AutoConfigResult MakeAutoConfig(bool showProgress, bool dryRun = false);

    // The plan. Controller numbers and CODEs are compared as numbers ("05" is 5). Pure.
    static AutoConfigPlan plan(const QList<DeviceRow>& rows, const QList<TDriverRec>& found,
                               const QList<DeviceTypeRow>& types, const ReaderItems& readers);
    // The database phase in one transaction: new rows (identifiers from PRODUCT), presence,
    // capacities, default zones of every device without zones, the holiday mark. Returns the
    // identifiers of the new rows.
    QList<int> apply(const AutoConfigPlan& plan);
    // The stored parameters to every present device (after apply); "<name>: <reason>" per
    // failure.
    QStringList transmitPresent();

    static QString newDeviceName(int model, int number, const QList<DeviceTypeRow>& types);

private:
    QSqlDatabase m_db;
    DriverGateway& m_gateway;
};

#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <memory>

#include "controllers/devicerepository.h"
#include "controllers/eventstore.h"

class ISyncLog;
class DriverGateway;
class JournalReader;

// The synchronisation data module: brings the controllers in line with the database (card
// lists from the rights and passes, time zones, single cards) and the database in line with the
// controllers (the event journals). Every operation writes its progress lines into the log it
// is given (none: nothing written, no progress shown).
//
// A facade over the pieces that do the work: DeviceRepository (DEVICES), CardListSync (card
// lists, bans, the pass check), ZoneSync (time zones) and JournalReader (event journals, with
// the journal spool). The questions and boxes for the operator are asked here, from the
// pieces' results, through the message service.
//
// Bans a controller did not confirm wait in PendingBans; every operation that reaches a
// controller sends that controller's waiting bans first, and a whole card list load clears them.
class TDMF
{
public:
    explicit TDMF(const QSqlDatabase& db = QSqlDatabase());
    ~TDMF();
    TDMF(const TDMF&) = delete;
    TDMF& operator=(const TDMF&) = delete;

    void setDatabase(const QSqlDatabase& db);
    // A module with the same settings (spool, work period) on another connection: a job's own
    // on its thread.
    std::unique_ptr<TDMF> withDatabase(const QSqlDatabase& db) const;
    const QSqlDatabase& database() const { return m_db; }
    // The journal spool (default: <home>/spool).
    void setSpoolDir(const QString& dir);
    // The gateway the journals are read through (default: DriverGateway::current()).
    void setGateway(DriverGateway* gateway);
    // The work-time period given at start-up.
    void setWorkPeriod(const QDate& from, const QDate& to);
    QDate workFrom() const { return m_workFrom; }
    QDate workTo() const { return m_workTo; }

    QString DeviceNameOf(int deviceId);
    int DeviceCodeOf(int deviceId); // throws SyncError("Не найдено устройство")
    int NextProductId();

    // 0 when the zones were sent or the question was declined; otherwise the driver's code.
    int LoadDeviceZones(int deviceId, ISyncLog* log);
    // 0 = done or reported in the log; 1 = stopped by a capacity excess.
    int LoadDeviceCards(int deviceId, ISyncLog* log);
    // true when stopped by a capacity excess.
    bool ReloadAllDevices(ISyncLog* log);
    // true when all devices were handled.
    bool SyncStaffCards(int staffId, ISyncLog* log);
    bool ProhibitCard(int cardId, ISyncLog* log);
    void CheckPasses(ISyncLog* log);
    void ReadAllEvents(ISyncLog* log);
    // Stores the gateway's current event list (read by the caller).
    bool StoreEvents(ISyncLog* log);
    // Reads one controller's journal with the spool's protection and stores it as StoreEvents
    // does (the durable form of ReadEventLog followed by StoreEvents). Returns the read's code;
    // DriverBusyResult when nothing was read (another command in flight, or another program
    // holds the journal spool). The events fetched come in *read when asked.
    int ReadAndStoreEvents(int controller, ISyncLog* log, QList<TEventRec>* read = nullptr);
    // Commits journals left in the spool by an interrupted run (those the driver confirmed it
    // forgot; the others wait for the next read of their controller).
    void ReplaySpool(ISyncLog* log);

    // DEVICES rows made and deleted through this module.
    int AddDevice(const NewDevice& device);
    // The device with everything that hangs on it (DeviceRepository::remove); with onlyAbsent
    // a device whose controller is there is refused.
    DeviceRepository::RemoveResult DeleteDevice(int deviceId, bool onlyAbsent = false);

    // Controllers (or database steps) that failed during the last operation.
    int failures() const { return m_failures; }

private:
    // Shows the capacity box of a stopped load; true when it was stopped.
    static bool capacityStop(const std::optional<DeviceRepository::CapacityExcess>& excess);

    QSqlDatabase m_db;
    std::unique_ptr<JournalReader> m_journals;
    QString m_spoolDir; // empty: the reader's default
    DriverGateway* m_gateway = nullptr;
    QDate m_workFrom, m_workTo;
    int m_failures = 0;
};

#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <memory>
#include <stdexcept>

#include "controllers/eventstore.h"

class ISyncLog;
class JournalSpool;
struct SpooledJournal;

// Raised when a device named by the caller is not in DEVICES (or its code is not a number).
class SyncError : public std::runtime_error
{
public:
    explicit SyncError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text)
    {
    }
    QString text() const { return m_text; }

private:
    QString m_text;
};

// A new DEVICES row made through the synchronisation module (the module's defaults fill the
// rest: sound on, lock hold 15, unblock 2, remote control and orientation 0).
struct NewDevice
{
    QString code; // controller number as text
    QString name;
    QVariant type;    // LIST_EL.GLOBAL of a DEVICE_TYPE item
    QVariant reader;  // LIST_EL.GLOBAL of LEFT (123) or RIGHT (124)
    QVariant cardCap; // card capacity
    QString about;
};

// The synchronisation data module: brings the controllers in line with the database (card
// lists from the rights and passes, time zones, single cards) and the database in line with the
// controllers (the event journals). Every operation writes its progress lines into the log it
// is given (none: nothing written, no progress shown).
//
// What a controller holds is recorded in CARD_LIST only after the driver reported success, in
// one transaction per controller. A journal fetched from a controller is kept in the journal
// spool until its events are committed to EVENTS.
class TDMF
{
public:
    explicit TDMF(const QSqlDatabase& db = QSqlDatabase());
    ~TDMF();
    TDMF(const TDMF&) = delete;
    TDMF& operator=(const TDMF&) = delete;

    void setDatabase(const QSqlDatabase& db);
    const QSqlDatabase& database() const { return m_db; }
    // The journal spool (default: <home>/spool).
    void setSpoolDir(const QString& dir);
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
    // The device's cards become exactly those of the listed staff; returns the driver's code
    // (0 success; nothing changes otherwise).
    int GrantDeviceAccess(const QList<int>& staffIds, int deviceId);
    // true when all devices were handled.
    bool SyncStaffCards(int staffId, ISyncLog* log);
    bool ProhibitCard(int cardId, ISyncLog* log);
    void CheckPasses(ISyncLog* log);
    void ReadAllEvents(ISyncLog* log);
    // Stores the gateway's current event list (read by the caller).
    bool StoreEvents(ISyncLog* log);
    // Reads one controller's journal with the spool's protection and stores it as StoreEvents
    // does (the durable form of ReadEventLog followed by StoreEvents). Returns the read's code.
    int ReadAndStoreEvents(int controller, ISyncLog* log);
    // Commits journals left in the spool by an interrupted run (those the driver confirmed it
    // forgot; the others wait for the next read of their controller).
    void ReplaySpool(ISyncLog* log);

    // DEVICES rows made and deleted through this module.
    int AddDevice(const NewDevice& device);
    // With the device's rights, loaded cards and events.
    void DeleteDevice(int deviceId);

    // Controllers (or database steps) that failed during the last operation.
    int failures() const { return m_failures; }

private:
    struct CardRow;
    struct DeviceRow
    {
        int id = 0;
        QString name;
        bool absent = false;
        QVariant nameOut;
    };
    // Every controller of DEVICES in DEVICE_ID order.
    QList<DeviceRow> devicesInOrder() const;
    int loadCards(int deviceId, ISyncLog* log);
    bool capacityExceeded();
    int readJournal(int mode, int deviceId, int controller, EventStore& store,
                    EventStore::Result& res, SpooledJournal& fetched, QString& why, ISyncLog* log);
    void settleUnconfirmed(const SpooledJournal& fresh, EventStore& store, ISyncLog* log);
    bool storeJournal(SpooledJournal& j, EventStore& store, EventStore::Result& res, ISyncLog* log);
    void storeLines(const SpooledJournal& j, const EventStore::Result& res, ISyncLog* log);
    void replay(EventStore& store, ISyncLog* log);
    bool lockSpool(ISyncLog* log);
    void unlockSpool();
    void failLine(ISyncLog* log, const QString& message);
    void okLine(ISyncLog* log);
    void nameOutLine(ISyncLog* log, const QVariant& nameOut);
    void absentLines(ISyncLog* log, const QString& name);
    QString databaseFile() const;

    QSqlDatabase m_db;
    QString m_spoolDir;
    std::unique_ptr<JournalSpool> m_spool;
    bool m_spoolLocked = false;
    QDate m_workFrom, m_workTo;
    int m_failures = 0;
};

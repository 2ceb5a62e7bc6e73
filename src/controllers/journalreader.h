#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <memory>

#include "controllers/driverrecords.h"
#include "controllers/eventstore.h"

class DriverGateway;
class JournalSpool;
class SyncLogWriter;
struct SpooledJournal;

// Reads the controllers' event journals into EVENTS. A journal fetched from a controller is
// kept in the journal spool until its events are committed, so an interrupted run loses
// nothing and stores nothing twice.
class JournalReader
{
public:
    explicit JournalReader(const QSqlDatabase& db = QSqlDatabase());
    ~JournalReader();
    JournalReader(const JournalReader&) = delete;
    JournalReader& operator=(const JournalReader&) = delete;

    void setDatabase(const QSqlDatabase& db);
    // The gateway journals are read through (the application's); none: the function API's
    // (DriverGateway::current()).
    void setGateway(DriverGateway* gateway);
    void setSpoolDir(const QString& dir); // default: <home>/spool

    // Every controller that is not absent, one line block each.
    void readAll(SyncLogWriter& out);
    // Stores events already read (by controller number); true.
    bool storeEvents(const QList<TEventRec>& events, SyncLogWriter& out);
    // Reads one controller's journal with the spool's protection and stores it as storeEvents
    // does. Returns the read's code (DriverBusyResult: refused or the spool is held by another
    // program; nothing was read). The events fetched come in *read when asked.
    int readAndStore(int controller, SyncLogWriter& out, QList<TEventRec>* read = nullptr);
    // Commits journals left in the spool by an interrupted run.
    void replaySpool(SyncLogWriter& out);

private:
    // deferTo: a journal kept and forgotten is appended there to be stored with others,
    // instead of at once.
    int readJournal(int mode, int deviceId, int controller, EventStore& store,
                    EventStore::Result& res, SpooledJournal& fetched, QString& why,
                    SyncLogWriter& out, QList<SpooledJournal>* deferTo = nullptr);
    void settleUnconfirmed(const SpooledJournal& fresh, EventStore& store, SyncLogWriter& out);
    bool storeJournal(SpooledJournal& j, EventStore& store, EventStore::Result& res,
                      SyncLogWriter& out);
    // Several journals per transaction; each leaves the spool only after the commit holding
    // its events, and a failed batch goes again journal by journal. stored[i]: journal i is in.
    void storeJournals(QList<SpooledJournal>& js, EventStore& store,
                       QVector<EventStore::Result>& results, QVector<bool>& stored,
                       SyncLogWriter& out);
    // The same, with storedLine (its %1: the events) logged for each journal that went in.
    void storeInBatches(QList<SpooledJournal>& js, EventStore& store, SyncLogWriter& out,
                        const QString& storedLine);
    void finishStored(const SpooledJournal& j, const EventStore::Result& res);
    void storeLines(const SpooledJournal& j, const EventStore::Result& res, SyncLogWriter& out);
    void replay(EventStore& store, SyncLogWriter& out);
    void reportDamaged(const QStringList& paths, SyncLogWriter& out);
    bool lockSpool(SyncLogWriter& out);
    void unlockSpool();
    QString databaseFile() const;
    DriverGateway& gateway() const;

    QSqlDatabase m_db;
    DriverGateway* m_gateway = nullptr;
    QString m_spoolDir;
    std::unique_ptr<JournalSpool> m_spool;
    bool m_spoolLocked = false;
};

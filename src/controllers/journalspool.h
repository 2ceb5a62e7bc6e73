#pragma once

#include <QList>
#include <QLockFile>
#include <QString>
#include <QVector>
#include <memory>

#include "controllers/driverrecords.h"

// One controller journal kept on disk from the moment it was fetched until its events are
// committed to EVENTS.
struct SpooledJournal
{
    enum Mode : qint32 {
        DeviceRow = 1,    // read for one DEVICES row: DEVICE is that row, early times shifted
        ByController = 2, // stored by each event's controller number, times as delivered
    };

    QString path;     // the spool file (empty until written)
    QString database; // the database file the events belong to
    qint32 mode = DeviceRow;
    qint32 deviceId = 0;   // DeviceRow: DEVICES.DEVICE_ID
    qint32 controller = 0; // the controller number that was read (0: not read here)
    qint64 firstId = 0;    // EV_ID reserved for the first storable event; 0 = none yet
    bool forgotten = true; // the driver confirmed it no longer holds these events
    QVector<qint32> raw;   // 11 integers per event, as delivered
    // The events decoded from raw, once, where they are stored (EventStore::decode): usable[i]
    // is false for an impossible date or time, firstError names the first. Never on disk.
    QVector<TEventRec> events;
    QVector<bool> usable;
    QString firstError;

    int count() const { return int(raw.size()) / 11; }
    bool decoded() const { return events.size() == count() && usable.size() == count(); }
};

// The spool directory (<home>/spool): one file per journal, written atomically and synced to
// disk before the driver forgets the journal, removed once its events are committed. A journal
// whose delete the driver did not confirm is kept as "unconfirmed": the controller may still
// hold its events, which the next read of that controller settles.
class JournalSpool
{
public:
    explicit JournalSpool(const QString& dir = QString()); // empty: <home>/spool
    ~JournalSpool();

    const QString& dir() const { return m_dir; }

    // Exclusive use of the spool by one process at a time (a dead holder's lock is taken over).
    bool lock(int timeoutMs);
    // After a failed lock: another process holds it (false: the lock file could not be made).
    bool lockBusy() const { return m_lockBusy; }
    // After a failed lock, what the operator is told: another program reads the journals, the
    // spool's disk is full, or the spool may not be written.
    const QString& lockProblem() const { return m_lockProblem; }
    void unlock();

    // Writes (or rewrites) the journal durably; false with a reason.
    bool write(SpooledJournal& j, QString* error);
    // The driver confirmed the delete.
    bool markForgotten(SpooledJournal& j);
    bool remove(const SpooledJournal& j);

    // Journals of that database, oldest first. Damaged files are moved aside (".damaged");
    // one that cannot be moved is named in *damaged.
    QList<SpooledJournal> pending(const QString& database, QStringList* damaged = nullptr) const;
    // Every file moved aside as damaged and still in the spool: its events are in no database
    // until the administrator deals with it.
    QStringList damagedFiles() const;

    // Records that cannot be stored (impossible dates, unknown controllers) are appended here
    // as text, so that nothing read from a controller disappears without a trace.
    void reject(const QStringList& lines) const;
    QString rejectFile() const;

    // Test hook: ACS_TEST_CRASH_AT=<point> kills the process at that point.
    static void crashPoint(const char* point);

private:
    QString newPath(bool forgotten) const;
    QString lockFailure() const;

    QString m_dir;
    std::unique_ptr<QLockFile> m_lock;
    bool m_lockBusy = true;
    QString m_lockProblem;
};

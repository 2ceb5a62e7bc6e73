#include "controllers/journalreader.h"

#include <QDateTime>

#include "common/messageservice.h"
#include "controllers/devicerepository.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"
#include "controllers/eventstore.h"
#include "controllers/journalspool.h"
#include "controllers/journalspoolkeeper.h"
#include "controllers/synclog.h"
#include "controllers/synclogwriter.h"
#include "controllers/uicall.h"
#include "database/classifydberror.h"
#include "database/dberror.h"

namespace {

constexpr int SpoolWaitMs = 10000;

// How many events at the end of `older` the controller delivered again at the start of
// `fresh` (it did not forget them).
int overlap(const QVector<qint32>& older, const QVector<qint32>& fresh)
{
    const int n = int(older.size()) / 11, m = int(fresh.size()) / 11;
    for (int k = qMin(n, m); k > 0; --k)
        if (std::equal(older.begin() + (n - k) * 11, older.end(), fresh.begin()))
            return k;
    return 0;
}

QString dbText(const DbError& e)
{
    return DbErrorText(ClassifyDbError(e));
}

// A journal the full database could not take: it waits in the spool, and the operator learns
// whose events they are and that they are not lost.
QString storeFailureText(const DbError& e, const SpooledJournal& j, const QSqlDatabase& db)
{
    if (!e.has(DbErrorKind::DiskFull))
        return dbText(e);
    QString whose;
    try {
        whose =
            j.mode == SpooledJournal::DeviceRow
                ? QStringLiteral("контроллера \"%1\"").arg(DeviceRepository(db).nameOf(j.deviceId))
                : QStringLiteral("контроллера № %1").arg(j.controller);
    } catch (const DbError&) {
        whose = QStringLiteral("контроллера № %1").arg(j.controller);
    }
    return QStringLiteral("Нет места на диске БД: события %1 (%2) сохранены в очереди событий, "
                          "они не потеряны и будут записаны в БД при следующем чтении")
        .arg(whose)
        .arg(j.count());
}

} // namespace

JournalReader::JournalReader(const QSqlDatabase& db) : m_db(db) {}

void JournalReader::setGateway(DriverGateway* gateway)
{
    m_gateway = gateway;
}

DriverGateway& JournalReader::gateway() const
{
    return m_gateway ? *m_gateway : DriverGateway::current();
}

JournalReader::~JournalReader() = default;

void JournalReader::setDatabase(const QSqlDatabase& db)
{
    m_db = db;
}

void JournalReader::setSpoolDir(const QString& dir)
{
    m_spoolDir = dir;
}

QString JournalReader::databaseFile() const
{
    return m_db.databaseName();
}

bool JournalReader::lockSpool(SyncLogWriter& out)
{
    if (m_spool && m_spoolLocked)
        return true;
    if (!m_spool)
        m_spool = std::make_unique<JournalSpool>(m_spoolDir);
    if (!m_spool->lock(SpoolWaitMs)) {
        out.countFailure();
        out.add(m_spool->lockProblem());
        return false;
    }
    m_spoolLocked = true;
    return true;
}

void JournalReader::unlockSpool()
{
    if (m_spool)
        m_spool->unlock();
    m_spoolLocked = false;
}

bool JournalReader::storeJournal(SpooledJournal& j, EventStore& store, EventStore::Result& res,
                                 SyncLogWriter& out)
{
    res = EventStore::Result();
    if (j.count() == 0) {
        m_spool->remove(j);
        return true;
    }
    try {
        for (int attempt = 0;; ++attempt) {
            if (j.firstId == 0) {
                // Identifiers go on disk before the events go in, so that a repeat finds them.
                j.firstId = store.reserveIds(j.count());
                QString error;
                if (!m_spool->write(j, &error)) {
                    out.fail(QStringLiteral("Очередь событий: ") + error);
                    return false;
                }
            }
            res = store.store(j);
            if (!res.blockTaken)
                break;
            if (attempt == 2) {
                out.fail(QStringLiteral("Счетчик PRODUCT выдает занятые номера событий"));
                return false;
            }
            j.firstId = 0; // the block belongs to other events: take a fresh one
        }
    } catch (const DbError& e) {
        // The journal stays in the spool and goes in at the next read or start.
        out.fail(storeFailureText(e, j, m_db));
        return false;
    }
    JournalSpool::crashPoint("after-commit");
    finishStored(j, res);
    return true;
}

void JournalReader::finishStored(const SpooledJournal& j, const EventStore::Result& res)
{
    // Only events of a controller the database does not know stay out of it; an impossible
    // date is stored as given.
    QStringList rejected;
    for (int i = 0; i < res.outcome.size(); ++i)
        if (res.outcome[i] == EventStore::UnknownController)
            rejected << QStringLiteral("%1 %2: %3")
                            .arg(QDateTime::currentDateTime().toString(Qt::ISODate),
                                 QStringLiteral("Не найдено устройство"),
                                 EventStore::describeRaw(j, i));
    m_spool->reject(rejected);
    m_spool->remove(j);
}

void JournalReader::storeJournals(QList<SpooledJournal>& js, EventStore& store,
                                  QVector<EventStore::Result>& results, QVector<bool>& stored,
                                  SyncLogWriter& out)
{
    // A batch large enough that the shared index pages are written once for many journals,
    // small enough that a failure repeats little.
    constexpr int MaxJournals = 32;
    constexpr int MaxEvents = 128000;
    const int n = int(js.size());
    results = QVector<EventStore::Result>(n);
    stored = QVector<bool>(n, false);
    QVector<bool> ready(n, false);
    for (int i = 0; i < n; ++i) {
        SpooledJournal& j = js[i];
        if (j.count() == 0) {
            m_spool->remove(j);
            stored[i] = true;
            continue;
        }
        if (j.firstId == 0) {
            // Identifiers go on disk before the events go in, so that a repeat finds them.
            try {
                j.firstId = store.reserveIds(j.count());
            } catch (const DbError& e) {
                out.fail(storeFailureText(e, j, m_db));
                continue;
            }
            QString error;
            if (!m_spool->write(j, &error)) {
                out.fail(QStringLiteral("Очередь событий: ") + error);
                continue;
            }
        }
        ready[i] = true;
    }
    for (int k = 0; k < n;) {
        QList<SpooledJournal*> batch;
        QList<int> index;
        int events = 0;
        for (; k < n && batch.size() < MaxJournals &&
               (batch.isEmpty() || events + js[k].count() <= MaxEvents);
             ++k) {
            if (!ready[k])
                continue;
            batch << &js[k];
            index << k;
            events += js[k].count();
        }
        if (batch.isEmpty())
            continue;
        QVector<EventStore::Result> rs;
        try {
            rs = store.storeMany(batch);
        } catch (const DbError&) {
            // One journal may be at fault: each goes on its own, so the others still go in.
            for (const int i : index)
                stored[i] = storeJournal(js[i], store, results[i], out);
            continue;
        }
        JournalSpool::crashPoint("after-commit");
        for (qsizetype b = 0; b < index.size(); ++b) {
            const int i = index[b];
            if (rs[b].blockTaken) {
                js[i].firstId = 0; // the block belongs to other events: take a fresh one
                stored[i] = storeJournal(js[i], store, results[i], out);
                continue;
            }
            results[i] = rs[b];
            finishStored(js[i], results[i]);
            stored[i] = true;
        }
    }
}

void JournalReader::settleUnconfirmed(const SpooledJournal& fresh, EventStore& store,
                                      SyncLogWriter& out)
{
    QStringList damaged;
    QList<SpooledJournal> pending = m_spool->pending(databaseFile(), &damaged);
    reportDamaged(damaged, out);
    for (SpooledJournal& s : pending) {
        if (s.forgotten || s.controller != fresh.controller || s.path == fresh.path)
            continue;
        // The controller may not have forgotten this journal: what it delivered again at the
        // start of the fresh one is stored with the fresh one.
        const int again = overlap(s.raw, fresh.raw);
        if (again > 0) {
            s.raw.resize((s.count() - again) * 11);
            QString error;
            if (s.count() > 0 && !m_spool->write(s, &error)) {
                out.fail(QStringLiteral("Очередь событий: ") + error);
                continue;
            }
        }
        m_spool->markForgotten(s);
        EventStore::Result res;
        if (storeJournal(s, store, res, out) && res.stored > 0)
            out.add(QStringLiteral("Записаны события прерванного чтения: %1").arg(res.stored));
    }
}

void JournalReader::reportDamaged(const QStringList& paths, SyncLogWriter& out)
{
    for (const QString& path : paths) {
        out.countFailure();
        out.add(QStringLiteral("Поврежден файл очереди событий, его события не записаны: ") + path);
    }
}

void JournalReader::replay(EventStore& store, SyncLogWriter& out)
{
    QStringList damaged;
    const QList<SpooledJournal> pending = m_spool->pending(databaseFile(), &damaged);
    // Every run names them and fails until the administrator deals with them: their events
    // are in no database.
    reportDamaged(damaged + m_spool->damagedFiles(), out);
    QList<SpooledJournal> forgotten;
    for (const SpooledJournal& j : pending)
        if (j.forgotten) // the others are settled by the next read of their controller
            forgotten << j;
    storeInBatches(forgotten, store, out,
                   QStringLiteral("Записаны события прерванного чтения: %1"));
}

void JournalReader::storeInBatches(QList<SpooledJournal>& js, EventStore& store, SyncLogWriter& out,
                                   const QString& storedLine)
{
    if (js.isEmpty())
        return;
    QVector<EventStore::Result> results;
    QVector<bool> stored;
    storeJournals(js, store, results, stored, out);
    if (!storedLine.isEmpty())
        for (qsizetype i = 0; i < js.size(); ++i)
            if (stored[i] && results[i].stored > 0)
                out.add(storedLine.arg(results[i].stored));
    js.clear();
}

void JournalReader::replaySpool(SyncLogWriter& out)
{
    if (!lockSpool(out))
        return;
    EventStore store(m_db);
    replay(store, out);
    unlockSpool();
}

int JournalReader::readJournal(int mode, int deviceId, int controller, EventStore& store,
                               EventStore::Result& res, SpooledJournal& fetched, QString& why,
                               SyncLogWriter& out, QList<SpooledJournal>* deferTo)
{
    SpooledJournal proto;
    proto.database = databaseFile();
    proto.mode = mode;
    proto.deviceId = deviceId;
    JournalSpoolKeeper keeper(*m_spool, store, proto);
    int rc = gateway().readJournal(false, controller, keeper);
    res = EventStore::Result();
    if (keeper.called() && EventStore::decode(keeper.journal()) > 0) {
        // Decoded here once; the events that decode are stored all the same.
        const QString text =
            QStringLiteral("Class: %1; \r\nMessage: %2")
                .arg(QStringLiteral("EventDateError"), keeper.journal().firstError);
        UiCall::run([&text] { Msg::error(text); });
        if (keeper.error().isEmpty() && rc == keeper.fetchResult())
            rc = 27;
    }
    // A refused read (DriverBusyResult) was not done: nothing was fetched or kept, and the
    // caller reports it as a failure.
    fetched = keeper.called() && keeper.error().isEmpty() ? keeper.journal() : proto;
    why = rc == 0 ? QString() : DriverErrorText(rc);
    if (!keeper.error().isEmpty()) {
        // The driver still holds the journal: nothing is lost, the next read takes it again.
        why = QStringLiteral("Журнал не сохранен в очереди событий: ") + keeper.error();
        return rc;
    }
    if (keeper.called())
        settleUnconfirmed(keeper.journal(), store, out);
    // A journal whose delete was not confirmed may still be in the controller: the next read
    // settles it.
    SpooledJournal& kept = keeper.journal();
    if (keeper.kept() && kept.forgotten && deferTo) {
        *deferTo << kept;
    } else if (keeper.kept() && kept.forgotten) {
        storeJournal(kept, store, res, out);
    } else if (keeper.kept()) {
        out.countFailure();
        why = QStringLiteral("Журнал сохранен в очереди событий до следующего чтения");
    }
    return rc;
}

void JournalReader::readAll(SyncLogWriter& out)
{
    if (!lockSpool(out))
        return;
    EventStore store(m_db);
    // Journals read and spooled wait here to go in several per transaction.
    constexpr int Deferred = 16;
    QList<SpooledJournal> deferred;
    try {
        replay(store, out);
        for (const DeviceRepository::Device& d : DeviceRepository(m_db).inOrder()) {
            if (d.absent)
                continue;
            out.working(QStringLiteral("Чтение"), d.name, true);
            int code = 0;
            try {
                code = DeviceRepository(m_db).codeOf(d.id);
            } catch (const SyncError& e) {
                out.fail(e.text());
                continue;
            }
            EventStore::Result res;
            SpooledJournal fetched;
            QString why;
            const int before = out.failures();
            const qsizetype waiting = deferred.size();
            const int rc = readJournal(SpooledJournal::DeviceRow, d.id, code, store, res, fetched,
                                       why, out, &deferred);
            const bool ok = rc == 0 && out.failures() == before;
            if (!ok && out.failures() == before)
                out.countFailure(); // one count per controller
            out.journalRead(fetched.count(), ok);
            if (!why.isEmpty() && why != DriverErrorText(27))
                out.quoted(why);
            // A journal waiting for its batch: its unreadable records are known already.
            const bool waits = deferred.size() > waiting;
            for (int i = 0; i < (waits ? fetched.count() : int(res.outcome.size())); ++i) {
                if (waits ? !fetched.usable.value(i) : res.outcome[i] == EventStore::StoredBadDate)
                    out.quoted(DriverErrorText(27) + QStringLiteral(": ") +
                               EventStore::describeRaw(fetched, i));
            }
            if (deferred.size() >= Deferred)
                storeInBatches(deferred, store, out, {});
        }
        storeInBatches(deferred, store, out, {});
    } catch (const DbError& e) {
        out.fail(dbText(e));
        // What was read and spooled goes in now if it can; otherwise it waits in the spool.
        try {
            storeInBatches(deferred, store, out, {});
        } catch (const DbError& again) {
            out.fail(dbText(again));
        }
    }
    unlockSpool();
}

void JournalReader::storeLines(const SpooledJournal& j, const EventStore::Result& res,
                               SyncLogWriter& out)
{
    ISyncLog* log = out.log();
    if (!log)
        return;
    QString oks;
    auto flush = [&] {
        if (!oks.isEmpty())
            log->replaceLastLine(log->lastLine() + oks);
        oks.clear();
    };
    for (int i = 0; i < res.outcome.size(); ++i) {
        switch (res.outcome[i]) {
        case EventStore::Stored:
            oks += QStringLiteral(" - OK");
            break;
        case EventStore::StoredBadDate:
            flush();
            out.fail(DriverErrorText(27) + QStringLiteral(": ") + EventStore::describeRaw(j, i));
            break;
        case EventStore::UnknownController:
            flush();
            out.fail(QStringLiteral("Не найдено устройство: %1").arg(j.raw[i * 11 + 6]));
            break;
        }
    }
    flush();
}

bool JournalReader::storeEvents(const QList<TEventRec>& events, SyncLogWriter& out)
{
    out.add(QStringLiteral("Сохранение событий "));
    out.add(QString());
    if (!lockSpool(out))
        return true;
    EventStore store(m_db);
    try {
        replay(store, out);
        SpooledJournal j;
        j.database = databaseFile();
        j.mode = SpooledJournal::ByController;
        j.forgotten = true; // the driver no longer has the current list
        // Decoded already: the raw form is only the spool's copy.
        EventStore::fromEvents(j, events);
        if (j.count() > 0) {
            try {
                j.firstId = store.reserveIds(j.count());
            } catch (const DbError&) {
                // The database is busy: the identifiers are reserved when the journal is
                // stored, from the spool if need be.
                j.firstId = 0;
            }
            QString error;
            if (!m_spool->write(j, &error))
                out.fail(QStringLiteral("Очередь событий: ") + error);
        }
        EventStore::Result res;
        if (storeJournal(j, store, res, out))
            storeLines(j, res, out);
    } catch (const DbError& e) {
        out.fail(dbText(e));
    }
    unlockSpool();
    out.add(QStringLiteral("Чтение событий закончено"));
    return true;
}

int JournalReader::readAndStore(int controller, SyncLogWriter& out, QList<TEventRec>* read)
{
    out.add(QStringLiteral("Сохранение событий "));
    out.add(QString());
    // Another program holds the spool: nothing was read, and the caller must not take it for
    // a read.
    if (!lockSpool(out))
        return DriverBusyResult;
    EventStore store(m_db);
    int rc = 0;
    try {
        replay(store, out);
        EventStore::Result res;
        SpooledJournal fetched;
        QString why;
        rc =
            readJournal(SpooledJournal::ByController, 0, controller, store, res, fetched, why, out);
        EventStore::decode(fetched);
        for (int i = 0; read && i < fetched.count(); ++i)
            if (fetched.usable[i])
                read->append(fetched.events[i]);
        storeLines(fetched, res, out);
        if (rc != 0 && rc != 27)
            out.fail(why);
    } catch (const DbError& e) {
        out.fail(dbText(e));
    }
    unlockSpool();
    out.add(QStringLiteral("Чтение событий закончено"));
    return rc;
}

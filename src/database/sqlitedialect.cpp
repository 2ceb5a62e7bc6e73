#include "database/sqlitedialect.h"

#include <cerrno>

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QtGlobal>
#include <map>
#include <memory>
#include <sqlite3.h>

#include "database/dbengine.h"
#include "database/sqlexec.h"
#include "database/sqlitefunctions.h"

namespace {
QStringList firstColumn(QSqlQuery q)
{
    QStringList out;
    while (Sql::next(q))
        out << q.value(0).toString();
    return out;
}
} // namespace

QString SqliteDialect::columnDefinition(const FieldDef& f) const
{
    QString type;
    switch (f.type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::Boolean:
        type = QStringLiteral("INTEGER");
        break;
    case FieldType::AutoInc:
        type = QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        break;
    case FieldType::String:
        type = QStringLiteral("TEXT COLLATE CYR_NOCASE");
        break;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Memo:
        type = QStringLiteral("TEXT");
        break;
    case FieldType::Float:
        type = QStringLiteral("REAL");
        break;
    case FieldType::Blob:
        type = QStringLiteral("BLOB");
        break;
    }
    return quote(f.name.toUpper()) + QLatin1Char(' ') + type;
}

QStringList SqliteDialect::tableNames(const QSqlDatabase& db) const
{
    return firstColumn(Sql::exec(
        db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                           "'sqlite\\_%' ESCAPE '\\' ORDER BY name")));
}

QStringList SqliteDialect::columnNames(const QSqlDatabase& db, const QString& table) const
{
    return firstColumn(
        Sql::exec(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}));
}

QStringList SqliteDialect::indexNames(const QSqlDatabase& db, const QString& table) const
{
    return firstColumn(Sql::exec(db,
                                 QStringLiteral("SELECT name FROM sqlite_master WHERE type = "
                                                "'index' AND tbl_name = ? COLLATE NOCASE"),
                                 {table}));
}

QString SqliteDialect::counterIncrementSql(const QString& table, const QString& column,
                                           const QString& condition) const
{
    return QStringLiteral("UPDATE ") + quote(table) + QStringLiteral(" SET ") + quote(column) +
           QStringLiteral(" = ") + quote(column) + QStringLiteral(" + 1 WHERE ") + condition +
           QStringLiteral(" RETURNING ") + quote(column);
}

void SqliteDialect::prepareConnection(const QSqlDatabase& db) const
{
    if (!SqliteFunctions::registerAll(SqliteFunctions::handle(db)))
        throw DbError(DbErrorKind::General, QStringLiteral("cannot register the collation ") +
                                                QString::fromLatin1(SqliteFunctions::kCollation));
    // Also proves the file is a database at all (SQLITE_NOTADB otherwise).
    Sql::exec(db, QStringLiteral("PRAGMA journal_mode = WAL"));
    Sql::exec(db, QStringLiteral("PRAGMA busy_timeout = %1").arg(defaultLockWait()));
    // The journal's look-up indexes take each stored journal's events at scattered places: a
    // larger page cache and checkpoints of larger batches write each touched page once for
    // several journals instead of once per journal.
    Sql::exec(db, QStringLiteral("PRAGMA cache_size = -65536"));
    Sql::exec(db, QStringLiteral("PRAGMA wal_autocheckpoint = 16384"));
}

void SqliteDialect::beginWrite(const QSqlDatabase& db) const
{
    Sql::exec(db, QStringLiteral("BEGIN IMMEDIATE"));
}

void SqliteDialect::lockTable(const QSqlDatabase&, const QString&) const
{
    // BEGIN IMMEDIATE already holds the write lock of the whole database file.
}

bool SqliteDialect::inTransaction(const QSqlDatabase& db) const
{
    sqlite3* h = SqliteFunctions::handle(db);
    return h && sqlite3_get_autocommit(h) == 0;
}

namespace {
// Named locks are lock files beside the database file: every program on the directory sees
// them, and one whose holder died (on this computer) is taken over. They are never aged out,
// so a long job keeps its lock.
QMutex g_namedLocksMutex;
std::map<QString, std::unique_ptr<QLockFile>> g_namedLocks; // connection + name -> lock

QString namedLockKey(const QSqlDatabase& db, const QString& name)
{
    return db.connectionName() + QLatin1Char('\n') + name;
}
} // namespace

bool SqliteDialect::tryNamedLock(const QSqlDatabase& db, const QString& name) const
{
    const QString key = namedLockKey(db, name);
    QMutexLocker locker(&g_namedLocksMutex);
    if (g_namedLocks.count(key))
        return false; // held by this connection already: a second job on it waits its turn
    sqlite3* h = SqliteFunctions::handle(db);
    const char* file = h ? sqlite3_db_filename(h, "main") : nullptr;
    if (!file || !*file)
        return true; // a private database: nobody else can see it
    const QString dir = QFileInfo(QString::fromUtf8(file)).absolutePath();
    auto lock =
        std::make_unique<QLockFile>(dir + QStringLiteral("/") + name + QStringLiteral(".lock"));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError)
            return false;
        throw DbError(DbErrorKind::DirectoryLocked,
                      QStringLiteral("Не удалось создать файл блокировки в %1").arg(dir));
    }
    g_namedLocks[key] = std::move(lock);
    return true;
}

void SqliteDialect::releaseNamedLock(const QSqlDatabase& db, const QString& name) const
{
    QMutexLocker locker(&g_namedLocksMutex);
    g_namedLocks.erase(namedLockKey(db, name)); // unlocks
}

void SqliteDialect::setLockWait(const QSqlDatabase& db, int ms) const
{
    if (sqlite3* h = SqliteFunctions::handle(db))
        sqlite3_busy_timeout(h, ms);
}

bool SqliteDialect::isBusy(int code) const
{
    return classifyCode(code, QString()) == DbErrorKind::Busy;
}

namespace {
class SqliteWriteSession : public DbWriteSession
{
public:
    SqliteWriteSession(const QSqlDatabase& db, int lockWaitMs) : m_db(db)
    {
        m_previous = Sql::scalar(m_db, QStringLiteral("PRAGMA busy_timeout")).toInt();
        if (sqlite3* h = SqliteFunctions::handle(m_db))
            sqlite3_busy_timeout(h, qMax(lockWaitMs, 0));
    }
    ~SqliteWriteSession() override
    {
        if (sqlite3* h = SqliteFunctions::handle(m_db))
            sqlite3_busy_timeout(h, m_previous);
    }

private:
    QSqlDatabase m_db;
    int m_previous = 0;
};
} // namespace

std::unique_ptr<DbWriteSession> SqliteDialect::writeSession(const QSqlDatabase& db,
                                                            int lockWaitMs) const
{
    return std::make_unique<SqliteWriteSession>(db, lockWaitMs);
}

QStringList SqliteDialect::integrityProblems(const QSqlDatabase& db) const
{
    QStringList problems;
    try {
        QSqlQuery q = Sql::exec(db, QStringLiteral("PRAGMA integrity_check"));
        while (Sql::next(q)) {
            const QString line = q.value(0).toString();
            if (line != QLatin1String("ok"))
                problems << line;
        }
    } catch (const DbError& e) {
        // A page damaged badly enough stops the check itself: that is its finding.
        if (!e.entries().isEmpty() && classify(e.entries().last()) == DbErrorKind::Busy)
            throw;
        problems << e.message();
    }
    return problems;
}

DbErrorEntry SqliteDialect::entryOf(const QSqlError& error) const
{
    DbErrorEntry e;
    bool ok = false;
    e.code = error.nativeErrorCode().toInt(&ok);
    if (!ok)
        e.code = 0;
    e.message = error.databaseText().trimmed();
    if (e.message.isEmpty())
        e.message = error.driverText().trimmed();
    return e;
}

DbErrorKind SqliteDialect::classify(const DbErrorEntry& entry) const
{
    return classifyCode(entry.code, entry.message);
}

DbErrorKind SqliteDialect::classifyCode(int code, const QString& message)
{
    switch (code) {
    case SQLITE_CORRUPT_INDEX:
        return DbErrorKind::CorruptIndex;
    case SQLITE_CORRUPT_VTAB:
    case SQLITE_CORRUPT_SEQUENCE:
        return DbErrorKind::Corrupt;
    case SQLITE_IOERR_DATA:
    case SQLITE_IOERR_CORRUPTFS:
        return DbErrorKind::NotADatabase;
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_ROWID:
        return DbErrorKind::Duplicate;
    case SQLITE_AUTH_USER:
        return DbErrorKind::AccessDenied;
    case SQLITE_IOERR_UNLOCK:
        return DbErrorKind::UnlockFailed;
    case SQLITE_READONLY_DIRECTORY:
    case SQLITE_CANTOPEN_NOTEMPDIR:
    case SQLITE_IOERR_DIR_FSYNC:
    case SQLITE_IOERR_DIR_CLOSE:
        return DbErrorKind::DirectoryDenied;
    case SQLITE_IOERR_ACCESS:
        return DbErrorKind::FileDenied;
    case SQLITE_IOERR_LOCK:
    case SQLITE_IOERR_RDLOCK:
    case SQLITE_IOERR_CHECKRESERVEDLOCK:
        return DbErrorKind::DirectoryLocked;
    case SQLITE_IOERR_SHMSIZE:
        // The WAL index could not grow: the file system is full.
        return DbErrorKind::DiskFull;
    case SQLITE_IOERR_SHMOPEN:
    case SQLITE_IOERR_SHMLOCK:
    case SQLITE_IOERR_SHMMAP:
    case SQLITE_CANTOPEN_DIRTYWAL:
        return DbErrorKind::SharedState;
    default:
        break;
    }
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
        return DbErrorKind::Corrupt;
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
        return DbErrorKind::NotADatabase;
    case SQLITE_PROTOCOL:
        return DbErrorKind::LockProtocol;
    case SQLITE_FULL:
        return DbErrorKind::DiskFull;
    case SQLITE_CONSTRAINT:
        // Without extended codes only the message tells a duplicate key from other constraints.
        return code == SQLITE_CONSTRAINT &&
                       message.contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive)
                   ? DbErrorKind::Duplicate
                   : DbErrorKind::General;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return DbErrorKind::AccessDenied;
    case SQLITE_READONLY:
        return DbErrorKind::ReadOnly;
    case SQLITE_CANTOPEN:
        return DbErrorKind::NotFound;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DbErrorKind::Busy;
    default:
        return DbErrorKind::General;
    }
}

bool SqliteDialect::collationWorks(const QSqlDatabase& db, QString* detail) const
{
    QSqlQuery q =
        Sql::exec(db,
                  QStringLiteral("SELECT ? = ? COLLATE CYR_NOCASE, upper(?), lower(?), ? LIKE ?, "
                                 "? < ? COLLATE CYR_NOCASE"),
                  {QStringLiteral("Иванов"), QStringLiteral("иВАНОВ"), QStringLiteral("ёжик"),
                   QStringLiteral("ЁЖИК"), QStringLiteral("ИВАНОВ"), QStringLiteral("ив%"),
                   QStringLiteral("ежевика"), QStringLiteral("Ёж")});
    const bool ok = Sql::next(q) && q.value(0).toInt() == 1 &&
                    q.value(1).toString() == QStringLiteral("ЁЖИК") &&
                    q.value(2).toString() == QStringLiteral("ёжик") && q.value(3).toInt() == 1 &&
                    q.value(4).toInt() == 1;
    if (detail)
        *detail = ok ? QString::fromLatin1(SqliteFunctions::kCollation)
                     : QStringLiteral("Cyrillic comparison gives wrong results");
    return ok;
}

void SqliteDialect::snapshotTo(const QSqlDatabase& db, const QString& file) const
{
    // The online backup copies the pages as one read transaction sees them (the write-ahead log
    // included) without rebuilding the indexes, so it costs little more than a file copy.
    sqlite3* source = SqliteFunctions::handle(db);
    if (!source)
        throw DbError(DbErrorKind::General, QStringLiteral("Нет соединения с БД"));
    sqlite3* target = nullptr;
    const QByteArray path = QFile::encodeName(file);
    if (!DbEngine::makeDatabaseFile(file))
        throw DbError(DbErrorKind::FileDenied,
                      QStringLiteral("Копия БД не создана: файл уже есть или нет доступа: ") + file);
    int rc = sqlite3_open_v2(path.constData(), &target, SQLITE_OPEN_READWRITE, nullptr);
    // The copy is a private temporary file checked and then zipped or renamed: a rollback
    // journal and syncs on it would only slow the copy down.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(target, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr,
                          nullptr, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
        if (backup) {
            rc = sqlite3_backup_step(backup, -1);
            const int finished = sqlite3_backup_finish(backup);
            rc = rc == SQLITE_DONE ? finished : rc;
        } else {
            rc = sqlite3_errcode(target);
        }
    }
    const QString message = target ? QString::fromUtf8(sqlite3_errmsg(target)) : QString();
    // A write the file system refused for want of room is a full disk, whatever the engine
    // made of it (a file-size limit gives a plain write error).
    const int system = target ? sqlite3_system_errno(target) : 0;
    sqlite3_close(target);
    if (rc != SQLITE_OK) {
        QFile::remove(file);
        const bool noRoom = system == ENOSPC || system == EFBIG
#ifdef EDQUOT
                            || system == EDQUOT
#endif
            ;
        throw DbError(noRoom ? DbErrorKind::DiskFull : classifyCode(rc, message),
                      QStringLiteral("Копия БД не создана: ") + message);
    }
}

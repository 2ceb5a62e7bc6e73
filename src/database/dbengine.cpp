/*
 * Opens, re-opens and closes named Qt SQL connections, either to a directory holding one SQLite
 * file or to a PostgreSQL server database, and picks the dialect object that prepares each
 * connection and turns engine errors into DbError. openAlias reads the alias registry and sends
 * the call to openDirectory or openServer. Both re-use a connection name in place when its driver
 * matches, otherwise remove and re-add it; they then open it and run the dialect's
 * prepareConnection, closing the connection again if that throws. For a directory, file-system
 * write checks run before SQLite opens the file and are appended to any engine error afterwards.
 * ScopedConnection ties a unique name to openDirectory and removes the connection on failure or
 * destruction, and the remaining functions are start-up checks of the engine.
 */
#include "database/dbengine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <atomic>
#include <optional>
#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>

#include "database/aliasregistry.h"
#include "database/dberror.h"
#include "database/postgresdialect.h"
#include "database/serverconnectprobe.h"
#include "database/sqlexec.h"
#include "database/sqlitedialect.h"
#include "database/sqlitefunctions.h"

namespace {

// The engine says only "unable to open" or "readonly" for a database the file system does not
// let us write; the directory and the file tell which, in the operator's words.
std::optional<DbErrorEntry> writeAccessProblem(const QString& dir, const QString& file)
{
    // Both paths are encoded as QFile encodes file names, so access() checks the same bytes the
    // engine will open.
    const QByteArray d = QFile::encodeName(dir);
    const QByteArray f = QFile::encodeName(file);
    // A missing directory gives no entry here: the engine's own not-found error is left to stand
    // alone.
    if (::access(d.constData(), F_OK) != 0)
        return std::nullopt;
    // The directory exists but may not be written; the entry has code 0 because no engine code is
    // involved.
    if (::access(d.constData(), W_OK) != 0)
        return DbErrorEntry(
            0,
            QStringLiteral("Нет права записи в директорию %1").arg(QDir::toNativeSeparators(dir)),
            {}, DbErrorKind::DirectoryDenied);
    // Only an existing file is checked, so a file not yet made in a writable directory yields no
    // entry.
    if (::access(f.constData(), F_OK) == 0 && ::access(f.constData(), W_OK) != 0)
        return DbErrorEntry(0,
                            QStringLiteral("Файл БД %1 доступен только для чтения")
                                .arg(QDir::toNativeSeparators(file)),
                            {}, DbErrorKind::ReadOnly);
    return std::nullopt;
}

// The file-system reason is appended as the last entry, so DbError::kind() and code(), which read
// the last entry, report it instead of the engine's bare message; the context is kept, and without
// a problem e is returned unchanged.
DbError withAccessProblem(const DbError& e, const QString& dir, const QString& file)
{
    const auto problem = writeAccessProblem(dir, file);
    if (!problem)
        return e;
    QList<DbErrorEntry> entries = e.entries();
    entries.append(*problem);
    return DbError(entries, e.context());
}

} // namespace

namespace DbEngine {

QString databaseFile(const QString& dir)
{
    // A relative dir resolves against the current working directory; "/data/acs" gives
    // "/data/acs/acsdata.db".
    return QDir(dir).absoluteFilePath(QString::fromLatin1(kDatabaseFileName));
}

bool databaseExists(const QString& dir)
{
    // A blank or whitespace-only dir counts as no database, rather than being resolved to a file
    // in the working directory.
    return !dir.trimmed().isEmpty() && QFileInfo(databaseFile(dir)).isFile();
}

bool makeDatabaseFile(const QString& file)
{
    // O_EXCL makes the call fail when the file already exists, so an existing database is never
    // truncated. Mode 0666 is reduced by the process umask; umask 002 gives 0664. O_CLOEXEC keeps
    // the descriptor out of child processes.
    const int fd =
        ::open(QFile::encodeName(file).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

QSqlDatabase openDirectory(const QString& connectionName, const QString& dir, bool create)
{
    const QString file = databaseFile(dir);
    // With create = false, a missing file is reported as NotFound before any connection is added
    // under the name.
    if (dir.trimmed().isEmpty() || (!create && !QFileInfo(file).isFile()))
        throw DbError(DbErrorKind::NotFound,
                      QStringLiteral("unable to open database file: ") + file);

    // Every connection writes (the WAL files beside the database, the operator's start
    // information), so a database we may not write is refused before the engine half-opens it.
    if (const auto problem = writeAccessProblem(dir, file))
        throw DbError({*problem}, file);

    // An existing SQLite connection of that name is closed and re-used, so the QSqlDatabase copies
    // others hold keep referring to it; one of another driver is dropped, because its driver
    // cannot be switched.
    QSqlDatabase db;
    if (QSqlDatabase::contains(connectionName)) {
        db = QSqlDatabase::database(connectionName, false);
        db.close();
        if (db.driverName() != QLatin1String("QSQLITE")) {
            // This function's own copy is released before removeDatabase, so the removal does not
            // run while a copy is still held here.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName);
        }
    }
    if (!db.isValid())
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    // The result is ignored: when the file cannot be made, the open below with mode=rwc still
    // tries and the engine reports the failure.
    if (create && !QFileInfo::exists(file))
        makeDatabaseFile(file); // a failure is the engine's to report

    // A URI with mode=rw refuses to create the file; mode=rwc creates it.
    const QString uri = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) +
                        (create ? QStringLiteral("?mode=rwc") : QStringLiteral("?mode=rw"));
    db.setDatabaseName(uri);
    // QSQLITE_OPEN_URI makes the driver read the name as a URI, so the mode parameter takes
    // effect; the busy timeout is kBusyTimeoutMs, 5000 ms.
    db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    // The dialect translates the engine error, and any write-access reason found now is appended
    // to it.
    if (!db.open())
        throw withAccessProblem(dialect(db).error(db.lastError(), file), dir, file);
    // A connection that failed its preparation is not left open half-prepared.
    auto closeOnFailure = qScopeGuard([&db] { db.close(); });
    try {
        // Preparation may be the first write to the file, so its DbError also gets the access
        // check. Other exception types pass through, and the guard still closes the connection.
        dialect(db).prepareConnection(db);
    } catch (const DbError& e) {
        throw withAccessProblem(e, dir, file);
    }
    closeOnFailure.dismiss();
    return db;
}

QSqlDatabase openAlias(const QString& connectionName, const QString& aliasName)
{
    // A fresh registry is read on each call; the driver names are compared exactly, so "Postgres"
    // counts as an unknown type.
    const AliasRegistry reg;
    if (!reg.exists(aliasName))
        throw DbError(DbErrorKind::NotFound, QStringLiteral("Псевдоним БД не найден: ") + aliasName);
    const AliasDef a = reg.alias(aliasName);
    if (a.driver == QLatin1String("POSTGRES"))
        return openServer(connectionName, a);
    if (a.driver != QLatin1String("SQLITE"))
        throw DbError(DbErrorKind::NotFound,
                      QStringLiteral("Псевдоним БД %1: неизвестный тип БД %2").arg(aliasName, a.driver));
    if (a.path.trimmed().isEmpty())
        throw DbError(DbErrorKind::NotFound,
                      QStringLiteral("Псевдоним БД %1: не указана директория БД (PATH)").arg(aliasName));
    // An alias never creates a database: a missing file is NotFound.
    return openDirectory(connectionName, a.path, false);
}

QSqlDatabase openServer(const QString& connectionName, const AliasDef& a)
{
    // The database name is checked before the driver, so a bad alias is reported even where QPSQL
    // is not installed.
    if (a.database.trimmed().isEmpty())
        throw DbError(DbErrorKind::NotFound,
                      QStringLiteral("Псевдоним БД %1: не указано имя БД на сервере (DATABASE)").arg(a.name));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        throw DbError(DbErrorKind::NotFound,
                      QStringLiteral("Не установлен драйвер PostgreSQL (QPSQL)"));
    // Re-opened in place, as a directory connection is: the copies others hold stay valid.
    QSqlDatabase db;
    if (QSqlDatabase::contains(connectionName)) {
        db = QSqlDatabase::database(connectionName, false);
        db.close();
        if (db.driverName() != QLatin1String("QPSQL")) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName);
        }
    }
    if (!db.isValid())
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    // An empty host, port or user is left to the client library (PGHOST and so on); the
    // password comes from ~/.pgpass or PGPASSWORD, never from us. Each is set, so nothing of
    // an earlier opening of the connection stays.
    db.setHostName(a.host);
    // A port of 0 or less becomes -1, which leaves the port unset for the client library.
    db.setPort(a.port > 0 ? a.port : -1);
    db.setDatabaseName(a.database);
    db.setUserName(a.user);
    // An empty sslMode sets empty options, which clears those of an earlier opening.
    db.setConnectOptions(a.sslMode.isEmpty() ? QString() : QStringLiteral("sslmode=") + a.sslMode);
    // For user "acs", host "db1", port 5432 and database "acsdata" this gives
    // "acs@db1:5432/acsdata"; an unset port shows as 0.
    const QString where =
        QStringLiteral("%1@%2:%3/%4").arg(a.user, a.host).arg(a.port).arg(a.database);
    if (!db.open()) {
        const QSqlError failure = db.lastError();
        DbError e = dialect(db).error(failure, where);
        // The client library gives no SQLSTATE for a connection that failed: the server is
        // asked why, so that a missing database, a server that is down and a refused user are
        // told apart.
        if (failure.nativeErrorCode().trimmed().isEmpty() && !e.entries().isEmpty()) {
            DbErrorEntry entry = e.entries().last();
            entry.state = ServerConnectProbe::failureState(a, failure);
            entry.kind = PostgresDialect::classifyState(entry.state);
            throw DbError({entry}, where);
        }
        throw e;
    }
    // Unlike the directory case, a DbError from preparation is not extended; it propagates as is
    // after the guard closes the connection.
    auto closeOnFailure = qScopeGuard([&db] { db.close(); });
    dialect(db).prepareConnection(db);
    closeOnFailure.dismiss();
    return db;
}

// An unknown name is a no-op.
void close(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        // The local copy lives in an inner scope so it is destroyed before removeDatabase, leaving
        // no copy held by this function.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

QString uniqueConnectionName(const QString& prefix)
{
    // The atomic counter is shared by every prefix and every thread, so names never repeat within
    // the process: the first call with "acs_verify" gives "acs_verify_1".
    static std::atomic<int> counter{0};
    return QStringLiteral("%1_%2").arg(prefix).arg(++counter);
}

bool engineVersionOk(QString* detail)
{
    // SQLite's version number is X*1000000 + Y*1000 + Z, so 3.35.0 is 3035000 and passes, while
    // 3.34.1 is 3034001 and fails; detail is filled in either case.
    const int v = sqlite3_libversion_number();
    if (detail)
        *detail = QStringLiteral("SQLite %1").arg(QString::fromLatin1(sqlite3_libversion()));
    return v >= kMinSqliteVersion;
}

bool collationOk(const QSqlDatabase& db, QString* detail)
{
    try {
        // A DbError becomes false with its message in detail; any other exception propagates.
        return dialect(db).collationWorks(db, detail);
    } catch (const DbError& e) {
        if (detail)
            *detail = e.message();
        return false;
    }
}

bool verificationAvailable()
{
    const QString name = uniqueConnectionName(QStringLiteral("acs_verify"));
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (db.open() && SqliteFunctions::registerAll(SqliteFunctions::handle(db))) {
            try {
                Sql::exec(db, QStringLiteral("CREATE TABLE T (A TEXT COLLATE CYR_NOCASE)"));
                Sql::exec(db, QStringLiteral("CREATE UNIQUE INDEX T_PK ON T (A)"));
                Sql::exec(db, QStringLiteral("INSERT INTO T VALUES (?)"), {QStringLiteral("Я")});
                Sql::exec(db, QStringLiteral("REINDEX T"));
                ok = Sql::scalar(db, QStringLiteral("PRAGMA integrity_check")).toString() ==
                     QLatin1String("ok");
            } catch (const DbError&) {
                ok = false;
            }
        }
        // The connection is closed and its copy destroyed before the name is removed.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Function-local statics: each dialect is created on first use and shared by every connection.
SqlDialect& defaultDialect()
{
    static SqliteDialect sqlite;
    return sqlite;
}

SqlDialect& postgresDialect()
{
    static PostgresDialect postgres;
    return postgres;
}

SqlDialect& dialect(const QSqlDatabase& db)
{
    // Any driver other than QPSQL gets the SQLite dialect, including an invalid connection with an
    // empty driver name.
    return db.driverName() == QLatin1String("QPSQL") ? postgresDialect() : defaultDialect();
}

SqlDialect& dialect(const QSqlDriver* driver)
{
    // A null driver also gets the SQLite dialect.
    return driver && driver->dbmsType() == QSqlDriver::PostgreSQL ? postgresDialect()
                                                                  : defaultDialect();
}

bool isServer(const QSqlDatabase& db)
{
    return db.driverName() == QLatin1String("QPSQL");
}

bool driverAvailable()
{
    return QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"));
}

} // namespace DbEngine

// The name is made in the initialiser list, before the guard exists; when openDirectory throws,
// the guard drops m_db and removes whatever connection was added under the name.
ScopedConnection::ScopedConnection(const QString& prefix, const QString& dir, bool create)
    : m_name(DbEngine::uniqueConnectionName(prefix))
{
    // A failed open leaves no connection behind under the name.
    auto removeOnFailure = qScopeGuard([this] {
        m_db = QSqlDatabase();
        DbEngine::close(m_name);
    });
    m_db = DbEngine::openDirectory(m_name, dir, create);
    removeOnFailure.dismiss();
}

ScopedConnection::~ScopedConnection()
{
    // m_db is emptied first so close() removes the connection without this object still holding a
    // copy.
    m_db = QSqlDatabase();
    DbEngine::close(m_name);
}

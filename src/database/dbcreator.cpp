/*
 * Creates the system's tables and initial data in a directory database or on a server, and tells
 * whether a directory already holds a database of the system. Both creation paths open a
 * connection, run createContent in one transaction that refuses when a system table is already
 * present, close the connection, and only then record the alias in the alias registry.
 * DirHasNoDatabase first looks for table files of the older engine by suffix and base name, then
 * opens an existing database file; a file that cannot be read counts as a database.
 * EnsureServerDatabase connects to the server's "postgres" database and creates the named database
 * when pg_database lacks it. Failures are shown to the operator, except in EnsureServerDatabase,
 * which hands its text back through `error`.
 */
#include "database/dbcreator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "common/messageservice.h"
#include "database/aliasregistry.h"
#include "database/classifydberror.h"
#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/initialdata.h"
#include "database/schema.h"
#include "database/serverconnectprobe.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"

namespace {

const char* const kFoundText = "В выбранной директории обнаружена БД системы Arvena-S-77";
const char* const kFoundOnServerText = "На сервере обнаружена БД системы Arvena-S-77";

// True as soon as any table the dialect lists is a system table of Schema; an empty database gives
// false.
bool holdsSystemTable(const QSqlDatabase& db)
{
    for (const QString& t : DbEngine::dialect(db).tableNames(db))
        if (Schema::isSystemTable(t))
            return true;
    return false;
}

// The files the older engine kept per table: the table, its primary and secondary indexes, its
// memo and validity files, its family file.
bool isOlderEngineTableFile(const QFileInfo& f)
{
    // Suffixes such as DB, PX, VAL, X0A or YG3 match; "CLIENTS.X0A" counts only when CLIENTS is a
    // table of Schema, and "A.B.DB" never counts, because its base name "A.B" holds a dot.
    static const QRegularExpression ext(
        QStringLiteral("^(DB|PX|MB|VAL|FAM|TV|TVF|[XY][0-9A-F]{2}|[XY]G[0-9A-F])$"),
        QRegularExpression::CaseInsensitiveOption);
    return ext.match(f.suffix()).hasMatch() && f.completeBaseName().indexOf('.') < 0 &&
           Schema::table(f.completeBaseName()) != nullptr;
}

bool holdsOlderEngineTable(const QString& dir)
{
    // Hidden and system files are listed too, so such table files still count.
    const QFileInfoList files =
        QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& f : files)
        if (isOlderEngineTableFile(f))
            return true;
    return false;
}

// `cls` is the class from ClassifyDbError, or 12 where the alias file could not be written;
// DbErrorText gives its text.
void showFailure(int cls, const QString& message)
{
    Msg::error(QStringLiteral("Не удалось создать базу данных\r\nКласс=%1\r\nСообщение=%2")
                   .arg(DbErrorText(cls), message));
}

void removeDatabaseFiles(const QString& file)
{
    // The database file and its side files; callers use this only when no file existed before the
    // failed creation, so an existing database is never removed.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
}

// Tables, indexes and initial content in one transaction; false (told) when the database
// already holds a table of the system. Throws DbError.
bool createContent(const QSqlDatabase& db, SqlDialect& d, const QString& serverLocation = {})
{
    // The check for system tables and all creation run in this one transaction; a throwing
    // statement leaves the commit unreached.
    SqlTransaction tx(db);
    // Never replace a table of an existing database.
    if (holdsSystemTable(db)) {
        tx.rollback();
        // An empty `serverLocation` means a directory; otherwise the server text is followed by ":
        // " and the location.
        Msg::information(serverLocation.isEmpty() ? QString::fromUtf8(kFoundText)
                                                  : QString::fromUtf8(kFoundOnServerText) +
                                                        QStringLiteral(": ") + serverLocation);
        return false;
    }
    for (const TableDef& t : Schema::tables()) {
        Sql::exec(db, d.createTableSql(t));
        for (const IndexDef& i : t.indexes)
            Sql::exec(db, d.createIndexSql(t, i));
    }
    // Initial content runs only after every table and index exists, so its statements may refer to
    // any table.
    for (const InitialStatement& s : InitialDataScript())
        Sql::exec(db, s.sql, s.params);
    tx.commit();
    return true;
}

} // namespace

bool CreateServerDatabase(const QString& aliasName, const AliasDef& server)
{
    const QString connection = DbEngine::uniqueConnectionName(QStringLiteral("acs_create"));
    bool created = false;
    try {
        const QSqlDatabase db = DbEngine::openServer(connection, server);
        // A found system table gives false here, and the registry below is then left untouched.
        created = createContent(db, DbEngine::dialect(db), server.location());
    } catch (const DbError& e) {
        // The connection is closed on the failure path as well as after success.
        DbEngine::close(connection);
        showFailure(ClassifyDbError(e), DbErrorDecidingMessage(e));
        return false;
    }
    DbEngine::close(connection);
    if (!created)
        return false;
    AliasRegistry reg;
    if (!reg.setServer(aliasName, server)) {
        showFailure(12, QStringLiteral("Не удалось записать ") + reg.filePath());
        return false;
    }
    return true;
}

bool DirHasNoDatabase(const QString& dir)
{
    if (holdsOlderEngineTable(dir)) {
        Msg::information(QString::fromUtf8(kFoundText));
        return false;
    }
    if (!DbEngine::databaseExists(dir))
        return true;
    // Starts as found, so any path that does not prove the database free reports it occupied.
    bool found = true;
    try {
        ScopedConnection c(QStringLiteral("acs_dircheck"), dir);
        found = holdsSystemTable(c.db());
    } catch (const DbError&) {
        // A database file that cannot be opened or read is treated as a database of the system and
        // is never overwritten.
        found = true;
    }
    if (found)
        Msg::information(QString::fromUtf8(kFoundText));
    return !found;
}

bool CreateDatabaseFiles(const QString& aliasName, const QString& dir)
{
    const QString path = QDir(dir).absolutePath();
    if (!QFileInfo(path).isDir()) {
        if (!Msg::question(
                QStringLiteral("Папка %1 - не существует\r\nее следует создать").arg(path)))
            return false;
        if (!QDir().mkpath(path)) {
            Msg::error(QStringLiteral("Не удалось создать директорию"));
            return false;
        }
    }

    const QString file = DbEngine::databaseFile(path);
    // Recorded before the connection opens, so cleanup after a failure deletes the files only when
    // none were there before.
    const bool fileExisted = QFileInfo::exists(file);
    bool created = false;
    try {
        ScopedConnection c(QStringLiteral("acs_create"), path, true);
        const QSqlDatabase& db = c.db();
        SqlDialect& d = DbEngine::dialect(db);
        created = createContent(db, d);
        if (!created)
            return false;
    } catch (const DbError& e) {
        if (!fileExisted)
            removeDatabaseFiles(file);
        showFailure(ClassifyDbError(e), DbErrorDecidingMessage(e));
        return false;
    }
    Q_ASSERT(created);

    AliasRegistry reg;
    // A server alias becomes a directory alias: the new database is the one it names.
    const bool pointed = reg.exists(aliasName) && !reg.alias(aliasName).isServer()
                             ? reg.setPath(aliasName, path)
                             : reg.createStandard(aliasName, path);
    // The content is already committed; a failed registry write still returns false.
    if (!pointed) {
        showFailure(12, QStringLiteral("Не удалось записать ") + reg.filePath());
        return false;
    }
    return true;
}

bool EnsureServerDatabase(const AliasDef& server, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // The name goes into CREATE DATABASE, which takes no parameter: only a plain identifier.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    // A letter or "_" followed by at most 62 letters, digits or "_": "acs_main" passes, "1db" and
    // "my-db" are refused.
    if (!plain.match(server.database).hasMatch())
        return fail(QStringLiteral("Недопустимое имя базы данных: %1 (допустимы латинские "
                                   "буквы, цифры и _, не более 63 знаков, первая - не цифра)")
                        .arg(server.database));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return fail(QStringLiteral("Не установлен драйвер PostgreSQL (QPSQL)"));
    const QString connection = DbEngine::uniqueConnectionName(QStringLiteral("acs_maintenance"));
    QString why;
    {
        // The maintenance database itself is never prepared for our use (no collation there).
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        if (!server.host.isEmpty())
            db.setHostName(server.host);
        if (server.port > 0)
            db.setPort(server.port);
        if (!server.user.isEmpty())
            db.setUserName(server.user);
        if (!server.sslMode.isEmpty())
            db.setConnectOptions(QStringLiteral("sslmode=") + server.sslMode);
        // The target database may not exist yet, so the connection goes to the server's
        // maintenance database.
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open()) {
            // The operator's words first, the server's own after.
            AliasDef maintenance = server;
            maintenance.database = db.databaseName();
            const QSqlError failure = db.lastError();
            // The server's text when it gave one, else the driver's; the kind NotFound steers the
            // text for a failed connection.
            DbErrorEntry entry(0,
                               failure.databaseText().trimmed().isEmpty() ? failure.driverText()
                                                                          : failure.databaseText(),
                               ServerConnectProbe::failureState(maintenance, failure));
            entry.kind = DbErrorKind::NotFound;
            why = ServerConnectFailureText(DbError({entry}));
            if (why.isEmpty())
                why = entry.message.simplified();
        } else {
            QSqlQuery q(db);
            if (!q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"))) {
                why = q.lastError().text();
            } else {
                q.addBindValue(server.database);
                if (!q.exec())
                    why = q.lastError().text();
                else if (!q.next()) {
                    // Frees the SELECT's result before the same query object runs CREATE DATABASE.
                    q.finish();
                    // Quoted as written: the alias's DATABASE names it with its letter case.
                    if (!q.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(server.database)) &&
                        q.lastError().nativeErrorCode() != QLatin1String("42P04"))
                        why = q.lastError().text();
                }
            }
        }
        db.close();
    }
    // Removed only after the block, once the QSqlDatabase handle using the connection has gone out
    // of scope.
    QSqlDatabase::removeDatabase(connection);
    if (!why.isEmpty())
        return fail(QStringLiteral("Не удалось создать базу данных %1 на сервере: %2")
                        .arg(server.database, why.trimmed()));
    return true;
}

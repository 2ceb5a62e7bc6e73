#include "database/dbcreator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "common/messageservice.h"
#include "database/aliasregistry.h"
#include "database/classifydberror.h"
#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/initialdata.h"
#include "database/schema.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"

namespace {

const char* const kFoundText = "В выбранной директории обнаружена БД системы Arvena-S-77";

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
    static const QRegularExpression ext(
        QStringLiteral("^(DB|PX|MB|VAL|FAM|TV|TVF|[XY][0-9A-F]{2}|[XY]G[0-9A-F])$"),
        QRegularExpression::CaseInsensitiveOption);
    return ext.match(f.suffix()).hasMatch() && f.completeBaseName().indexOf('.') < 0 &&
           Schema::table(f.completeBaseName()) != nullptr;
}

bool holdsOlderEngineTable(const QString& dir)
{
    const QFileInfoList files =
        QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& f : files)
        if (isOlderEngineTableFile(f))
            return true;
    return false;
}

void showFailure(int cls, const QString& message)
{
    Msg::error(QStringLiteral("Не удалось создать базу данных\r\nКласс=%1\r\nСообщение=%2")
                   .arg(DbErrorText(cls), message));
}

void removeDatabaseFiles(const QString& file)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
}

// Tables, indexes and initial content in one transaction; false (told) when the database
// already holds a table of the system. Throws DbError.
bool createContent(const QSqlDatabase& db, SqlDialect& d)
{
    SqlTransaction tx(db);
    // Never replace a table of an existing database.
    if (holdsSystemTable(db)) {
        tx.rollback();
        Msg::information(QString::fromUtf8(kFoundText));
        return false;
    }
    for (const TableDef& t : Schema::tables()) {
        Sql::exec(db, d.createTableSql(t));
        for (const IndexDef& i : t.indexes)
            Sql::exec(db, d.createIndexSql(t, i));
    }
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
        created = createContent(db, DbEngine::dialect(db));
    } catch (const DbError& e) {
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
    bool found = true;
    try {
        ScopedConnection c(QStringLiteral("acs_dircheck"), dir);
        found = holdsSystemTable(c.db());
    } catch (const DbError&) {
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
    const bool pointed =
        reg.exists(aliasName) ? reg.setPath(aliasName, path) : reg.createStandard(aliasName, path);
    if (!pointed) {
        showFailure(12, QStringLiteral("Не удалось записать ") + reg.filePath());
        return false;
    }
    return true;
}

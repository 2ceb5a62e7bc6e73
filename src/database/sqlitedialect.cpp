#include "database/sqlitedialect.h"

#include <sqlite3.h>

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

void SqliteDialect::beginWrite(const QSqlDatabase& db) const
{
    Sql::exec(db, QStringLiteral("BEGIN IMMEDIATE"));
}

bool SqliteDialect::inTransaction(const QSqlDatabase& db) const
{
    sqlite3* h = SqliteFunctions::handle(db);
    return h && sqlite3_get_autocommit(h) == 0;
}

void SqliteDialect::setLockWait(const QSqlDatabase& db, int ms) const
{
    if (sqlite3* h = SqliteFunctions::handle(db))
        sqlite3_busy_timeout(h, ms);
}

bool SqliteDialect::isBusy(int code) const
{
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

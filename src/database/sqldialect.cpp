/*
 * Shared defaults for the engine dialects: error wrapping, identifier quoting, DDL text built from
 * the schema description, and a catalogue gathered table by table. An engine overrides only what
 * differs. The whole-database check and the snapshot refuse here by throwing DbError.
 */
#include "database/sqldialect.h"

#include "database/sqlexec.h"

DbError SqlDialect::error(const QSqlError& error, const QString& context) const
{
    DbErrorEntry e = entryOf(error);
    e.kind = classify(e);
    // Unclassified is mapped to General, so a DbError built here never carries the Unclassified
    // kind.
    if (e.kind == DbErrorKind::Unclassified)
        e.kind = DbErrorKind::General;
    return DbError({e}, context);
}

QString SqlDialect::quote(const QString& identifier) const
{
    QString s = identifier;
    // Inner quotes are doubled, so the name a"b becomes "a""b" and the identifier can't end early.
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString SqlDialect::createTableSql(const TableDef& table) const
{
    QStringList cols;
    for (const FieldDef& f : table.fields)
        cols << columnDefinition(f);
    return QStringLiteral("CREATE TABLE ") + quote(table.name) + QStringLiteral(" (") +
           cols.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString SqlDialect::createIndexSql(const TableDef& table, const IndexDef& index) const
{
    QStringList cols;
    for (const QString& f : index.fields)
        cols << quote(f.toUpper());
    return QStringLiteral("CREATE ") + (index.unique ? QStringLiteral("UNIQUE ") : QString()) +
           QStringLiteral("INDEX ") + quote(Schema::indexName(table, index)) +
           QStringLiteral(" ON ") + quote(table.name) + QStringLiteral(" (") +
           cols.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString SqlDialect::dropIndexSql(const QString& indexName) const
{
    // IF EXISTS makes dropping an index that is already gone succeed silently.
    return QStringLiteral("DROP INDEX IF EXISTS ") + quote(indexName);
}

QString SqlDialect::addColumnSql(const QString& table, const FieldDef& field) const
{
    return QStringLiteral("ALTER TABLE ") + quote(table) + QStringLiteral(" ADD COLUMN ") +
           columnDefinition(field);
}

QStringList SqlDialect::integrityProblems(const QSqlDatabase&) const
{
    throw DbError(DbErrorKind::General,
                  QStringLiteral("Полная проверка БД для %1 не поддерживается").arg(name()));
}

void SqlDialect::lockSchema(const QSqlDatabase&) const {}

SqlDialect::Catalogue SqlDialect::catalogue(const QSqlDatabase& db) const
{
    Catalogue c;
    // One tableNames query, then two queries per table. The keys are upper-cased so lookups don't
    // depend on how the engine stores the case of a name.
    for (const QString& table : tableNames(db)) {
        const QString t = table.toUpper();
        for (const QString& column : columnNames(db, table))
            c.columns[t] << column.toUpper();
        for (const QString& index : indexNames(db, table))
            c.indexes[t] << index.toUpper();
    }
    return c;
}

void SqlDialect::snapshotTo(const QSqlDatabase&, const QString&) const
{
    throw DbError(DbErrorKind::General,
                  QStringLiteral("Копирование БД на сервере выполняется средствами сервера"));
}

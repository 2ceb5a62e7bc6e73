#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>

#include "database/dberror.h"
#include "database/schema.h"

class QSqlError;

// Engine settings in force for a run of writes on one connection, put back when it ends.
class DbWriteSession
{
public:
    virtual ~DbWriteSession() = default;
};

// What differs between the engines we run on. Everything else is written once in the SQL both
// engines speak. Identifiers passed in come from the schema description, never from outside.
class SqlDialect
{
public:
    virtual ~SqlDialect() = default;

    virtual QString name() const = 0; // the alias DRIVER value: "SQLITE", later "POSTGRES"
    virtual QString quote(const QString& identifier) const;

    // DDL from the table description.
    virtual QString columnDefinition(const FieldDef& field) const = 0;
    virtual QString createTableSql(const TableDef& table) const;
    virtual QString createIndexSql(const TableDef& table, const IndexDef& index) const;
    virtual QString dropIndexSql(const QString& indexName) const;
    virtual QString addColumnSql(const QString& table, const FieldDef& field) const;

    // Catalogue: names as the engine keeps them.
    virtual QStringList tableNames(const QSqlDatabase& db) const = 0;
    virtual QStringList columnNames(const QSqlDatabase& db, const QString& table) const = 0;
    virtual QStringList indexNames(const QSqlDatabase& db, const QString& table) const = 0;
    // Every table's columns (in their order) and index names at once, upper case, by upper-case
    // table name: what the start-up's table check reads. By default asked table by table; a
    // server answers it in one catalogue query instead of a round trip per table.
    struct Catalogue
    {
        QHash<QString, QStringList> columns;
        QHash<QString, QStringList> indexes;
    };
    virtual Catalogue catalogue(const QSqlDatabase& db) const;

    // One statement that adds one to `column` of the rows matching `condition` and returns the
    // new value: the counter is never read and written back in two steps.
    virtual QString counterIncrementSql(const QString& table, const QString& column,
                                        const QString& condition) const = 0;

    // Everything a fresh connection of ours needs before its first statement (collation and
    // functions, journal, lock wait). Throws DbError.
    virtual void prepareConnection(const QSqlDatabase& db) const = 0;

    // Begins a transaction holding the write lock from the start (exclusive write access).
    virtual void beginWrite(const QSqlDatabase& db) const = 0;
    // Inside a write transaction: no other connection writes the table until it ends (index
    // rebuild). Throws DbError when the lock cannot be had.
    virtual void lockTable(const QSqlDatabase& db, const QString& table) const = 0;
    virtual bool inTransaction(const QSqlDatabase& db) const = 0;
    // A lock between workstations, named by the job it keeps apart ("config"): held by this
    // connection, outside any transaction, until released or the connection (or its program)
    // ends. Never waits: false when another connection holds it. Throws DbError.
    virtual bool tryNamedLock(const QSqlDatabase& db, const QString& name) const = 0;
    virtual void releaseNamedLock(const QSqlDatabase& db, const QString& name) const = 0;
    // Inside a write transaction: no other connection changes the schema (creates a table)
    // until it ends, so "look, then create" cannot run twice at once. By default the write
    // lock of beginWrite already covers it.
    virtual void lockSchema(const QSqlDatabase& db) const;
    // How long a statement waits for a lock held by another connection before failing.
    virtual void setLockWait(const QSqlDatabase& db, int ms) const = 0;
    virtual int defaultLockWait() const = 0;
    // True for engine codes that mean "another connection holds the lock".
    virtual bool isBusy(int code) const = 0;

    // A run of writes that must not wait longer than lockWaitMs for another connection's lock
    // (0: fail at once when busy). The previous wait comes back when the session goes.
    virtual std::unique_ptr<DbWriteSession> writeSession(const QSqlDatabase& db,
                                                         int lockWaitMs) const = 0;

    // The engine's full check of every page, table and index of the database: what it found
    // wrong, empty when sound. Slow on a large database (reads all of it); the start-up check
    // does not run it. Throws DbError when the check itself cannot run (by default: an engine
    // without such a check never reports itself sound).
    // Whether the connection compares, orders and maps the case of Cyrillic text as the
    // program needs; detail names the collation or what went wrong. May throw DbError.
    virtual bool collationWorks(const QSqlDatabase& db, QString* detail) const = 0;
    virtual QStringList integrityProblems(const QSqlDatabase& db) const;

    // A consistent copy of the whole database, committed transactions included, written to
    // `file` (which must not exist) while others may go on using it. Throws DbError; an engine
    // whose copies are made by its server's own tools refuses.
    virtual void snapshotTo(const QSqlDatabase& db, const QString& file) const;

    // Errors: the engine's own code and message as one entry, and what it means.
    virtual DbErrorEntry entryOf(const QSqlError& error) const = 0;
    virtual DbErrorKind classify(const DbErrorEntry& entry) const = 0;
    // The DbError of a failed call of this engine, classified.
    DbError error(const QSqlError& error, const QString& context = {}) const;
};

#pragma once

#include "database/sqldialect.h"

// PostgreSQL: one server database shared by every workstation. Names are kept in lower case (the
// server folds the unquoted names of the SQL written once for both engines); text columns use
// the collation CYR_NOCASE the dialect creates: ICU, case-insensitive (a nondeterministic
// collation), or the server's Russian locale where the server has no ICU.
class PostgresDialect : public SqlDialect
{
public:
    static constexpr const char* kCollation = "cyr_nocase";
    // The advisory lock key of exclusive access to the whole database (table check, restore).
    static constexpr qint64 kExclusiveKey = 0x414353; // "ACS"
    static constexpr qint64 kSchemaKey = 0x41435344;  // "ACSD"

    QString name() const override { return QStringLiteral("POSTGRES"); }
    QString quote(const QString& identifier) const override;
    QString columnDefinition(const FieldDef& field) const override;
    QStringList tableNames(const QSqlDatabase& db) const override;
    QStringList columnNames(const QSqlDatabase& db, const QString& table) const override;
    QStringList indexNames(const QSqlDatabase& db, const QString& table) const override;
    Catalogue catalogue(const QSqlDatabase& db) const override;
    QString counterIncrementSql(const QString& table, const QString& column,
                                const QString& condition) const override;
    void prepareConnection(const QSqlDatabase& db) const override;
    void beginWrite(const QSqlDatabase& db) const override;
    void lockTable(const QSqlDatabase& db, const QString& table) const override;
    void lockSchema(const QSqlDatabase& db) const override;
    bool inTransaction(const QSqlDatabase& db) const override;
    bool tryNamedLock(const QSqlDatabase& db, const QString& name) const override;
    void releaseNamedLock(const QSqlDatabase& db, const QString& name) const override;
    void setLockWait(const QSqlDatabase& db, int ms) const override;
    int defaultLockWait() const override { return 5000; }
    bool isBusy(int code) const override;
    std::unique_ptr<DbWriteSession> writeSession(const QSqlDatabase& db,
                                                 int lockWaitMs) const override;
    bool collationWorks(const QSqlDatabase& db, QString* detail) const override;
    DbErrorEntry entryOf(const QSqlError& error) const override;
    DbErrorKind classify(const DbErrorEntry& entry) const override;

    // Creates the collation CYR_NOCASE in the database unless it is there. Returns what it made
    // ("icu" or the locale). Throws DbError.
    static QString ensureCollation(const QSqlDatabase& db);
    // Exclusive access to the whole database for this connection until released (a session
    // advisory lock, so it also covers work outside transactions). False when another
    // connection holds it.
    static bool tryExclusive(const QSqlDatabase& db);
    static void releaseExclusive(const QSqlDatabase& db);

    // The kind of an SQLSTATE.
    static DbErrorKind classifyState(const QString& sqlState);
};

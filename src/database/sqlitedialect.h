#pragma once

#include "database/sqldialect.h"

// SQLite: one file per database directory, WAL journal, Cyrillic collation CYR_NOCASE on text.
// AutoInc is the table's INTEGER PRIMARY KEY AUTOINCREMENT column (increasing, never reused); its
// <TABLE>_PK index is still created so that every keyed table looks alike to the checks.
class SqliteDialect : public SqlDialect
{
public:
    QString name() const override { return QStringLiteral("SQLITE"); }
    QString columnDefinition(const FieldDef& field) const override;
    QStringList tableNames(const QSqlDatabase& db) const override;
    QStringList columnNames(const QSqlDatabase& db, const QString& table) const override;
    QStringList indexNames(const QSqlDatabase& db, const QString& table) const override;
    QString counterIncrementSql(const QString& table, const QString& column,
                                const QString& condition) const override;
    void prepareConnection(const QSqlDatabase& db) const override;
    void beginWrite(const QSqlDatabase& db) const override;
    void lockTable(const QSqlDatabase& db, const QString& table) const override;
    bool inTransaction(const QSqlDatabase& db) const override;
    bool tryNamedLock(const QSqlDatabase& db, const QString& name) const override;
    void releaseNamedLock(const QSqlDatabase& db, const QString& name) const override;
    void setLockWait(const QSqlDatabase& db, int ms) const override;
    int defaultLockWait() const override { return 5000; }
    bool isBusy(int code) const override;
    std::unique_ptr<DbWriteSession> writeSession(const QSqlDatabase& db,
                                                 int lockWaitMs) const override;
    QStringList integrityProblems(const QSqlDatabase& db) const override;
    // VACUUM INTO: a read transaction's view of the database, write-ahead log included.
    void snapshotTo(const QSqlDatabase& db, const QString& file) const override;
    bool collationWorks(const QSqlDatabase& db, QString* detail) const override;
    DbErrorEntry entryOf(const QSqlError& error) const override;
    DbErrorKind classify(const DbErrorEntry& entry) const override;

    // The kind of an SQLite result code (extended codes carry the primary one in the low byte);
    // the message decides only for a plain CONSTRAINT.
    static DbErrorKind classifyCode(int code, const QString& message);
};

#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Statement helpers of the database layer: prepare, bind, execute, and throw DbError on any
// failure. Values go in as bound parameters only. QDate is stored as "yyyy-MM-dd", QTime as
// "HH:mm:ss", QDateTime as "yyyy-MM-dd HH:mm:ss", bool as 0/1; they come back as those texts and
// numbers (QVariant::toDate/toTime/toBool read them).
namespace Sql {
// Positional parameters ("?" in the text, in order).
QSqlQuery exec(const QSqlDatabase& db, const QString& sql, const QVariantList& params = {});
// Named parameters (":NAME" in the text; keys with or without the colon).
QSqlQuery exec(const QSqlDatabase& db, const QString& sql, const QVariantMap& params);
// The first column of the first row, or an invalid QVariant when there is no row.
QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& params = {});
// QSqlQuery::next that throws when the engine failed while stepping instead of just stopping.
bool next(QSqlQuery& query);
// Steps the statement to its end, throwing on failure. A data-changing statement that returns
// rows (RETURNING) in autocommit mode commits only at its end: reading the returned row alone
// says nothing about whether the change was committed.
void drain(QSqlQuery& query);
// The stored form of a value (see above).
QVariant toDb(const QVariant& value);
} // namespace Sql

// A write transaction: begun at construction (with the engine's write lock taken at once, so
// that two writers never deadlock on a lock upgrade), rolled back on destruction unless
// committed. Inside another transaction it becomes a savepoint of that one.
class SqlTransaction
{
public:
    explicit SqlTransaction(const QSqlDatabase& db);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;

    void commit();
    void rollback();

private:
    QSqlDatabase m_db;
    QString m_savepoint; // empty for the outermost transaction
    bool m_open = false;
};

#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <memory>

// Rows of one table written by multi-row INSERTs, a block of rows per statement. On either
// engine a bulk write of single-row statements costs mostly the statements themselves (bind,
// step, reset, a round trip to the server); a block of rows shares that cost. The rows go out in
// the order they were added, on the caller's connection and so inside its transaction.
class BulkInsert
{
public:
    // `head` is "INSERT INTO T (A, B, C)"; every row has `columns` values.
    BulkInsert(const QSqlDatabase& db, const QString& head, int columns);
    // Rows that differ in a few values only: each statement is `head` + " SELECT " + `select` +
    // " FROM (VALUES (...), ...) V", where `select` names the row values V.column1, V.column2...
    // and takes the values common to every row as "?" (bound from `common`, in order). The
    // server reads the parameters of a value list as text: every row value that is not text
    // is cast in `select` (CAST(V.column2 AS INTEGER), DATE(V.column3)), which SQLite keeps.
    BulkInsert(const QSqlDatabase& db, const QString& head, const QString& select,
               const QVariantList& common, int columns);
    ~BulkInsert();
    BulkInsert(const BulkInsert&) = delete;
    BulkInsert& operator=(const BulkInsert&) = delete;

    // Adds a row (values in Sql::exec's forms); a full block is written at once.
    void add(const QVariantList& row);
    // Writes the rows still held. Call it before the transaction commits: rows not finished
    // are dropped (nothing is written from the destructor, which must not throw).
    void finish();

    int rowsPerStatement() const { return m_block; }

private:
    QString sql(int rows) const;
    void write(QSqlQuery& query, const QString& text, int rows);

    QSqlDatabase m_db;
    QString m_head;
    QString m_select;
    QVariantList m_common;
    int m_columns;
    int m_block;
    QVariantList m_pending;
    std::unique_ptr<QSqlQuery> m_full; // the statement of a full block, prepared once
    QString m_fullSql;
};

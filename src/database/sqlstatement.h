#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// One statement prepared once and run many times with positional values (rows written in a
// loop). Values are stored in the same forms as Sql::exec stores them; failures throw DbError.
class SqlStatement
{
public:
    SqlStatement(const QSqlDatabase& db, const QString& sql);

    QSqlQuery& run(const QVariantList& params);
    QSqlQuery& query() { return m_query; }

private:
    QSqlQuery m_query;
    QString m_sql;
};

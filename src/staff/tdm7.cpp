/*
 * Keeps the one connection its repositories are built on, adds missing look-up indexes when that
 * connection changes, and lists the owners of passes marked not valid.
 */
#include "staff/tdm7.h"

#include "database/sqlexec.h"
#include "staff/staffschema.h"

Tdm7::Tdm7(const QSqlDatabase& db) : m_db(db) {}

QStringList Tdm7::setDatabase(const QSqlDatabase& db)
{
    m_db = db;
    // This runs on every switch, and indexes that already exist are skipped.
    return StaffSchema::ensureIndexes(m_db);
}

QSet<int> Tdm7::invalidStaff() const
{
    QSet<int> out;
    QSqlQuery q = Sql::exec(
        m_db,
        QStringLiteral("SELECT DISTINCT STAFF FROM CARDS WHERE VALID = ? AND STAFF IS NOT NULL"),
        {false});
    while (Sql::next(q))
        out.insert(q.value(0).toInt());
    return out;
}

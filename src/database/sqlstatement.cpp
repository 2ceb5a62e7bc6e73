/*
 * Prepares a QSqlQuery once in the constructor. run binds positional values converted by Sql::toDb
 * and executes them, turning any driver failure into the dialect's DbError together with the
 * statement text.
 */
#include "database/sqlstatement.h"

#include <QSqlError>

#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"

SqlStatement::SqlStatement(const QSqlDatabase& db, const QString& sql) : m_query(db), m_sql(sql)
{
    if (!db.isOpen())
        throw DbError(DbErrorKind::General, QStringLiteral("database connection is not open"));
    // Forward-only must be set before prepare; it spares the driver from keeping rows already
    // passed.
    m_query.setForwardOnly(true);
    if (!m_query.prepare(sql))
        throw DbEngine::dialect(db).error(m_query.lastError(), sql);
}

QSqlQuery& SqlStatement::run(const QVariantList& params)
{
    for (int i = 0; i < params.size(); ++i)
        m_query.bindValue(i, Sql::toDb(params[i]));
    if (!m_query.exec())
        throw DbEngine::dialect(m_query.driver()).error(m_query.lastError(), m_sql);
    return m_query;
}

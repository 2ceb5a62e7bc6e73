/*
 * Opens a clone of a named connection under a unique name for the calling thread. If the clone is
 * invalid, or opening or preparing it throws, the scope guard drops the handle and removes the
 * registration.
 */
#include "controllers/jobconnection.h"

#include <QScopeGuard>
#include <QSqlError>

#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/sqldialect.h"

JobConnection::JobConnection(const QString& sourceConnection)
    : m_name(DbEngine::uniqueConnectionName(QStringLiteral("acs_job")))
{
    auto removeOnFailure = qScopeGuard([this] {
        m_db = QSqlDatabase();
        DbEngine::close(m_name);
    });
    // The overload by name is the one made for cloning into another thread.
    m_db = QSqlDatabase::cloneDatabase(sourceConnection, m_name);
    if (!m_db.isValid())
        throw DbError(DbErrorKind::NotFound, QStringLiteral("Нет соединения с базой данных"));
    if (!m_db.open())
        throw DbEngine::dialect(m_db).error(m_db.lastError(), m_db.databaseName());
    DbEngine::dialect(m_db).prepareConnection(m_db);
    removeOnFailure.dismiss();
}

JobConnection::~JobConnection()
{
    // The handle is released first so the connection is no longer in use when it is removed.
    m_db = QSqlDatabase();
    DbEngine::close(m_name);
}

/*
 * Takes the engine's named lock "config" once when constructed and releases it when destroyed, but
 * only if it was obtained.
 */
#include "configuration/configlock.h"

#include <QtGlobal>

#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/sqldialect.h"

namespace {
const QString kLockName = QStringLiteral("config");
}

ConfigLock::ConfigLock(const QSqlDatabase& db) : m_db(db)
{
    m_held = DbEngine::dialect(m_db).tryNamedLock(m_db, kLockName);
}

ConfigLock::~ConfigLock()
{
    if (!m_held)
        return;
    try {
        // A destructor must not throw, so a failed release is logged and the DbError goes no
        // further.
        DbEngine::dialect(m_db).releaseNamedLock(m_db, kLockName);
    } catch (const DbError& e) {
        // The lock goes with the connection anyway.
        qWarning("releasing the configuration lock failed: %s", qPrintable(e.message()));
    }
}

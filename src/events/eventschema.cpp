/*
 * Upgrades an events database in place. ensureIndexes runs the column upgrade, turning a DbError
 * into a message, then adds the staff indexes for EVENTS. ensureColumns upgrades each database
 * once per process, keyed by driver, host, port and name in a set guarded by a mutex.
 */
#include "events/eventschema.h"

#include <QMutex>
#include <QSet>

#include "database/dberror.h"
#include "database/tablecheck.h"
#include "staff/staffschema.h"

namespace {
QMutex g_checkedMutex;

QSet<QString>& checked()
{
    static QSet<QString> databases;
    return databases;
}

QString databaseKey(const QSqlDatabase& db)
{
    return db.driverName() + QLatin1Char('\n') + db.hostName() + QLatin1Char('\n') +
           QString::number(db.port()) + QLatin1Char('\n') + db.databaseName();
}
} // namespace

QStringList EventSchema::ensureIndexes(const QSqlDatabase& db)
{
    QStringList problems;
    try {
        ensureColumns(db);
    } catch (const DbError& e) {
        problems << e.message();
    }
    return problems + StaffSchema::ensureIndexes(db, {QStringLiteral("EVENTS")});
}

void EventSchema::ensureColumns(const QSqlDatabase& db)
{
    const QString key = databaseKey(db);
    {
        const QMutexLocker lock(&g_checkedMutex);
        // The upgrade runs outside the lock, and the key is recorded only after EnsureEventColumns
        // returns, so a DbError leaves the database to be checked again on the next call.
        if (checked().contains(key))
            return;
    }
    // The same in-place upgrade as the check when a database is opened.
    EnsureEventColumns(db);
    const QMutexLocker lock(&g_checkedMutex);
    checked().insert(key);
}

/*
 * Runs statements on a connection and turns every failure into the connection dialect's classified
 * DbError, with the SQL text as context. Failures are caught at prepare, at execute and while
 * stepping rows. Values are converted by toDb before binding. scalar and drain are built on next.
 * SqlTransaction opens an engine write transaction, or a savepoint when one is already running. It
 * is closed at most once by commit, rollback or the destructor, guarded by m_open.
 */
#include "database/sqlexec.h"

#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QTime>
#include <atomic>

#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/sqldialect.h"

namespace {
// The server's driver streams a forward-only result row by row, and the next statement on the
// connection discards what was not read yet; our code reads one result while it runs others,
// so a server result comes whole.
bool streamed(const QSqlDatabase& db)
{
    return db.driverName() != QLatin1String("QPSQL");
}

QSqlQuery prepared(const QSqlDatabase& db, const QString& sql)
{
    if (!db.isOpen())
        throw DbError(DbErrorKind::General, QStringLiteral("database connection is not open"));
    QSqlQuery q(db);
    q.setForwardOnly(streamed(db));
    if (!q.prepare(sql))
        throw DbEngine::dialect(db).error(q.lastError(), sql);
    return q;
}

void run(QSqlQuery& q, const QString& sql)
{
    if (!q.exec())
        throw DbEngine::dialect(q.driver()).error(q.lastError(), sql);
}
} // namespace

namespace Sql {

QVariant toDb(const QVariant& v)
{
    // A null value passes unchanged, so a null QDate stays NULL and does not become an empty
    // string.
    if (v.isNull())
        return v;
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    default:
        return v;
    }
}

QSqlQuery exec(const QSqlDatabase& db, const QString& sql, const QVariantList& params)
{
    // Only an empty list skips prepare. The map overload always prepares, even with an empty map.
    if (params.isEmpty()) {
        // Run as it is: a server does not prepare BEGIN, SET, LOCK or DDL.
        if (!db.isOpen())
            throw DbError(DbErrorKind::General, QStringLiteral("database connection is not open"));
        QSqlQuery q(db);
        q.setForwardOnly(streamed(db));
        if (!q.exec(sql))
            throw DbEngine::dialect(db).error(q.lastError(), sql);
        return q;
    }
    QSqlQuery q = prepared(db, sql);
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, toDb(params[i]));
    run(q, sql);
    return q;
}

QSqlQuery exec(const QSqlDatabase& db, const QString& sql, const QVariantMap& params)
{
    QSqlQuery q = prepared(db, sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        // The key "ID" is bound as ":ID", and ":ID" stays as it is.
        const QString key =
            it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key();
        q.bindValue(key, toDb(it.value()));
    }
    run(q, sql);
    return q;
}

QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& params)
{
    QSqlQuery q = exec(db, sql, params);
    // Stepping through next means an engine failure throws instead of looking like "no row".
    if (!next(q))
        return {};
    return q.value(0);
}

bool next(QSqlQuery& q)
{
    if (q.next())
        return true;
    // QSqlQuery::next returns false both at the end and on failure; only a valid lastError tells
    // the two apart.
    if (q.lastError().isValid())
        throw DbEngine::dialect(q.driver()).error(q.lastError(), q.lastQuery());
    return false;
}

void drain(QSqlQuery& q)
{
    while (next(q)) {
    }
}

} // namespace Sql

SqlTransaction::SqlTransaction(const QSqlDatabase& db) : m_db(db)
{
    SqlDialect& d = DbEngine::dialect(m_db);
    if (d.inTransaction(m_db)) {
        // The counter is shared by the whole process, so savepoint names never repeat across
        // connections or threads: the first nested one is ACS_SP1, the next ACS_SP2.
        static std::atomic<int> counter{0};
        m_savepoint = QStringLiteral("ACS_SP%1").arg(++counter);
        Sql::exec(m_db, QStringLiteral("SAVEPOINT ") + m_savepoint);
    } else {
        d.beginWrite(m_db);
    }
    m_open = true;
}

SqlTransaction::~SqlTransaction()
{
    if (!m_open)
        return;
    // A destructor must not throw (std::terminate would follow), so a failed rollback is swallowed
    // here.
    try {
        rollback();
    } catch (const DbError&) {
        // Nothing more can be done here; the engine drops the transaction with the connection.
    }
}

void SqlTransaction::commit()
{
    if (!m_open)
        return;
    // If COMMIT throws, m_open stays true and the destructor rolls back.
    if (m_savepoint.isEmpty())
        Sql::exec(m_db, QStringLiteral("COMMIT"));
    else
        Sql::exec(m_db, QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint);
    m_open = false;
}

void SqlTransaction::rollback()
{
    if (!m_open)
        return;
    // m_open is cleared before the statements run, so a rollback that throws is not tried again by
    // the destructor.
    m_open = false;
    if (m_savepoint.isEmpty()) {
        // A failed statement may already have ended the transaction.
        if (DbEngine::dialect(m_db).inTransaction(m_db))
            Sql::exec(m_db, QStringLiteral("ROLLBACK"));
    } else {
        // Rolling back to a savepoint keeps it; the RELEASE that follows removes it from the outer
        // transaction.
        Sql::exec(m_db, QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_savepoint);
        Sql::exec(m_db, QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint);
    }
}

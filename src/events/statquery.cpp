/*
 * Runs a statistics query in two ways. open prepares, binds and executes the query itself and
 * returns the live query for a grid to move over. rows reads the whole result through Sql::exec
 * and normalises each value's type: dates, times, strings and 64-bit integers.
 */
#include "events/statquery.h"

#include <QSqlError>
#include <QSqlRecord>

#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"

QSqlQuery StatQuery::open(const QSqlDatabase& db) const
{
    // The connection is checked first, so a closed database is reported as such and not as a
    // prepare failure.
    if (!db.isOpen())
        throw DbError(DbErrorKind::General, QStringLiteral("database connection is not open"));
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw DbEngine::dialect(db).error(q.lastError(), sql);
    // Binding is positional: params[i] fills the i-th placeholder after conversion by Sql::toDb.
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, Sql::toDb(params[i]));
    if (!q.exec())
        throw DbEngine::dialect(db).error(q.lastError(), sql);
    return q;
}

QList<QVariantList> StatQuery::rows(const QSqlDatabase& db) const
{
    QSqlQuery q = Sql::exec(db, sql, params);
    QList<QVariantList> out;
    const QSqlRecord rec = q.record();
    while (Sql::next(q)) {
        QVariantList row;
        for (int c = 0; c < rec.count(); ++c) {
            // Names are upper-cased, so a driver that reports ev_date still gets QDate values.
            const QString name = rec.fieldName(c).toUpper();
            const QVariant v = q.value(c);
            // Nulls and strings pass through unchanged. Every other value goes through toLongLong,
            // so grids and sortBy compare those columns as integers.
            if (v.isNull())
                row << v;
            else if (name == QLatin1String("EV_DATE"))
                row << QVariant(v.toDate());
            else if (name == QLatin1String("EV_TIME"))
                row << QVariant(v.toTime());
            else if (v.typeId() == QMetaType::QString)
                row << v;
            else
                row << QVariant(v.toLongLong());
        }
        out << row;
    }
    return out;
}

/*
 * Adds any secondary indexes of the named tables that the database lacks, then makes sure the
 * audit trail's table exists. Each failure becomes one Russian line in the result instead of
 * stopping the run. A missing index is made inside a transaction with the table locked, after a
 * second look, so two workstations starting together do not both try to create it.
 */
#include "staff/staffschema.h"

#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/schema.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "staff/audittrail.h"

QStringList StaffSchema::ensureIndexes(const QSqlDatabase& db)
{
    // The register's default set of three tables.
    return ensureIndexes(
        db, {QStringLiteral("CARDS"), QStringLiteral("CARD_LIST"), QStringLiteral("STAFF_LIST")});
}

QStringList StaffSchema::ensureIndexes(const QSqlDatabase& db, const QStringList& tables)
{
    QStringList problems;
    SqlDialect& d = DbEngine::dialect(db);
    for (const QString& name : tables) {
        const TableDef* t = Schema::table(name);
        QStringList present;
        for (const QString& i : d.indexNames(db, t->name))
            present << i.toUpper();
        for (const IndexDef& i : t->indexes) {
            // Both sides are compared in upper case, and primary-key indexes are never created
            // here.
            if (i.primary || present.contains(Schema::indexName(*t, i)))
                continue;
            try {
                SqlTransaction tx(db);
                // The lock makes creators wait for each other, and the re-check under it stops a
                // second workstation from failing on an index that now exists.
                d.lockTable(db, t->name);
                // Another workstation may have made it meanwhile.
                bool made = false;
                for (const QString& n : d.indexNames(db, t->name))
                    made = made || n.toUpper() == Schema::indexName(*t, i);
                if (!made)
                    Sql::exec(db, d.createIndexSql(*t, i));
                tx.commit();
            } catch (const DbError& e) {
                problems << QStringLiteral("Не удалось создать индекс %1 таблицы %2: %3")
                                .arg(Schema::indexName(*t, i), t->name, e.message());
            }
        }
    }
    try {
        AuditTrail::ensureTable(db);
    } catch (const DbError& e) {
        problems << QStringLiteral("Не удалось создать таблицу %1: %2")
                        .arg(AuditTrail::table().name, e.message());
    }
    return problems;
}

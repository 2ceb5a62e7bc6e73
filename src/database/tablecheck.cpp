/*
 * Checks a database against the schema's required tables and fields, upgrading older databases in
 * place along the way. CheckExistTables77 reads the catalogue once and passes each present table's
 * columns and indexes to checkFields. checkFields first rebuilds the indexes when a rebuild-list
 * table lacks its primary index, then adds upgrade columns and indexes, then compares the wanted
 * field list. Every change runs in a SqlTransaction with the table or schema locked, and the
 * catalogue is read again under the lock. Only the rebuild turns failures into message text;
 * elsewhere they propagate as DbError.
 */
#include "database/tablecheck.h"

#include <optional>

#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/schema.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"

namespace {

QStringList upper(const QStringList& l)
{
    // Names are trimmed and uppercased so that catalogue names and schema names compare regardless
    // of case.
    QStringList out;
    for (const QString& s : l)
        out << s.trimmed().toUpper();
    return out;
}

QString fileName(const QString& table)
{
    // For example, EVENTS appears in messages as "EVENTS.DB".
    return table.toUpper() + QStringLiteral(".DB");
}

// Adds the upgrade columns the table lacks; TIME_ZONE's flags then get false where unset.
void upgradeInPlace(const QSqlDatabase& db, const TableDef& t, const QStringList& columns)
{
    const QStringList& extra = Schema::upgradeColumns(t.name);
    // A table without upgrade columns returns here, so TIME_ZONE gets its null fix only while it
    // has upgrade columns listed.
    if (extra.isEmpty())
        return;
    QStringList missing;
    for (const QString& c : extra)
        if (!columns.contains(c))
            missing << c;
    const bool timeZone = t.name == QLatin1String("TIME_ZONE");
    // TIME_ZONE goes on even when no column is missing, so rows left with null SLIMP or NIGHTGOTO
    // are set to false on every check.
    if (missing.isEmpty() && !timeZone)
        return;
    SqlDialect& d = DbEngine::dialect(db);
    SqlTransaction tx(db);
    // Another workstation may have upgraded the table since the columns were read: look again
    // once no other writer can change it.
    d.lockTable(db, t.name);
    const QStringList now = upper(d.columnNames(db, t.name));
    for (const QString& c : missing)
        if (!now.contains(c))
            Sql::exec(db, d.addColumnSql(t.name, *t.field(c)));
    if (timeZone) {
        Sql::exec(db, QStringLiteral("UPDATE TIME_ZONE SET SLIMP = ? WHERE SLIMP IS NULL"),
                  {false});
        Sql::exec(db, QStringLiteral("UPDATE TIME_ZONE SET NIGHTGOTO = ? WHERE NIGHTGOTO IS NULL"),
                  {false});
    }
    tx.commit();
}

// Makes the upgrade indexes the table lacks.
void upgradeIndexes(const QSqlDatabase& db, const TableDef& t, const QStringList& present)
{
    // present is the uppercased index list from the catalogue, compared with the schema's index
    // names. Only the upgrade indexes that have a definition in t.indexes are considered.
    QList<const IndexDef*> missing;
    for (const QString& name : Schema::upgradeIndexes(t.name))
        for (const IndexDef& i : t.indexes)
            if (i.name == name && !present.contains(Schema::indexName(t, i)))
                missing << &i;
    if (missing.isEmpty())
        return;
    SqlDialect& d = DbEngine::dialect(db);
    SqlTransaction tx(db);
    // Another workstation may have made them meanwhile.
    d.lockTable(db, t.name);
    const QStringList now = upper(d.indexNames(db, t.name));
    for (const IndexDef* i : std::as_const(missing))
        if (!now.contains(Schema::indexName(t, *i)))
            Sql::exec(db, d.createIndexSql(t, *i));
    tx.commit();
}

} // namespace

QString RebuildTableIndexes(const QSqlDatabase& db, const QString& table)
{
    const TableDef* t = Schema::table(table);
    // An unknown table, or one outside the rebuild list, returns "", the same result as a
    // successful rebuild.
    if (!t || !Schema::inIndexRebuildList(t->name))
        return {};
    SqlDialect& d = DbEngine::dialect(db);
    const QString file = fileName(t->name) + QLatin1Char(' ');
    // The transaction is held in an optional so that a failure while starting it is caught
    // together with a failure of the lock.
    std::optional<SqlTransaction> tx;
    try {
        tx.emplace(db);
        d.lockTable(db, t->name);
    } catch (const DbError&) {
        return QStringLiteral("Не удалось установить контроль над таблицей ") + file;
    }
    // Every index of the table is dropped and recreated in definition order. The first failure
    // returns without committing.
    for (const IndexDef& i : t->indexes) {
        try {
            Sql::exec(db, d.dropIndexSql(Schema::indexName(*t, i)));
            Sql::exec(db, d.createIndexSql(*t, i));
        } catch (const DbError&) {
            // Both kinds read alike; the primary one fails first when keys are duplicated.
            return QStringLiteral("Не удалось восстановить индекс - ") + file;
        }
    }
    try {
        // A failed commit is reported with the same index text as a failed rebuild.
        tx->commit();
    } catch (const DbError&) {
        return QStringLiteral("Не удалось восстановить индекс - ") + file;
    }
    return {};
}

namespace {

// CheckFields on what the catalogue said of the table (read once for all tables).
int checkFields(const QSqlDatabase& db, const QString& table, QString& message,
                const QString& fieldList, QStringList columns, const QStringList& indexes)
{
    SqlDialect& d = DbEngine::dialect(db);
    // An empty column list means the table is absent from the catalogue.
    if (columns.isEmpty())
        throw DbError(DbErrorKind::General, QStringLiteral("no such table: ") + table);

    const TableDef* def = Schema::table(table);
    // A rebuild happens only when the primary index name is missing from the catalogue. Its
    // failure returns 2 at once, before any upgrade or field comparison.
    if (def && Schema::inIndexRebuildList(def->name) && def->primaryIndex()) {
        const QString pkName = Schema::indexName(*def, *def->primaryIndex());
        if (!indexes.contains(pkName)) {
            const QString err = RebuildTableIndexes(db, def->name);
            if (!err.isEmpty()) {
                message += err;
                return 2;
            }
        }
    }

    if (def && !Schema::upgradeColumns(def->name).isEmpty()) {
        upgradeInPlace(db, *def, columns);
        // The columns are read again so that columns just added count in the comparison below.
        columns = upper(d.columnNames(db, table));
    }
    // The index list here is the one read before the column upgrade; upgradeIndexes looks again
    // under the lock in any case.
    if (def && !Schema::upgradeIndexes(def->name).isEmpty())
        upgradeIndexes(db, *def, indexes);

    // For example, "ev_id, Card" splits into "ev_id" and " Card", which compare as EV_ID and CARD.
    const QStringList wanted = fieldList.split(QLatin1Char(','));
    if (columns.size() < wanted.size())
        return 0;
    for (const QString& f : wanted)
        if (!columns.contains(f.trimmed().toUpper()))
            return 0;
    return 1;
}

} // namespace

int CheckFields(const QSqlDatabase& db, const QString& table, QString& message,
                const QString& description, const QString& fieldList)
{
    Q_UNUSED(description);
    // An empty field list returns 1 without reading the table, so no upgrade or rebuild runs.
    if (fieldList.trimmed().isEmpty())
        return 1;
    SqlDialect& d = DbEngine::dialect(db);
    // This path reads the catalogue for one table; CheckExistTables77 passes in the lists it read
    // once for all tables.
    return checkFields(db, table, message, fieldList, upper(d.columnNames(db, table)),
                       upper(d.indexNames(db, table)));
}

int CheckFields(const QString& dir, const QString& table, QString& message,
                const QString& description, const QString& fieldList)
{
    if (fieldList.trimmed().isEmpty())
        return 1;
    ScopedConnection c(QStringLiteral("acs_checkfields"), dir);
    return CheckFields(c.db(), table, message, description, fieldList);
}

bool CheckExistTables77(const QString& dir, QString& message)
{
    // A directory without database files is reported without opening a connection.
    if (!DbEngine::databaseExists(dir)) {
        message += QStringLiteral("Нет файлов БД");
        return false;
    }
    ScopedConnection c(QStringLiteral("acs_tablecheck"), dir);
    return CheckExistTables77(c.db(), message);
}

bool CheckExistTables77(const QSqlDatabase& db, QString& message)
{
    const SqlDialect::Catalogue catalogue = DbEngine::dialect(db).catalogue(db);
    const QStringList present = catalogue.columns.keys();

    bool ok = true;
    bool anyExists = false;
    bool mismatch = false;
    const Schema::RequiredTable* named = nullptr;
    // A missing table clears ok and is remembered in named. Present tables are checked for fields
    // only until the first mismatch; after that only their presence is tested.
    for (const Schema::RequiredTable& r : Schema::requiredTables()) {
        if (!present.contains(r.name)) {
            ok = false;
            named = &r;
            continue;
        }
        anyExists = true;
        if (mismatch)
            continue;
        const QString fields = r.fields.join(',');
        const int res = fields.trimmed().isEmpty()
                            ? 1
                            : checkFields(db, r.name, message, fields, catalogue.columns[r.name],
                                          catalogue.indexes[r.name]);
        // A failed index rebuild stops the whole check at once, with its text already appended to
        // message.
        if (res == 2)
            return false;
        if (res == 0) {
            mismatch = true;
            // The mismatching table is named only while no table is missing yet; a missing table
            // found later replaces it, because missing tables are reported first.
            if (ok)
                named = &r;
        }
    }
    if (!ok) {
        // When no required table exists at all, the result reads as a missing database rather than
        // a missing table.
        if (!anyExists)
            message += QStringLiteral("Нет файлов БД");
        else
            message += QStringLiteral("Нет таблицы ") + fileName(named->name) +
                       QStringLiteral(" (") + named->description + QLatin1Char(')');
        return false;
    }
    if (mismatch) {
        message += QStringLiteral("Несоответствие версий БД и ПО Arvena-S-77") +
                   QStringLiteral("\r\n") + QStringLiteral("Таблица: ") + fileName(named->name);
        return false;
    }
    return true;
}

void EnsureEventColumns(const QSqlDatabase& db)
{
    QString message;
    // Any result other than 1 throws: 0 when RAW_DATE is still absent after the upgrade, and 2
    // when the index rebuild failed.
    if (CheckFields(db, QStringLiteral("EVENTS"), message, QString(), QStringLiteral("RAW_DATE")) !=
        1)
        throw DbError(DbErrorKind::General,
                      QStringLiteral("Не удалось добавить поле RAW_DATE в таблицу EVENTS ") +
                          message);
}

bool EnsureErrEvents(const QSqlDatabase& db)
{
    SqlDialect& d = DbEngine::dialect(db);
    const auto present = [&] {
        return upper(d.tableNames(db)).contains(QStringLiteral("ERREVENTS"));
    };
    // A quick look without a lock avoids a transaction in the usual case where the table already
    // exists.
    if (present())
        return true;
    // The schema must define ERREVENTS, because t is dereferenced without a test.
    const TableDef* t = Schema::table(QStringLiteral("ERREVENTS"));
    SqlTransaction tx(db);
    // Another workstation may have created it meanwhile: look again under the lock.
    d.lockSchema(db);
    if (present())
        return true;
    Sql::exec(db, d.createTableSql(*t));
    for (const IndexDef& i : t->indexes)
        Sql::exec(db, d.createIndexSql(*t, i));
    tx.commit();
    return true;
}

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QSqlDatabase;

// The 28 tables of a database, described once; DDL is generated from this through SqlDialect.
enum class FieldType { Integer, SmallInt, String, Boolean, Date, Time, Float, Memo, Blob, AutoInc };

struct FieldDef
{
    QString name;
    FieldType type = FieldType::Integer;
    int size = 0; // strings only
};

struct IndexDef
{
    QString name; // empty for the primary index
    QStringList fields;
    bool primary = false;
    bool unique = false;
    bool caseInsensitive = false;
};

struct TableDef
{
    QString name;
    QString description;
    QList<FieldDef> fields;
    QList<IndexDef> indexes; // the primary index first when the table has a key

    const IndexDef* primaryIndex() const;
    const FieldDef* field(const QString& name) const; // case-insensitive
};

namespace Schema {
// All 28 tables, in creation order; names upper case.
const QList<TableDef>& tables();
// Case-insensitive; nullptr for a table that is not one of ours.
const TableDef* table(const QString& name);
bool isSystemTable(const QString& name);

// Tables the product creates beyond the described ones, on first use or by an upgrade: the
// staff audit trail (ACSAUDIT), the monitor's state log (MONITOR_LOG), the operators' named
// selections (ACSSELECT) and the bans controllers have not confirmed (ACSBAN). A database may lack
// them, so the table check does not ask for them; present, they belong to the database like
// any other table and are copied, archived and restored with it.
const QStringList& extraTables();
// Makes one of those tables (and its secondary indexes) when the database lacks it, under the
// schema lock so that two workstations never both make it. True when the table is known to be
// committed: asked outside any transaction of the caller's, which may still be rolled back.
bool ensureExtraTable(const QSqlDatabase& db, const TableDef& table);
// Whether the database of this connection is known to hold that extra table (found or made
// outside a transaction), so that callers need not ask the catalogue each time; shared by the
// threads' connections.
bool extraTableKnown(const QSqlDatabase& db, const QString& table);
void rememberExtraTable(const QSqlDatabase& db, const QString& table, bool known);
// The described tables and those extra tables the catalogue lists (`present`, any case): the
// tables whose rows a copy of the database must hold.
QStringList productTables(const QStringList& present);

// The tables a database must hold, with the fields that must be present, in check order.
struct RequiredTable
{
    QString name;
    QString description;
    QStringList fields;
};
const QList<RequiredTable>& requiredTables();

// Tables whose indexes are rebuilt when their primary index is missing, and by the index
// maintenance; their indexes are those of the table description.
const QStringList& indexRebuildList();
bool inIndexRebuildList(const QString& table);

// Engine name of an index: <TABLE>_PK for the primary one, <TABLE>_<NAME> otherwise.
QString indexName(const TableDef& table, const IndexDef& index);

// Columns added to older databases in place by the table check.
const QStringList& upgradeColumns(const QString& table);

// Secondary indexes (by their name in the description) made in older databases in place by the
// table check.
const QStringList& upgradeIndexes(const QString& table);
} // namespace Schema

#pragma once

#include <QSqlDatabase>
#include <QStringList>

// The look-up indexes of the register (rights by person, loads by pass, passes by owner, the
// unique pass pair) and the audit trail's table, added in place to a database made before they
// existed.
namespace StaffSchema {
// Creates the missing ones; returns one Russian line per index (or table) that could not be
// made (the unique pass pair fails while two passes share it).
QStringList ensureIndexes(const QSqlDatabase& db);
// The same for the secondary indexes of the tables named (other subsystems' tables).
QStringList ensureIndexes(const QSqlDatabase& db, const QStringList& tables);
} // namespace StaffSchema

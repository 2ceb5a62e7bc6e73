#pragma once

#include <QSqlDatabase>
#include <QStringList>

// The journal's look-up indexes (by date and time, by person and date, by device and date),
// added in place to a database made before they existed, so that a period's events are found
// without reading the whole journal.
namespace EventSchema {
// Creates the missing ones, and the journal's columns a database made before them lacks (see
// ensureColumns); returns one Russian line per index or column that could not be made.
QStringList ensureIndexes(const QSqlDatabase& db);
// Adds RAW_DATE (the date an event came with when it was impossible) to a database made before
// it, once per database and process. Throws DbError when it cannot.
void ensureColumns(const QSqlDatabase& db);
} // namespace EventSchema

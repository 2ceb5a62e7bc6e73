#pragma once

#include <QSqlDatabase>
#include <QStringList>

// The journal's look-up indexes (by date and time, by person and date, by device and date),
// added in place to a database made before they existed, so that a period's events are found
// without reading the whole journal.
namespace EventSchema {
// Creates the missing ones; returns one Russian line per index that could not be made.
QStringList ensureIndexes(const QSqlDatabase& db);
} // namespace EventSchema

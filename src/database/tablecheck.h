#pragma once

#include <QSqlDatabase>
#include <QString>

// Directory-level checks of a database: every required table with its fields, the in-place
// upgrades of older databases, and the rebuild of a missing primary index.

// True when the directory's database holds every required table with its fields; otherwise
// false with the reason appended to message. Throws DbError when the file cannot be opened.
bool CheckExistTables77(const QString& dir, QString& message);
// The same on an open connection (a server database). Throws DbError.
bool CheckExistTables77(const QSqlDatabase& db, QString& message);

// One table: 0 fields missing, 1 fields present, 2 index rebuild failed (its text appended to
// message). Runs the TIME_ZONE, DEVICES and LIST_EL in-place upgrades and the index rebuild
// when the primary index is missing. Throws DbError when the table cannot be read.
int CheckFields(const QString& dir, const QString& table, QString& message,
                const QString& description, const QString& fieldList);
int CheckFields(const QSqlDatabase& db, const QString& table, QString& message,
                const QString& description, const QString& fieldList);

// The event table's columns added since databases were first made (RAW_DATE), added in place
// for the programs that store or read events without the opening check. Throws DbError.
void EnsureEventColumns(const QSqlDatabase& db);

// Creates ErrEvents when missing. True when the table is there afterwards; throws DbError when
// it cannot be created.
bool EnsureErrEvents(const QSqlDatabase& db);

// Drops and recreates the primary and secondary indexes of a table of the rebuild list under
// exclusive write access. Returns the error text ("" when done or nothing to do).
QString RebuildTableIndexes(const QSqlDatabase& db, const QString& table);

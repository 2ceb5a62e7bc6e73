#pragma once

#include <QSqlDatabase>
#include <QString>

class TempHome;

// A fresh database of the system for the alias, on the engine the tests run on: a directory
// inside the home for SQLite, the home's own server database with ACS_TEST_ENGINE=postgres.
bool CreateTestDatabase(const TempHome& home, const QString& alias = QStringLiteral("SCD77"));

// A connection to the alias under the given connection name (removed by the caller's
// QSqlDatabase::removeDatabase when it wants to).
QSqlDatabase OpenTestDatabase(const QString& connection,
                              const QString& alias = QStringLiteral("SCD77"));

#pragma once

#include <QSqlDatabase>
#include <QStringView>

struct sqlite3;

// What every SQLite connection of ours gets: the Cyrillic case-insensitive collation CYR_NOCASE
// and upper, lower and like that know Cyrillic (the built-in ones fold ASCII only).
namespace SqliteFunctions {
inline constexpr const char* kCollation = "CYR_NOCASE";

// The raw handle of an open QSQLITE connection, nullptr otherwise.
sqlite3* handle(const QSqlDatabase& db);
// Registers the collation and functions and turns on extended result codes; false on failure.
bool registerAll(sqlite3* db);

// The collation's order: letters compared without case, "ё" right after "е".
int compare(QStringView a, QStringView b);
// SQL LIKE without case: % any run, _ one character, escape (0 for none) quotes the next one.
bool like(QStringView pattern, QStringView text, char32_t escape = 0);
} // namespace SqliteFunctions

#pragma once

#include <QString>

// True when the directory holds no table of the system (any of the 28). Otherwise shows
// "В выбранной директории обнаружена БД системы Arvena-S-77" and returns false; a database
// file that cannot be read counts as a database (it is never overwritten).
bool DirHasNoDatabase(const QString& dir);

// Creates a new database in the directory (asking to create a missing directory): all tables,
// their indexes and the initial content in one transaction, so a failure leaves nothing behind;
// then points the alias at the directory. Messages go through Msg; false on failure or refusal.
bool CreateDatabaseFiles(const QString& aliasName, const QString& dir);

struct AliasDef;

// Creates the tables, indexes and initial content in an existing, empty server database
// (DRIVER=POSTGRES) in one transaction, then points the alias at it. Refuses a database that
// already holds a table of the system. Messages go through Msg; false on failure or refusal.
bool CreateServerDatabase(const QString& aliasName, const AliasDef& server);

// Creates the server database the definition names when the server has none of that name (on
// the server's `postgres` maintenance database, as the definition's user). The name must match
// [A-Za-z_][A-Za-z0-9_]* (at most 63 characters); otherwise nothing is done. True when the
// database exists afterwards; false with the reason in *error.
bool EnsureServerDatabase(const AliasDef& server, QString* error);

#pragma once

#include <QSqlDatabase>
#include <QString>

struct AliasDef;

// Copies of a server database made by the server's own client tools: pg_dump in its custom
// format, read back by pg_restore. The tools run as child processes with an argument list (no
// shell); where the database is goes in the child's environment, and so does the password when
// the connection has one (never an argument, never logged). Errors are thrown as DbError with
// the message for the operator.
namespace ServerDump {

inline constexpr const char* kDumpFileName = "acsdata.dump";

// The full path of the client tool ("pg_dump", "pg_restore"): the PATH first, then the
// newest installed server version's bin directory. Throws a clear message when it is missing.
QString tool(const QString& name);

// Writes the database of the connection to `file` (which must not exist): one consistent
// snapshot, others may go on working.
void dump(const QSqlDatabase& db, const QString& file);
// Reads the dump's table of contents: the file is a complete dump of the custom format.
void check(const QString& file);

// The server database `name` on the server of `current`, created when missing. Refused when
// it holds tables already. Returns the alias of that database (current's server and user).
AliasDef prepareTarget(const QSqlDatabase& current, const QString& name);
// Restores the dump into the (new or empty) database of `target`, in one transaction.
void restore(const QString& file, const AliasDef& target);

} // namespace ServerDump

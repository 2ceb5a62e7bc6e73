#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "common/settingvalue.h"
#include "database/aliasregistry.h"

// Backup copies and archives of a database directory, and their restore. Every copy is a
// consistent snapshot taken through the engine (committed transactions still in the write-ahead
// log included), checked before it is put in place under its final name; a failure leaves no
// partial file behind. Errors are thrown as DbError with the message for the operator.
namespace DbArchive {

inline constexpr const char* kInfoFile = "ArxINFO.TXT";

// [ARCHIEVE] DirArchieve: the last directory of archives, trimmed; "" (the database directory).
extern const SettingValue<QString> DirArchieve;

// "Архив от dd_MM_yyyy h:mm".
QString infoLine(const QDateTime& when);
// The name the archive dialog starts with: "Архив от dd_MM_yyyy".
QString defaultName(const QDate& today);
// The archive file for a typed name: dots become "_" in the name only, ".ZIP" appended. Throws
// for an empty name or one with "/", "\\" or "..".
QString archivePath(const QString& dir, const QString& name);

// Writes a checked snapshot of the database to target/acsdata.db (a server database: its
// pg_dump file target/acsdata.dump). The target must exist, must
// not be inside the database directory and must not hold a database of the system.
void backup(const QSqlDatabase& db, const QString& databaseDir, const QString& target);

// Writes the archive `path` (see archivePath) holding the snapshot (a server database: its
// pg_dump file) and ArxINFO.TXT, then reads it back. Refused while another connection writes
// to a database file.
void createArchive(const QSqlDatabase& db, const QString& path, const QDateTime& when);

// The restore list of a directory: for each archive holding ArxINFO.TXT, its first line
// followed by " (файл \"NAME.ZIP\")". Only that entry of each archive is read, in memory.
QStringList listArchives(const QString& dir);
// The file name between the double quotes of a list entry.
QString fileOfEntry(const QString& entry);

// Extracts the database entry of the archive (by its base name only) into target/acsdata.db,
// checked under a temporary name first. The target must hold no database and no stray
// write-ahead files.
void restore(const QString& zipPath, const QString& target);

// The archive holds a server database (a pg_dump file) rather than a database file.
bool holdsServerDump(const QString& zipPath);
// Restores the server archive into the database `database` on the server of `current`: a new
// one is created, an existing one must be empty. The restored database passes the table check.
// Returns the alias of the restored database.
AliasDef restoreToServer(const QString& zipPath, const QSqlDatabase& current,
                         const QString& database);

// Keeps the newest `keep` archives of the directory, deleting the older ones.
void pruneArchives(const QString& dir, int keep);

} // namespace DbArchive

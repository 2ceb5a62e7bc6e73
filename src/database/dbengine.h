#pragma once

#include <QSqlDatabase>
#include <QString>

class QSqlDriver;
struct AliasDef;
class SqlDialect;

// Opening and checking database connections. A database is a directory holding one SQLite file.
namespace DbEngine {
inline constexpr const char* kDatabaseFileName = "acsdata.db";
// The lowest SQLite our SQL needs (UPDATE ... RETURNING).
inline constexpr int kMinSqliteVersion = 3035000;
inline constexpr int kBusyTimeoutMs = 5000;

QString databaseFile(const QString& dir);
bool databaseExists(const QString& dir);
// Makes an empty file for the engine to fill, readable and writable as the process's file mask
// allows (the engine itself would never let the group write); false when it exists or cannot be
// made.
bool makeDatabaseFile(const QString& file);

// Opens (re-opening if open) the named connection on the database directory. create = false
// never creates a missing file: it throws DbError of kind NotFound instead. Every connection
// gets the Cyrillic collation and functions, WAL journal and the busy timeout. Throws DbError.
QSqlDatabase openDirectory(const QString& connectionName, const QString& dir, bool create = false);
// The same on the alias's PATH; an unknown alias, an empty PATH or an engine we do not run give
// DbError of kind NotFound.
QSqlDatabase openAlias(const QString& connectionName, const QString& aliasName);
// A connection to the alias's server database (DRIVER=POSTGRES). Throws DbError.
QSqlDatabase openServer(const QString& connectionName, const AliasDef& alias);
// Closes and removes the connection (no-op when unknown).
void close(const QString& connectionName);
// A fresh connection name for a short-lived private connection.
QString uniqueConnectionName(const QString& prefix);

// Start-up checks of the engine environment.
bool engineVersionOk(QString* detail);
bool collationOk(const QSqlDatabase& db, QString* detail);
// Integrity check and index rebuild are usable.
bool verificationAvailable();

// The dialect of the connection's engine; of a query's driver; of the default engine.
SqlDialect& dialect(const QSqlDatabase& db);
SqlDialect& dialect(const QSqlDriver* driver);
SqlDialect& defaultDialect();
// The connection is to a database server rather than a database directory.
bool isServer(const QSqlDatabase& db);
// The engine's Qt driver is installed.
bool driverAvailable();
} // namespace DbEngine

// A private connection closed and removed when it goes out of scope.
class ScopedConnection
{
public:
    ScopedConnection(const QString& prefix, const QString& dir, bool create = false);
    ~ScopedConnection();
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    const QSqlDatabase& db() const { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

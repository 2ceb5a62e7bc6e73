#pragma once

#include <QList>
#include <QPair>
#include <QString>

// A named database alias: which engine and where the database is.
struct AliasDef
{
    QString name;
    QString driver; // "SQLITE" or "POSTGRES"
    QString path;   // SQLite: the database directory (a relative PATH is read against the home)
    // POSTGRES: host, port, database, user, optional SSL mode; the password is never stored
    // here (the client library reads ~/.pgpass or PGPASSWORD).
    QString host;
    int port = 0;
    QString database;
    QString user;
    QString sslMode;

    bool isServer() const { return driver == QLatin1String("POSTGRES"); }
    // Where the database is, for messages and the program's state: the directory, or
    // "host:port/database" of a server.
    QString location() const;
    // Reads a libpq connection string ("host=... port=... dbname=... user=... sslmode=...").
    // A password in it is refused: false, with the reason in *error.
    static bool fromConnectionString(const QString& text, AliasDef* out, QString* error);
};

// The alias registry: aliases.ini in the program home, one section per alias. Every call reads
// the file afresh, so another program's change is seen at once.
class AliasRegistry
{
public:
    AliasRegistry(); // AppHome's aliases.ini
    explicit AliasRegistry(const QString& iniPath);

    bool exists(const QString& name) const;
    AliasDef alias(const QString& name) const; // empty fields for a missing alias
    // A standard SQLite alias with the given (possibly empty) directory; false when the file
    // cannot be written.
    bool createStandard(const QString& name, const QString& path = {});
    // Creates or replaces a server alias (DRIVER=POSTGRES); false when the file cannot be
    // written.
    bool setServer(const QString& name, const AliasDef& server);
    // false when the alias is missing or the file cannot be written.
    bool setPath(const QString& name, const QString& path);

    const QString& filePath() const { return m_path; }

private:
    QString m_path;
    // The alias's section written anew with these keys, in this order.
    bool replaceSection(const QString& name, const QList<QPair<QString, QString>>& keys);
};

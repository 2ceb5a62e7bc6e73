#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

#include "database/aliasregistry.h"

// A fresh program home for one test: ACS_HOME points at a new temporary directory that is
// removed afterwards. With ACS_TEST_ENGINE=postgres the home also gets a fresh, empty database
// on the server the environment names (PGHOST, PGPORT, PGUSER, PGPASSWORD), dropped afterwards.
class TempHome
{
public:
    TempHome();
    ~TempHome();

    // The tests run on a PostgreSQL server (ACS_TEST_ENGINE=postgres).
    static bool serverEngine();
    // The empty server database of this home (serverEngine() only; DATABASE empty otherwise).
    const AliasDef& server() const { return m_server; }

    // Creates a new database on the engine the tests run on (the directory <home>/db, or the
    // home's server database) and points the alias at it. Its location (the directory or
    // "host:port/database", as the start-up state shows it); empty on failure.
    QString createDatabase(const QString& alias = QStringLiteral("SCD77"));
    // A connection (named) on the database createDatabase made. Throws DbError.
    QSqlDatabase openDatabase(const QString& connection) const;
    // A connection on the database at `location`: a directory, or the home's server database.
    QSqlDatabase openAt(const QString& connection, const QString& location) const;

    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const;
    // A new empty directory inside the home (for a database, say).
    QString makeDir(const QString& name) const;
    // Directory holding acsconsole, acsdriverd, acsctl and the libraries.
    static QString binDir();

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    bool m_hadHome = false;
    AliasDef m_server;
    QString m_location;
};

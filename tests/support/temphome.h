#pragma once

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
};

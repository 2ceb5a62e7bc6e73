/*
 * Points ACS_HOME at a fresh temporary directory for the object's lifetime, then restores or
 * unsets it. With the postgres engine it also creates a uniquely named server database and
 * registers alias SCD77 for it; the destructor drops that database. createDatabase() fills that
 * database, or a db directory for SQLite, and records the location that openDatabase() and
 * openAt() use to choose between a server and a directory connection.
 */
#include "support/temphome.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <stdexcept>

#include "common/apphome.h"
#include "database/dbcreator.h"
#include "database/dbengine.h"

namespace {
// Runs one statement on the server's maintenance database (CREATE / DROP DATABASE).
void onServer(const QString& sql)
{
    // Every call uses its own numbered connection name, so repeated calls in one process never
    // reuse a name.
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("temphome-admin-%1").arg(++counter);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (!q.exec(sql))
                failure = q.lastError().text();
        }
        // The connection is closed and its handle leaves scope before removeDatabase, which
        // expects no handle to be in use.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty())
        throw std::runtime_error(QString(sql + QStringLiteral(": ") + failure).toStdString());
}
} // namespace

bool TempHome::serverEngine()
{
    return qEnvironmentVariable("ACS_TEST_ENGINE")
               .compare(QLatin1String("postgres"), Qt::CaseInsensitive) == 0;
}

TempHome::TempHome()
{
    m_hadHome = qEnvironmentVariableIsSet("ACS_HOME");
    m_oldHome = qgetenv("ACS_HOME");
    qputenv("ACS_HOME", m_dir.path().toUtf8());
    AppHome::setOverride(QString());
    if (serverEngine()) {
        static std::atomic<int> counter{0};
        m_server.name = QStringLiteral("SCD77");
        m_server.driver = QStringLiteral("POSTGRES");
        m_server.host = qEnvironmentVariable("PGHOST");
        m_server.port = qEnvironmentVariableIntValue("PGPORT");
        m_server.user = qEnvironmentVariable("PGUSER");
        // The process id plus a per-process counter keep the names apart across test programs and
        // across several homes in one program, e.g. acs_test_4711_2 for the second home of process
        // 4711.
        m_server.database =
            QStringLiteral("acs_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        onServer(QStringLiteral("CREATE DATABASE ") + m_server.database);
        // The home's alias names the server database, as an installation's would.
        AliasRegistry(file(QStringLiteral("aliases.ini"))).setServer(m_server.name, m_server);
    }
}

TempHome::~TempHome()
{
    if (!m_server.database.isEmpty()) {
        try {
            // WITH (FORCE) drops the database even while connections to it are still open.
            onServer(QStringLiteral("DROP DATABASE IF EXISTS ") + m_server.database +
                     QStringLiteral(" WITH (FORCE)"));
        } catch (const std::exception&) {
            // A database left behind goes with the temporary cluster.
        }
    }
    if (m_hadHome)
        qputenv("ACS_HOME", m_oldHome);
    else
        qunsetenv("ACS_HOME");
}

QString TempHome::createDatabase(const QString& alias)
{
    if (serverEngine()) {
        if (!CreateServerDatabase(alias, m_server))
            return {};
        m_location = m_server.location();
    } else {
        const QString dir = makeDir(QStringLiteral("db"));
        if (!CreateDatabaseFiles(alias, dir))
            return {};
        m_location = dir;
    }
    return m_location;
}

QSqlDatabase TempHome::openDatabase(const QString& connection) const
{
    // Until createDatabase has run, m_location is empty and the <home>/db directory is assumed.
    return openAt(connection, m_location.isEmpty() ? file(QStringLiteral("db")) : m_location);
}

QSqlDatabase TempHome::openAt(const QString& connection, const QString& location) const
{
    // Only this home's exact server location goes to the server; any other location, and every
    // location when m_server.database is empty, is opened as a directory.
    if (!m_server.database.isEmpty() && location == m_server.location())
        return DbEngine::openServer(connection, m_server);
    return DbEngine::openDirectory(connection, location, false);
}

QString TempHome::file(const QString& name) const
{
    return QDir(m_dir.path()).filePath(name);
}

QString TempHome::makeDir(const QString& name) const
{
    QDir(m_dir.path()).mkpath(name);
    return file(name);
}

QString TempHome::binDir()
{
    return QStringLiteral(ACS_BIN_DIR);
}

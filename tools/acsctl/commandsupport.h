#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

class DbError;

// What the acsctl commands share: the configured database, the driver link and the way a
// failure becomes a message and an exit code.

// A database error as acsctl prints it.
QString dbErrorLine(const DbError& e);

// A date as the commands take it (dd.MM.yyyy, d.M.yyyy, dd.MM.yy or yyyy-MM-dd); invalid when
// it is none of them.
QDate dateArgument(const QString& text);
// "--from D --to D": both dates valid and in order, or the reason printed and false.
bool periodArguments(const QString& from, const QString& to, QDate& dFrom, QDate& dTo);

// Writes what an administrator's command did to the database's audit trail, under the account
// and computer that ran it. A failure to write is said on standard error; the command's own
// result stands.
void recordCommand(const QSqlDatabase& db, const QString& what);

// Runs body; an exception it throws becomes one line on standard error and exit code 1.
int guarded(const std::function<int()>& body);

// The configured alias's database for one command, under the command's own connection name;
// closed with the object.
class AliasDatabase
{
public:
    explicit AliasDatabase(QString connection);
    ~AliasDatabase();
    AliasDatabase(const AliasDatabase&) = delete;
    AliasDatabase& operator=(const AliasDatabase&) = delete;

    // A failure is printed and gives false.
    bool open();
    const QSqlDatabase& db() const { return m_db; }

private:
    QString m_connection;
    QSqlDatabase m_db;
};

// Opens the alias's database, runs body on it (guarded) and closes it again.
int withAliasDatabase(const QString& connection,
                      const std::function<int(const QSqlDatabase&)>& body);

// "--computer HOST[:PORT]" and "--port N", defaulting to the settings. The console may be set to
// connect on no line; a command was asked to connect, so line 0 there means the first one.
struct LinkOptions
{
    LinkOptions();
    // Takes one of the two options from the front of args; false when the front is not one.
    bool take(QStringList& args);

    QString computer;
    int port = 1;
    bool ok = true;
};

// The driver link for one command: connect() prints the driver's refusal; the link is dropped
// with the object.
class DriverSession
{
public:
    DriverSession() = default;
    ~DriverSession();
    DriverSession(const DriverSession&) = delete;
    DriverSession& operator=(const DriverSession&) = delete;

    bool connect(const LinkOptions& link);

private:
    bool m_tried = false;
};

// Opens the alias's database, connects the driver, runs body on the database (guarded), then
// drops the link and closes the database. A database or link that fails is printed: exit code 1.
int withDatabaseAndDriver(const QString& connection, const LinkOptions& link,
                          const std::function<int(const QSqlDatabase&)>& body);

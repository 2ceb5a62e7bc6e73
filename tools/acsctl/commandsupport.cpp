/*
 * Holds the plumbing the acsctl commands share: opening the configured alias's database under a
 * named connection, connecting and dropping the driver link, parsing dates and link options, and
 * turning exceptions into one printed line with exit code 1. AliasDatabase and DriverSession
 * release their resource in their destructors, so withAliasDatabase and withDatabaseAndDriver
 * clean up on every return path.
 */
#include "commandsupport.h"

#include <exception>

#include "app/appsettings.h"
#include "command.h"
#include "controllers/driverresult.h"
#include "controllers/engine.h"
#include "database/classifydberror.h"
#include "database/dbengine.h"
#include "database/dberror.h"
#include "events/filtererror.h"
#include "events/filterexpr.h"
#include "events/journalperiod.h"
#include "staff/audittrail.h"
#include "staff/rightsactor.h"

QString dbErrorLine(const DbError& e)
{
    return DbErrorText(ClassifyDbError(e)) + QStringLiteral(": ") + e.message();
}

QDate dateArgument(const QString& text)
{
    try {
        // Dates are read by the filter's value reader, so any text the filter rejects becomes an
        // invalid QDate instead of an exception.
        return FilterExpr::readValue(FilterType::Date, text).toDate();
    } catch (const FilterError&) {
        return QDate();
    }
}

bool periodArguments(const QString& from, const QString& to, QDate& dFrom, QDate& dTo)
{
    dFrom = dateArgument(from);
    dTo = dateArgument(to);
    if (!dFrom.isValid() || !dTo.isValid()) {
        // Only one date is named: from when it is invalid, otherwise to.
        err(QStringLiteral("Неверная дата: ") + (dFrom.isValid() ? to : from));
        return false;
    }
    if (dFrom > dTo) {
        err(JournalPeriod::reversedText());
        return false;
    }
    return true;
}

int guarded(const std::function<int()>& body)
{
    try {
        return body();
    } catch (const DbError& e) {
        err(dbErrorLine(e));
    } catch (const std::exception& e) {
        err(QString::fromUtf8(e.what()));
    }
    return 1;
}

AliasDatabase::AliasDatabase(QString connection) : m_connection(std::move(connection)) {}

AliasDatabase::~AliasDatabase()
{
    m_db = QSqlDatabase();
    DbEngine::close(m_connection);
}

bool AliasDatabase::open()
{
    try {
        m_db = DbEngine::openAlias(m_connection, AppSettings().aliasName());
        return true;
    } catch (const DbError& e) {
        err(dbErrorLine(e));
        return false;
    }
}

int withAliasDatabase(const QString& connection,
                      const std::function<int(const QSqlDatabase&)>& body)
{
    AliasDatabase database(connection);
    if (!database.open())
        return 1;
    return guarded([&] { return body(database.db()); });
}

int withDatabaseAndDriver(const QString& connection, const LinkOptions& link,
                          const std::function<int(const QSqlDatabase&)>& body)
{
    AliasDatabase database(connection);
    if (!database.open())
        return 1;
    // Declared after database, so on return the link is dropped before the database is closed.
    DriverSession driver;
    if (!driver.connect(link))
        return 1;
    return guarded([&] { return body(database.db()); });
}

LinkOptions::LinkOptions()
{
    const AppSettings settings;
    computer = settings.nameNetComp();
    port = settings.comPortNum() > 0 ? settings.comPortNum() : 1;
}

bool LinkOptions::take(QStringList& args)
{
    if (args.isEmpty())
        return false;
    const QString opt = args.first();
    if (opt != QLatin1String("--computer") && opt != QLatin1String("--port"))
        return false;
    args.removeFirst();
    if (args.isEmpty()) {
        // A trailing option with no value still counts as taken, but it marks the options as bad.
        ok = false;
        return true;
    }
    const QString value = args.takeFirst();
    if (opt == QLatin1String("--computer")) {
        computer = value;
    } else {
        bool number = false;
        port = value.toInt(&number);
        // ok can only fall: once false it stays false, and a non-number or a port outside 1..255
        // such as 300 sets it false.
        ok = ok && number && port >= 1 && port <= 255;
    }
    return true;
}

DriverSession::~DriverSession()
{
    // Disconnects whenever connect() was called, even after a refused connection.
    if (m_tried)
        DisconnectDriver();
}

bool DriverSession::connect(const LinkOptions& link)
{
    m_tried = true;
    const int rc = ConnectDriver(link.computer, link.port);
    if (rc == DriverResult::Ok)
        return true;
    err(DriverErrorText(rc));
    return false;
}

void recordCommand(const QSqlDatabase& db, const QString& what)
{
    const QString who = RightsActor::tool(QStringLiteral("acsctl")).name;
    try {
        AuditTrail(db).command(what, who);
    } catch (const DbError& e) {
        err(QStringLiteral("Запись в журнал изменений не выполнена: ") + dbErrorLine(e));
    }
}

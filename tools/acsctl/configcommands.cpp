#include <QStringList>

#include "app/appsettings.h"
#include "command.h"
#include "configuration/autoconfig.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"
#include "database/classifydberror.h"
#include "database/dbengine.h"
#include "database/dberror.h"

// acsctl configure: the auto-configuration of the installation, as the configurator runs it.
namespace {

const QString Connection = QStringLiteral("acsctl-config");

void usage()
{
    err(QStringLiteral("usage: acsctl configure [--computer HOST[:PORT]] [--port N] [--dry-run]"));
}

int configure(const QStringList& argsIn)
{
    QStringList args = argsIn;
    AppSettings settings;
    QString computer = settings.nameNetComp();
    int port = settings.comPortNum();
    if (port <= 0)
        port = 1;
    bool dryRun = false;
    while (!args.isEmpty()) {
        const QString opt = args.takeFirst();
        bool ok = true;
        if (opt == QLatin1String("--dry-run"))
            dryRun = true;
        else if (opt == QLatin1String("--computer") && !args.isEmpty())
            computer = args.takeFirst();
        else if (opt == QLatin1String("--port") && !args.isEmpty())
            port = args.takeFirst().toInt(&ok), ok = ok && port >= 1 && port <= 255;
        else
            ok = false;
        if (!ok) {
            usage();
            return 2;
        }
    }

    QSqlDatabase db;
    try {
        db = DbEngine::openAlias(Connection, settings.aliasName());
    } catch (const DbError& e) {
        err(DbErrorText(ClassifyDbError(e)) + QStringLiteral(": ") + e.message());
        return 1;
    }
    int rc = ConnectDriver(computer, port);
    if (rc != 0) {
        err(DriverErrorText(rc));
        DisconnectDriver();
        db = QSqlDatabase();
        DbEngine::close(Connection);
        return 1;
    }
    int exitCode = 1;
    try {
        AutoConfig config(db, DriverGateway::current());
        const AutoConfigResult r = config.MakeAutoConfig(false, dryRun);
        const bool done = r.outcome == AutoConfigResult::Outcome::Done;
        for (const QString& line : r.lines())
            (done ? out(line) : err(line));
        exitCode = done && r.paramFailures.isEmpty() ? 0 : 1;
    } catch (const DbError& e) {
        err(DbErrorText(ClassifyDbError(e)) + QStringLiteral(": ") + e.message());
    } catch (const ConfigError& e) {
        err(e.text());
    } catch (const std::exception& e) {
        err(QString::fromUtf8(e.what()));
    }
    DisconnectDriver();
    db = QSqlDatabase();
    DbEngine::close(Connection);
    return exitCode;
}

} // namespace

static CommandRegistration reg({QStringLiteral("configure"),
                                QStringLiteral("configure [--computer HOST[:PORT]] [--dry-run]  "
                                               "auto-configuration: new controllers into DEVICES, "
                                               "missing ones marked absent"),
                                configure});

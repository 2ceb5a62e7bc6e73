/*
 * Parses the configure command's link options and a dry-run flag, then, inside
 * withDatabaseAndDriver, runs AutoConfig on the open database and the current driver gateway. The
 * result's lines go to standard output when the outcome is Done and to standard error otherwise.
 * The exit code is 0 only for Done with no parameter failures, 1 for any other outcome or a
 * ConfigError, and 2 for bad arguments.
 */
#include <QStringList>

#include "command.h"
#include "commandsupport.h"
#include "configuration/autoconfig.h"
#include "controllers/drivergateway.h"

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
    LinkOptions link;
    bool dryRun = false;
    // LinkOptions::take consumes the options it recognises. Any other argument except --dry-run
    // sets link.ok to false, and the check below turns that into the usage line and exit code 2.
    while (!args.isEmpty()) {
        if (link.take(args))
            continue;
        if (args.takeFirst() == QLatin1String("--dry-run"))
            dryRun = true;
        else
            link.ok = false;
    }
    if (!link.ok) {
        usage();
        return 2;
    }
    return withDatabaseAndDriver(Connection, link, [&](const QSqlDatabase& db) {
        try {
            AutoConfig config(db, DriverGateway::current());
            const AutoConfigResult r = config.MakeAutoConfig(false, dryRun);
            const bool done = r.outcome == AutoConfigResult::Outcome::Done;
            for (const QString& line : r.lines())
                (done ? out(line) : err(line));
            return done && r.paramFailures.isEmpty() ? 0 : 1;
        } catch (const ConfigError& e) {
            err(e.text());
            return 1;
        }
    });
}

} // namespace

static CommandRegistration reg({QStringLiteral("configure"),
                                QStringLiteral("configure [--computer HOST[:PORT]] [--dry-run]  "
                                               "auto-configuration: new controllers into DEVICES, "
                                               "missing ones marked absent"),
                                configure});

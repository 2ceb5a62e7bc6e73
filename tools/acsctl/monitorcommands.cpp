/*
 * Registers poll and send-time, which accept only the link options that parseLink takes. poll
 * loads the monitored controllers through withDatabaseAndDriver, prints one line per controller,
 * and exits 1 on a driver error, a fault or an alarm. send-time opens a DriverSession itself and
 * sends the current time through DriverGateway::current(). Both commands return 2 on a usage
 * error.
 */
#include <QSqlDatabase>
#include <QStringList>

#include "command.h"
#include "commandsupport.h"
#include "controllers/drivergateway.h"
#include "controllers/driverresult.h"
#include "controllers/engine.h"
#include "monitor/monitorcore.h"

// acsctl poll and send-time: the monitor's look at the controllers and its time send, for
// monitoring systems and schedulers.
namespace {

const QString Connection = QStringLiteral("acsctl-monitor");

// Only the link options; anything else is a usage error.
bool parseLink(QStringList args, LinkOptions& link)
{
    // Each call to take consumes the options it recognises; the empty loop repeats until it
    // returns false. Parsing succeeds only when ok is still set and no argument is left over.
    while (link.take(args)) {
    }
    return link.ok && args.isEmpty();
}

// One line per controller; 1 when any is in fault, in alarm or does not answer.
int poll(const QStringList& args)
{
    LinkOptions link;
    if (!parseLink(args, link)) {
        err(QStringLiteral("usage: acsctl poll [--computer HOST[:PORT]] [--port N]"));
        return 2;
    }
    return withDatabaseAndDriver(Connection, link, [&](const QSqlDatabase& db) {
        int exitCode = 0;
        MonitorCore core(db);
        core.load();
        // The driver list is attached only when there are controllers. With none, r stays Ok, so
        // an empty configuration is not treated as a driver error.
        const int r = core.count() > 0 ? core.attachDriverList() : int(DriverResult::Ok);
        // A failed attach still lets every controller line print, but it forces exit code 1.
        if (r != DriverResult::Ok) {
            err(DriverErrorText(r));
            exitCode = 1;
        }
        for (const MonitoredController& c : core.controllers()) {
            // The number is right-aligned in 5 columns, so 12 prints as "   12".
            QString line = QStringLiteral("контроллер %1  %2  ").arg(c.number, 5).arg(c.name);
            // An unconfigured controller is printed but does not affect the exit code.
            if (!c.configured) {
                out(line + QStringLiteral("Контроллер не сконфигурирован"));
                continue;
            }
            line += c.stateText();
            if (!c.modeText().isEmpty())
                line += QStringLiteral("  режим ") + c.modeText();
            out(line);
            if (c.error != DriverResult::Ok || c.fault() || c.alarm())
                exitCode = 1;
        }
        if (core.count() == 0)
            out(QStringLiteral("Нет информации об устройствах"));
        return exitCode;
    });
}

int sendTime(const QStringList& args)
{
    LinkOptions link;
    if (!parseLink(args, link)) {
        err(QStringLiteral("usage: acsctl send-time [--computer HOST[:PORT]] [--port N]"));
        return 2;
    }
    DriverSession driver;
    // If the connection fails, the exit code is 1 and this function prints nothing itself.
    if (!driver.connect(link))
        return 1;
    const int r = DriverGateway::current().sendTime();
    if (r != DriverResult::Ok) {
        err(DriverErrorText(r));
        return 1;
    }
    out(QStringLiteral("Текущее время передано в аппаратуру"));
    return 0;
}

static CommandRegistration regPoll({QStringLiteral("poll"),
                                    QStringLiteral("poll [--computer HOST[:PORT]]         every "
                                                   "controller's state; 1 on a fault or alarm"),
                                    poll});
static CommandRegistration regTime({QStringLiteral("send-time"),
                                    QStringLiteral("send-time [--computer HOST[:PORT]]    the "
                                                   "current time to the controllers"),
                                    sendTime});
} // namespace

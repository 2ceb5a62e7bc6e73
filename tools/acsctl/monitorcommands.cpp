#include <QSqlDatabase>
#include <QStringList>

#include "app/appsettings.h"
#include "command.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"
#include "database/classifydberror.h"
#include "database/dbengine.h"
#include "database/dberror.h"
#include "monitor/monitorcore.h"

// acsctl poll and send-time: the monitor's look at the controllers and its time send, for
// monitoring systems and schedulers.
namespace {

const QString Connection = QStringLiteral("acsctl-monitor");

struct Link
{
    QString computer;
    int port = 1;
    bool ok = true;
};

Link parseLink(QStringList args)
{
    const AppSettings settings;
    Link l;
    l.computer = settings.nameNetComp();
    // The console connects on no port; a command was asked to, so port 0 means the first one.
    l.port = settings.comPortNum() > 0 ? settings.comPortNum() : 1;
    while (!args.isEmpty()) {
        const QString opt = args.takeFirst();
        if (opt == QLatin1String("--computer") && !args.isEmpty()) {
            l.computer = args.takeFirst();
        } else if (opt == QLatin1String("--port") && !args.isEmpty()) {
            bool ok = false;
            l.port = args.takeFirst().toInt(&ok);
            l.ok = l.ok && ok && l.port >= 1 && l.port <= 255;
        } else {
            l.ok = false;
        }
    }
    return l;
}

bool connect(const Link& l)
{
    const int rc = ConnectDriver(l.computer, l.port);
    if (rc == 0)
        return true;
    err(DriverErrorText(rc));
    DisconnectDriver();
    return false;
}

// One line per controller; 1 when any is in fault, in alarm or does not answer.
int poll(const QStringList& args)
{
    const Link l = parseLink(args);
    if (!l.ok) {
        err(QStringLiteral("usage: acsctl poll [--computer HOST[:PORT]] [--port N]"));
        return 2;
    }
    QSqlDatabase db;
    try {
        db = DbEngine::openAlias(Connection, AppSettings().aliasName());
    } catch (const DbError& e) {
        err(DbErrorText(ClassifyDbError(e)) + QStringLiteral(": ") + e.message());
        return 1;
    }
    int exitCode = 0;
    if (!connect(l)) {
        exitCode = 1;
    } else {
        try {
            MonitorCore core(db);
            core.load();
            const int r = core.count() > 0 ? core.attachDriverList() : 0;
            if (r != 0) {
                err(DriverErrorText(r));
                exitCode = 1;
            }
            for (const MonitoredController& c : core.controllers()) {
                QString line = QStringLiteral("контроллер %1  %2  ").arg(c.number, 5).arg(c.name);
                if (!c.configured) {
                    out(line + QStringLiteral("Контроллер не сконфигурирован"));
                    continue;
                }
                line += c.stateText();
                if (!c.modeText().isEmpty())
                    line += QStringLiteral("  режим ") + c.modeText();
                out(line);
                if (c.error != 0 || c.fault() || c.alarm())
                    exitCode = 1;
            }
            if (core.count() == 0)
                out(QStringLiteral("Нет информации об устройствах"));
        } catch (const DbError& e) {
            err(DbErrorText(ClassifyDbError(e)) + QStringLiteral(": ") + e.message());
            exitCode = 1;
        }
        DisconnectDriver();
    }
    db = QSqlDatabase();
    DbEngine::close(Connection);
    return exitCode;
}

int sendTime(const QStringList& args)
{
    const Link l = parseLink(args);
    if (!l.ok) {
        err(QStringLiteral("usage: acsctl send-time [--computer HOST[:PORT]] [--port N]"));
        return 2;
    }
    if (!connect(l))
        return 1;
    const int r = DriverGateway::current().sendTime();
    DisconnectDriver();
    if (r != 0) {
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

#include <QDate>

#include "app/appsettings.h"
#include "command.h"
#include "configuration/holidaysender.h"
#include "configuration/zonestore.h"
#include "controllers/engine.h"
#include "database/classifydberror.h"
#include "database/dbengine.h"
#include "database/dberror.h"

// send-holidays: the holiday calendar of a year to every present controller, one line per
// controller; the year is marked as held by the controllers only when all of them took it.
namespace {

const QString Connection = QStringLiteral("acsctl-holidays");
const QString Usage =
    QStringLiteral("usage: acsctl send-holidays [--computer HOST[:PORT]] [--port N] [YEAR]");

int sendHolidays(const QStringList& argsIn)
{
    QStringList args = argsIn;
    AppSettings settings;
    QString computer = settings.nameNetComp();
    int port = settings.comPortNum() > 0 ? settings.comPortNum() : 1;
    int year = QDate::currentDate().year();
    bool ok = true;
    bool yearGiven = false;
    while (ok && !args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--computer") && !args.isEmpty()) {
            computer = args.takeFirst();
        } else if (a == QLatin1String("--port") && !args.isEmpty()) {
            port = args.takeFirst().toInt(&ok);
            ok = ok && port >= 1 && port <= 255;
        } else if (!a.startsWith(QLatin1String("--")) && !yearGiven) {
            year = a.toInt(&ok);
            ok = ok && year >= 1900 && year <= 9999;
            yearGiven = true;
        } else {
            ok = false;
        }
    }
    if (!ok) {
        err(Usage);
        return 2;
    }

    QSqlDatabase db;
    try {
        db = DbEngine::openAlias(Connection, settings.aliasName());
    } catch (const DbError& e) {
        err(DbErrorText(ClassifyDbError(e)) + QStringLiteral(": ") + e.message());
        return 1;
    }
    const int rc = ConnectDriver(computer, port);
    if (rc != 0) {
        err(DriverErrorText(rc));
        DisconnectDriver();
        db = QSqlDatabase();
        DbEngine::close(Connection);
        return 1;
    }
    bool allSent = false;
    try {
        const HolidaySender::Report report = HolidaySender(db).send(
            year, [](const HolidaySender::Outcome& o) { out(HolidaySender::line(o)); });
        allSent = report.allSent();
        out(allSent ? QStringLiteral("Календарь %1 года передан во все контроллеры").arg(year)
                    : QStringLiteral("Календарь %1 года передан не во все контроллеры").arg(year));
    } catch (const DbError& e) {
        err(DbErrorText(ClassifyDbError(e)) + QStringLiteral(": ") + e.message());
    } catch (const std::exception& e) {
        err(QString::fromUtf8(e.what()));
    }
    DisconnectDriver();
    db = QSqlDatabase();
    DbEngine::close(Connection);
    return allSent ? 0 : 1;
}

const CommandRegistration registration(
    {QStringLiteral("send-holidays"),
     QStringLiteral("send-holidays [--computer HOST[:PORT]] [YEAR]   the holiday calendar of "
                    "the year (default: this one) to every present controller"),
     sendHolidays});

} // namespace

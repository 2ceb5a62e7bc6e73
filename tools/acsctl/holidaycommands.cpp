/*
 * Parses link options and an optional year, then, inside withDatabaseAndDriver, lets HolidaySender
 * send that year's calendar. One line is printed per outcome, followed by a closing summary. The
 * exit code is 0 when report.allSent() holds, 1 otherwise, and 2 for bad arguments.
 */
#include <QDate>

#include "command.h"
#include "commandsupport.h"
#include "configuration/holidaysender.h"
#include "configuration/zonestore.h"

// send-holidays: the holiday calendar of a year to every present controller, one line per
// controller; the year is marked as held by the controllers only when all of them took it.
namespace {

const QString Connection = QStringLiteral("acsctl-holidays");
const QString Usage =
    QStringLiteral("usage: acsctl send-holidays [--computer HOST[:PORT]] [--port N] [YEAR]");

int sendHolidays(const QStringList& argsIn)
{
    QStringList args = argsIn;
    LinkOptions link;
    int year = QDate::currentDate().year();
    bool ok = true;
    bool yearGiven = false;
    // The first bare word is the year, which must parse as a number in 1900..9999. A bad year, a
    // second bare word or an unrecognised option sets ok to false and ends the loop.
    while (ok && !args.isEmpty()) {
        if (link.take(args))
            continue;
        const QString a = args.takeFirst();
        if (!a.startsWith(QLatin1String("--")) && !yearGiven) {
            year = a.toInt(&ok);
            ok = ok && year >= 1900 && year <= 9999;
            yearGiven = true;
        } else {
            ok = false;
        }
    }
    if (!ok || !link.ok) {
        err(Usage);
        return 2;
    }
    return withDatabaseAndDriver(Connection, link, [&](const QSqlDatabase& db) {
        const HolidaySender::Report report = HolidaySender(db).send(
            year, [](const HolidaySender::Outcome& o) { out(HolidaySender::line(o)); });
        const bool allSent = report.allSent();
        out(allSent ? QStringLiteral("Календарь %1 года передан во все контроллеры").arg(year)
                    : QStringLiteral("Календарь %1 года передан не во все контроллеры").arg(year));
        return allSent ? 0 : 1;
    });
}

const CommandRegistration registration(
    {QStringLiteral("send-holidays"),
     QStringLiteral("send-holidays [--computer HOST[:PORT]] [YEAR]   the holiday calendar of "
                    "the year (default: this one) to every present controller"),
     sendHolidays});

} // namespace

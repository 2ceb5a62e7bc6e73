/*
 * Sends one year's holiday dates to each present device in DEVICES through DriverGateway and
 * collects one Outcome per device in a Report. send reads the dates and the device list up front,
 * then works through the devices, calling onDevice after each one. Once a result stops the
 * transfer, the remaining devices are reported as interrupted without being contacted. allSent,
 * failures, protocol and line summarise a finished Report.
 */
#include "configuration/holidaysender.h"

#include <QSqlQuery>

#include "configuration/holidaycalendar.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"
#include "database/sqlexec.h"

bool HolidaySender::Report::allSent() const
{
    // An interrupted run never counts as all sent. With no present devices outcomes is empty and
    // this returns true, so send then sets the marker.
    if (stopped)
        return false;
    for (const Outcome& o : outcomes)
        if (!o.sent)
            return false;
    return true;
}

int HolidaySender::Report::failures() const
{
    int n = 0;
    // The count also includes devices skipped after a stop and devices with an unusable CODE.
    for (const Outcome& o : outcomes)
        n += !o.sent;
    return n;
}

QString HolidaySender::Report::protocol() const
{
    QStringList parts;
    for (const Outcome& o : outcomes)
        if (!o.sent)
            parts << QStringLiteral("Не удалось передать список праздничных дней для "
                                    "устройства\r\n\"%1\" .\r\nСистема выдала сообщение \r\n\"%2\"")
                         .arg(o.name, o.message);
    // Failures are separated by a blank line, and CRLF line ends are used throughout.
    return parts.join(QStringLiteral("\r\n\r\n"));
}

bool HolidaySender::stopsTransfer(int result)
{
    return result == 22 || result == 26 || result == 50 || result == -1;
}

QString HolidaySender::line(const Outcome& o)
{
    // A negative field width pads the name on the right, so the status starts in one column: width
    // 32 for OK and 33 before the error text.
    if (o.sent)
        return QStringLiteral("%1  ОК").arg(o.name, -32);
    return QStringLiteral("%1  Ошибка: %2").arg(o.name, -33).arg(o.message);
}

HolidaySender::Report HolidaySender::send(int year,
                                          const std::function<void(const Outcome&)>& onDevice)
{
    HolidayCalendar calendar(m_db);
    Report report;
    report.year = year;
    const QList<QDate> dates = calendar.dates(year);
    QList<Outcome> devices;
    QSqlQuery q =
        Sql::exec(m_db, QStringLiteral("SELECT DEVICE_ID, NAME, CODE FROM DEVICES WHERE "
                                       "ABSENT IS NULL OR ABSENT = 0 ORDER BY DEVICE_ID"));
    while (Sql::next(q)) {
        Outcome o;
        o.deviceId = q.value(0).toInt();
        o.name = q.value(1).toString();
        o.code = q.value(2).toString();
        devices << o;
    }
    // Ends the DEVICES read before the marker row is written.
    q.finish();
    // Until every controller holds this calendar, the database and the controllers may differ.
    calendar.setMarkerYear(0);

    DriverJobScope job;
    for (int i = 0; i < devices.size(); ++i) {
        // A copy, so devices keeps its entries unchanged.
        Outcome o = devices[i];
        if (report.stopped) {
            // Gets the same result code that a -1 is turned into below, with a fixed interruption
            // message.
            o.result = 26;
            o.message = QStringLiteral("Передача прервана");
            report.outcomes << o;
            if (onDevice)
                onDevice(o);
            continue;
        }
        bool ok = false;
        // CODE is trimmed before parsing, so " 12" gives controller 12. "0" or text gives -2
        // without calling the driver and without stopping the transfer.
        const int number = o.code.trimmed().toInt(&ok);
        if (!ok || number <= 0) {
            o.result = -2;
            o.message = QStringLiteral("Неверный номер контроллера \"%1\"").arg(o.code);
        } else {
            o.result = DriverGateway::current().sendHolidays(number, year, dates);
            if (o.result == -1) // no link to a driver at all
                o.result = 26;
            o.sent = o.result == 0;
            if (!o.sent)
                o.message = DriverErrorText(o.result);
            // Reached only while not yet stopped, so this line alone decides whether the following
            // devices are skipped; a -1 has already become 26 here.
            report.stopped = stopsTransfer(o.result);
        }
        report.outcomes << o;
        if (onDevice)
            onDevice(o);
    }
    if (report.allSent())
        calendar.setMarkerYear(year);
    return report;
}

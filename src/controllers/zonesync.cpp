/*
 * Reads a controller's name and zone intervals into a Plan, then sends them through the current
 * driver gateway and logs the outcome. plan() only reads. send() rebuilds the intervals through
 * ZoneIntervalList and marks the zones loaded only on success.
 */
#include "controllers/zonesync.h"

#include "controllers/drivergateway.h"
#include "controllers/driverresult.h"
#include "controllers/engine.h"
#include "controllers/synclogwriter.h"
#include "controllers/zoneintervallist.h"

ZoneSync::Plan ZoneSync::plan(int deviceId) const
{
    Plan p;
    p.deviceId = deviceId;
    p.name = m_devices.nameOf(deviceId);
    p.intervals = m_devices.zoneIntervals(deviceId);
    return p;
}

int ZoneSync::send(const Plan& plan, SyncLogWriter& out)
{
    const int code = m_devices.codeOf(plan.deviceId);
    ZoneIntervalList zones;
    for (const DeviceRepository::ZoneInterval& i : plan.intervals)
        zones.add(i.day, i.zone, i.begin, i.end);
    QStringList lines;
    int rc = DriverResult::Ok;
    QString error;
    try {
        rc = DriverGateway::current().sendZoneList(code, zones.intervals(),
                                                   out.hasLog() ? &lines : nullptr);
        error = DriverErrorText(rc);
    } catch (const GatewayError& e) {
        // A gateway exception counts as a failure with code -1 and carries the exception's text.
        rc = -1;
        error = e.text();
    }
    // Lines gathered before a failure are still logged, ahead of the outcome line.
    for (const QString& l : std::as_const(lines))
        out.add(l);
    if (rc != DriverResult::Ok) {
        out.countFailure();
        out.add(QStringLiteral("Произошла ошибка !!! ") + error + QLatin1Char(' ') + plan.name);
        return rc;
    }
    out.add(QStringLiteral("Успешно загружены графики доступа в ") + plan.name);
    m_devices.markZonesLoaded(plan.deviceId);
    return DriverResult::Ok;
}

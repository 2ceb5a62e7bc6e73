/*
 * Creates the default TZONE and TZONELIST rows of a device and answers small questions about zone
 * times. Every default interval is written with both begin and end at midnight, which
 * intervalActive treats as inactive. Both creators prepare their INSERT once as an SqlStatement,
 * run it per row inside an SqlTransaction, and count only the rows actually inserted.
 */
#include "configuration/timezones.h"

#include "database/sqlexec.h"
#include "database/sqlstatement.h"

namespace TimeZones {

namespace {
// Conflicts with rows already there are skipped, so a repeat or a second workstation creating
// the same zones at the same moment adds nothing twice.
int addIntervals(SqlStatement& ins, int deviceId, int zone)
{
    // Writes Days × IntervalsPerDay rows: IDs 0..2 for each of days 1..7.
    int added = 0;
    const QTime midnight(0, 0);
    for (int day = 1; day <= Days; ++day)
        for (int id = 0; id < IntervalsPerDay; ++id)
            added += ins.run({id, deviceId, zone, day, midnight, midnight}).numRowsAffected() > 0;
    return added;
}

QString intervalInsert()
{
    return QStringLiteral("INSERT INTO TZONELIST (ID, DEVICE_ID, ZONENO, DAY_NO, TIMEBEG, TIMEEND) "
                          "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING");
}
} // namespace

QString defaultZoneName(int zone)
{
    if (zone == FreeZone)
        return QStringLiteral("Свободный проход  ");
    return QStringLiteral("График доступа N - %1").arg(zone);
}

QTime toMinute(const QTime& t)
{
    // An invalid time is taken as midnight, so an interval with an invalid end and a begin of
    // 00:00:40 counts as inactive.
    return t.isValid() ? QTime(t.hour(), t.minute()) : QTime(0, 0);
}

bool intervalActive(const QTime& begin, const QTime& end)
{
    return toMinute(begin) != toMinute(end);
}

int CreateDefaultZones(const QSqlDatabase& db, int deviceId)
{
    SqlTransaction tx(db);
    SqlStatement zones(db, QStringLiteral("INSERT INTO TZONE (DEVICE_ID, ZONENO, NAME) VALUES "
                                          "(?, ?, ?) ON CONFLICT DO NOTHING"));
    SqlStatement intervals(db, intervalInsert());
    int added = 0;
    // FreeZone is 8, so zones 0..8 each get a TZONE row, and only those below EditableZones get
    // intervals.
    for (int zone = 0; zone <= FreeZone; ++zone) {
        added += zones.run({deviceId, zone, defaultZoneName(zone)}).numRowsAffected() > 0;
        if (zone < EditableZones)
            added += addIntervals(intervals, deviceId, zone);
    }
    tx.commit();
    return added;
}

int CreateDefaultIntervals(const QSqlDatabase& db, int deviceId, int zone)
{
    SqlTransaction tx(db);
    SqlStatement intervals(db, intervalInsert());
    const int added = addIntervals(intervals, deviceId, zone);
    tx.commit();
    return added;
}

bool hasZones(const QSqlDatabase& db, int deviceId)
{
    // True when the device has at least one TZONE row, whether or not its intervals exist.
    return Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM TZONE WHERE DEVICE_ID = ?"),
                       {deviceId})
               .toInt() > 0;
}

} // namespace TimeZones

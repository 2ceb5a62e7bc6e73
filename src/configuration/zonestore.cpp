/*
 * ZoneStore reads and writes a device's access schedules through the Sql helpers. TZONE holds the
 * zone names, TZONELIST holds the intervals keyed by device, zone, day and id, and DEVICES holds
 * the device name and a change flag. Reads create default zones or intervals when none exist. Each
 * write first rejects the free zone or a bad zone number, then runs in an SqlTransaction that
 * calls markChanged before commit. Times pass through TimeZones::toMinute when they are read and
 * when they are written, so comparisons happen at the same precision.
 */
#include "configuration/zonestore.h"

#include <QSqlQuery>

#include "configuration/timezones.h"
#include "database/sqlexec.h"
#include "database/sqlstatement.h"

namespace {

// One TZONELIST row, as read by zoneRows and copyToDevices.
struct Row
{
    int id, day;
    QTime begin, end;
};

// The rows of one zone (of one day when day > 0), at the minute.
QList<Row> zoneRows(const QSqlDatabase& db, int deviceId, int zone, int day = 0)
{
    // The "? = 0 OR" test takes day twice. Day 0 returns every day, while day 3 returns only
    // DAY_NO 3. Rows are ordered by day, then id.
    QList<Row> rows;
    QSqlQuery q = Sql::exec(db,
                            QStringLiteral("SELECT ID, DAY_NO, TIMEBEG, TIMEEND FROM TZONELIST "
                                           "WHERE DEVICE_ID = ? AND ZONENO = ? AND "
                                           "(? = 0 OR DAY_NO = ?) ORDER BY DAY_NO, ID"),
                            {deviceId, zone, day, day});
    while (Sql::next(q))
        rows.append({q.value(0).toInt(), q.value(1).toInt(),
                     TimeZones::toMinute(q.value(2).toTime()),
                     TimeZones::toMinute(q.value(3).toTime())});
    return rows;
}

// The shared UPDATE text. Its parameters are, in order: begin, end, device, zone, day, id. It
// changes existing rows only, and never inserts.
QString intervalUpdate()
{
    return QStringLiteral("UPDATE TZONELIST SET TIMEBEG = ?, TIMEEND = ? WHERE DEVICE_ID = ? AND "
                          "ZONENO = ? AND DAY_NO = ? AND ID = ?");
}

} // namespace

bool ZoneStore::Interval::active() const
{
    return TimeZones::intervalActive(begin, end);
}

QString ZoneStore::deviceName(int deviceId) const
{
    return Sql::scalar(m_db, QStringLiteral("SELECT NAME FROM DEVICES WHERE DEVICE_ID = ?"),
                       {deviceId})
        .toString();
}

QList<ZoneStore::DeviceRow> ZoneStore::otherDevices(int deviceId) const
{
    QList<DeviceRow> rows;
    QSqlQuery q =
        Sql::exec(m_db,
                  QStringLiteral("SELECT DEVICE_ID, NAME FROM DEVICES WHERE DEVICE_ID <> ? "
                                 "ORDER BY NAME, DEVICE_ID"),
                  {deviceId});
    while (Sql::next(q))
        rows.append({q.value(0).toInt(), q.value(1).toString()});
    return rows;
}

// The ZONENO limit is FreeZone when withFreeZone is set, otherwise EditableZones - 1. Zones are
// created first when the device has none.
QList<ZoneStore::Zone> ZoneStore::zones(int deviceId, bool withFreeZone)
{
    if (!TimeZones::hasZones(m_db, deviceId))
        TimeZones::CreateDefaultZones(m_db, deviceId);
    QList<Zone> zones;
    QSqlQuery q =
        Sql::exec(m_db,
                  QStringLiteral("SELECT ZONENO, NAME FROM TZONE WHERE DEVICE_ID = ? AND "
                                 "ZONENO <= ? ORDER BY ZONENO"),
                  {deviceId, withFreeZone ? TimeZones::FreeZone : TimeZones::EditableZones - 1});
    while (Sql::next(q))
        zones.append({q.value(0).toInt(), q.value(1).toString()});
    return zones;
}

QString ZoneStore::zoneName(int deviceId, int zone) const
{
    return Sql::scalar(m_db,
                       QStringLiteral("SELECT NAME FROM TZONE WHERE DEVICE_ID = ? AND ZONENO = ?"),
                       {deviceId, zone})
        .toString();
}

// The checks run in this order: free zone, empty name, then more than 50 characters. The name is
// stored trimmed.
void ZoneStore::renameZone(int deviceId, int zone, const QString& name)
{
    if (zone == TimeZones::FreeZone)
        throw ConfigurationError(zoneName(deviceId, zone) +
                                 QStringLiteral(" редактировать нельзя!!"));
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        throw ConfigurationError(QStringLiteral("Название графика доступа не может быть пустым"));
    if (trimmed.size() > 50)
        throw ConfigurationError(QStringLiteral("Название графика доступа длиннее 50 символов"));
    Sql::exec(m_db, QStringLiteral("UPDATE TZONE SET NAME = ? WHERE DEVICE_ID = ? AND ZONENO = ?"),
              {trimmed, deviceId, zone});
}

// Refuses the free zone before reading. When the zone and day have no rows, it creates the default
// intervals and queries again.
QList<ZoneStore::Interval> ZoneStore::intervals(int deviceId, int zone, int day)
{
    refuseFreeZone(deviceId, zone);
    QList<Row> rows = zoneRows(m_db, deviceId, zone, day);
    if (rows.isEmpty()) {
        TimeZones::CreateDefaultIntervals(m_db, deviceId, zone);
        rows = zoneRows(m_db, deviceId, zone, day);
    }
    QList<Interval> out;
    for (const Row& r : rows)
        out.append({r.id, r.begin, r.end});
    return out;
}

// Returns false without writing or marking the device when the row with this id already holds
// these times. An id not found among the day's rows counts as changed.
bool ZoneStore::setInterval(int deviceId, int zone, int day, int id, const QTime& begin,
                            const QTime& end)
{
    refuseFreeZone(deviceId, zone);
    const QTime b = TimeZones::toMinute(begin), e = TimeZones::toMinute(end);
    // Equal times are accepted. Only an end earlier than the begin is refused, and both times are
    // compared at the minute.
    if (e < b)
        throw ConfigurationError(
            QStringLiteral(" Время начало интервала не может быть больше времени конца "
                           "интервала"));
    SqlTransaction tx(m_db);
    const QList<Row> rows = zoneRows(m_db, deviceId, zone, day);
    bool changed = true;
    for (const Row& r : rows)
        if (r.id == id)
            changed = r.begin != b || r.end != e;
    if (!changed)
        return false;
    const int n =
        Sql::exec(m_db, intervalUpdate(), {b, e, deviceId, zone, day, id}).numRowsAffected();
    // When the UPDATE matched no row, the interval is inserted with the given id.
    if (n == 0)
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO TZONELIST (ID, DEVICE_ID, ZONENO, DAY_NO, TIMEBEG, "
                                 "TIMEEND) VALUES (?, ?, ?, ?, ?, ?)"),
                  {id, deviceId, zone, day, b, e});
    markChanged(deviceId);
    tx.commit();
    return true;
}

// A missing id keeps the 00:00–00:00 placeholder, which active() judges like any stored interval.
// An inactive interval becomes 09:00–18:00 (09:00 plus 9 × 3600 s), and an active one becomes
// 00:00–00:00.
ZoneStore::Interval ZoneStore::toggleInterval(int deviceId, int zone, int day, int id)
{
    Interval now{id, QTime(0, 0), QTime(0, 0)};
    for (const Interval& i : intervals(deviceId, zone, day))
        if (i.id == id)
            now = i;
    Interval next{id, QTime(0, 0), QTime(0, 0)};
    if (!now.active()) {
        next.begin = QTime(9, 0);
        next.end = next.begin.addSecs(9 * 3600);
    }
    setInterval(deviceId, zone, day, id, next.begin, next.end);
    return next;
}

// Every target is checked before the transaction starts, so a bad target number writes nothing.
void ZoneStore::copyZone(int deviceId, int sourceZone, const QList<int>& targetZones)
{
    refuseFreeZone(deviceId, sourceZone);
    for (int target : targetZones)
        refuseFreeZone(deviceId, target);
    SqlTransaction tx(m_db);
    const QList<Row> rows = zoneRows(m_db, deviceId, sourceZone);
    SqlStatement update(m_db, intervalUpdate());
    for (int target : targetZones) {
        if (target == sourceZone)
            continue;
        // Rows are copied by UPDATE only, matched on day and id. Source rows with no matching
        // target row leave the target unchanged.
        TimeZones::CreateDefaultIntervals(m_db, deviceId, target);
        for (const Row& r : rows)
            update.run({r.begin, r.end, deviceId, target, r.day, r.id});
    }
    markChanged(deviceId);
    tx.commit();
}

// Target days that equal the source or fall outside 1..Days are skipped silently. Each source row
// overwrites the row with the same id on the target day.
void ZoneStore::copyDay(int deviceId, int zone, int sourceDay, const QList<int>& targetDays)
{
    refuseFreeZone(deviceId, zone);
    SqlTransaction tx(m_db);
    TimeZones::CreateDefaultIntervals(m_db, deviceId, zone);
    const QList<Row> rows = zoneRows(m_db, deviceId, zone, sourceDay);
    SqlStatement update(m_db, intervalUpdate());
    for (int day : targetDays) {
        if (day == sourceDay || day < 1 || day > TimeZones::Days)
            continue;
        for (const Row& r : rows)
            update.run({r.begin, r.end, deviceId, zone, day, r.id});
    }
    markChanged(deviceId);
    tx.commit();
}

// Copies the intervals of every zone below EditableZones, so the free zone is left out, to each
// other device. Each target is marked changed, and a target equal to the source is skipped.
void ZoneStore::copyToDevices(int sourceDeviceId, const QList<int>& targetDeviceIds)
{
    SqlTransaction tx(m_db);
    QList<std::pair<int, Row>> rows; // zone, row
    QSqlQuery q = Sql::exec(m_db,
                            QStringLiteral("SELECT ZONENO, ID, DAY_NO, TIMEBEG, TIMEEND FROM "
                                           "TZONELIST WHERE DEVICE_ID = ? AND ZONENO < ?"),
                            {sourceDeviceId, TimeZones::EditableZones});
    while (Sql::next(q))
        rows.append({q.value(0).toInt(), Row{q.value(1).toInt(), q.value(2).toInt(),
                                             TimeZones::toMinute(q.value(3).toTime()),
                                             TimeZones::toMinute(q.value(4).toTime())}});
    SqlStatement update(m_db, intervalUpdate());
    for (int target : targetDeviceIds) {
        if (target == sourceDeviceId)
            continue;
        TimeZones::CreateDefaultZones(m_db, target);
        for (const auto& [zone, r] : rows)
            update.run({r.begin, r.end, target, zone, r.day, r.id});
        markChanged(target);
    }
    tx.commit();
}

// Day 1 is Monday and day 7 is Sunday, matching QDate::dayOfWeek. Any other number gives an empty
// string.
QString ZoneStore::dayName(int day)
{
    static const char* names[] = {"Понедельник", "Вторник", "Среда",      "Четверг",
                                  "Пятница",     "Суббота", "Воскресенье"};
    return day >= 1 && day <= 7 ? QString::fromUtf8(names[day - 1]) : QString();
}

QString ZoneStore::dayGenitive(int day)
{
    static const char* names[] = {"Понедельника", "Вторника", "Среды",      "Четверга",
                                  "Пятницы",      "Субботы",  "Воскресенья"};
    return day >= 1 && day <= 7 ? QString::fromUtf8(names[day - 1]) : QString();
}

// Sets NAMEOUT to "1" for the device. It runs inside the caller's transaction, before commit.
void ZoneStore::markChanged(int deviceId)
{
    Sql::exec(m_db, QStringLiteral("UPDATE DEVICES SET NAMEOUT = ? WHERE DEVICE_ID = ?"),
              {QStringLiteral("1"), deviceId});
}

// Only zones from 0 up to, but not including, FreeZone pass. deviceId plays no part in the check.
void ZoneStore::refuseFreeZone(int deviceId, int zone) const
{
    Q_UNUSED(deviceId);
    if (zone == TimeZones::FreeZone)
        throw ConfigurationError(QStringLiteral("Свободную зону редактировать нельзя!!"));
    if (zone < 0 || zone > TimeZones::FreeZone)
        throw ConfigurationError(QStringLiteral("Неверный номер графика доступа: %1").arg(zone));
}

#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTime>

// A controller's access schedules: zones 0..7 of up to three intervals per day (days 1..7,
// Sunday 7) and the free-passage zone 8 without intervals.
namespace TimeZones {

constexpr int EditableZones = 8;
constexpr int FreeZone = 8;
constexpr int IntervalsPerDay = 3;
constexpr int Days = 7;
constexpr int IntervalsPerZone = IntervalsPerDay * Days; // 21

// "График доступа N - 3", "Свободный проход  ".
QString defaultZoneName(int zone);

// The controller keeps minutes only: an interval whose ends fall in the same minute is inactive
// (00:00:00-00:00:30 included), whatever its seconds or text form.
bool intervalActive(const QTime& begin, const QTime& end);
// An interval as the editor stores it: seconds dropped.
QTime toMinute(const QTime& t);

// The nine zones and the inactive intervals of zones 0..7 that the device lacks, in one
// transaction (a savepoint inside the caller's); rows already there are kept. Returns the rows
// added (9 + 168 for a new device, 0 on a repeat).
int CreateDefaultZones(const QSqlDatabase& db, int deviceId);
// The 21 inactive intervals of one zone that it lacks.
int CreateDefaultIntervals(const QSqlDatabase& db, int deviceId, int zone);

bool hasZones(const QSqlDatabase& db, int deviceId);

} // namespace TimeZones

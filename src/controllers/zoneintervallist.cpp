/*
 * Collects time-zone intervals converted by DriverCodec, keeping those of one day and zone
 * adjacent and in the order added.
 */
#include "controllers/zoneintervallist.h"

#include "controllers/drivercodec.h"

void ZoneIntervalList::add(int day, int zone, const QTime& begin, const QTime& end)
{
    const TZoneInfo z = DriverCodec::zoneInterval(day, zone, begin, end);
    // Holds the last match, so each new interval lands after its group.
    int at = -1;
    for (int i = 0; i < m_intervals.size(); ++i)
        if (m_intervals[i].Day == day && m_intervals[i].Zone == zone)
            at = i;
    if (at < 0)
        m_intervals.append(z);
    else
        m_intervals.insert(at + 1, z);
}

#pragma once

#include <QList>
#include <QTime>

#include "controllers/driverrecords.h"

// The time-zone intervals of one controller as they are sent: intervals of one day and zone
// stay together, in the order added.
class ZoneIntervalList
{
public:
    void add(int day, int zone, const QTime& begin, const QTime& end);
    void clear() { m_intervals.clear(); }
    bool isEmpty() const { return m_intervals.isEmpty(); }
    const QList<TZoneInfo>& intervals() const { return m_intervals; }

private:
    QList<TZoneInfo> m_intervals;
};

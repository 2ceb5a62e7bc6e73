/*
 * Keeps the poll period at or above its minimum, and turns the one-tick quick poll back into the
 * regular interval.
 */
#include "monitor/monitorschedule.h"

#include <algorithm>

void MonitorSchedule::loadPeriod(int stored)
{
    m_period = std::max(MinPeriod, stored);
}

bool MonitorSchedule::setPeriod(int seconds)
{
    if (seconds < MinPeriod)
        return false;
    m_period = seconds;
    return true;
}

int MonitorSchedule::afterPollTick(int current) const
{
    // A quick poll lasts one tick. For example, with a 5 s period a current 200 ms becomes 5000
    // ms, while any other interval stays as it is.
    return current == QuickPoll ? pollInterval() : current;
}

int MonitorSchedule::periodStep(int seconds)
{
    // Below 20 seconds the editor steps by one, from 20 on by ten.
    return seconds < 20 ? 1 : 10;
}

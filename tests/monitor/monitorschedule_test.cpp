#include <gtest/gtest.h>

#include "monitor/monitorschedule.h"

// The poll period never goes below its minimum, and a quick poll after a journal read is one
// tick: the next one comes at the period again.
TEST(MonitorSchedule, PeriodHasAFloorAndAQuickPollIsOneTick)
{
    MonitorSchedule s;
    struct Case
    {
        int stored;
        int period;
    };
    for (const Case c : {Case{0, 3}, Case{-5, 3}, Case{2, 3}, Case{3, 3}, Case{45, 45}}) {
        s.loadPeriod(c.stored);
        EXPECT_EQ(s.period(), c.period) << c.stored;
    }
    EXPECT_FALSE(s.setPeriod(2));
    EXPECT_EQ(s.period(), 45);
    EXPECT_TRUE(s.setPeriod(10));
    EXPECT_EQ(s.afterPollTick(MonitorSchedule::QuickPoll), 10000);
    EXPECT_EQ(s.afterPollTick(10000), 10000);
    EXPECT_EQ(s.afterPollTick(MonitorSchedule::IdleInterval), MonitorSchedule::IdleInterval);
    EXPECT_FALSE(MonitorSchedule::mayTick(true, false));
    EXPECT_FALSE(MonitorSchedule::mayTick(false, true));
    EXPECT_TRUE(MonitorSchedule::mayTick(false, false));
}

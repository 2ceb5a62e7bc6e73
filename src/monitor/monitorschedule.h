#pragma once

// When the monitor does what: the state poll every period (and a quick one right after a journal
// was read, so that the rows show what the journal said), the alarm switches every second, a
// journal and a fault restore every three seconds. No tick starts a command while one is in
// flight or while the link to the driver is being made again: that tick is skipped.
class MonitorSchedule
{
public:
    static constexpr int MinPeriod = 3;        // seconds
    static constexpr int MaxPeriod = 3600;     // seconds
    static constexpr int NoDevicesPeriod = 32; // seconds, while there is nothing to poll
    static constexpr int IdleInterval = 500;   // ms: the poll timer without devices
    static constexpr int AlarmInterval = 1000;
    static constexpr int JournalInterval = 3000;
    static constexpr int RestoreInterval = 3000;
    static constexpr int QuickPoll = 200;
    static constexpr int ResumeRetry = 500; // ms: a resume after the link waits for a command

    int period() const { return m_period; }
    // The period kept in the settings, at least the minimum.
    void loadPeriod(int stored);
    // False: below the minimum; the period stays as it was.
    bool setPeriod(int seconds);
    void setNoDevices() { m_period = NoDevicesPeriod; }
    int pollInterval() const { return m_period * 1000; }
    // The poll timer's interval once a tick at `current` has come: a quick poll was one tick.
    int afterPollTick(int current) const;
    // The period editor's step at that value.
    static int periodStep(int seconds);
    static bool mayTick(bool busy, bool linkDown) { return !busy && !linkDown; }

private:
    int m_period = NoDevicesPeriod;
};

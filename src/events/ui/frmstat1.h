#pragma once

#include "events/ui/statarea.h"

class IFrameHost;
class StatGrid;

// "Статистика по устройствам": per controller the events of the period with and without a
// pass, and for the current controller its events by day and by event.
class TfrmStat1 : public StatArea
{
    Q_OBJECT
public:
    explicit TfrmStat1(AppContext& context, QWidget* parent = nullptr);

    static constexpr const char* FrameName = "frmStat1";

    // Opens (or brings forward) the area with a period, positioned on a controller (0: the
    // first). The area opened without a period keeps its own.
    static TfrmStat1* open(IFrameHost& host, const QDate& from, const QDate& to, int device = 0);
    static TfrmStat1* open(IFrameHost& host, int device);

    // The commands (each catches its errors).
    void SetPeriod(const QDate& from, const QDate& to);
    void ShowDevice(int device);

    int currentDevice() const;

    void Print() override;

protected:
    void reloadAll() override;

private:
    void deviceChanged();
    void dayChanged();
    void kindChanged();

    StatGrid* m_devices;
    StatGrid* m_days;
    StatGrid* m_dayEvents;
    StatGrid* m_kinds;
    StatGrid* m_kindEvents;
};

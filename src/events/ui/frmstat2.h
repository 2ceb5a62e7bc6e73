#pragma once

#include <QList>

#include "events/ui/statarea.h"

class QPushButton;
class IFrameHost;
class StatGrid;

// "Статистика по сотруднику": one person's events of the period by day and by controller,
// stepping through the persons of the caller's list.
class TfrmStat2 : public StatArea
{
    Q_OBJECT
public:
    explicit TfrmStat2(AppContext& context, QWidget* parent = nullptr);

    static constexpr const char* FrameName = "frmStat2";

    // Opens (or brings forward) the area with a period, the caller's list of persons and the
    // person to show (added to the list when it is not in it).
    static TfrmStat2* open(IFrameHost& host, const QDate& from, const QDate& to,
                           const QList<int>& persons, int person);

    // The commands (each catches its errors).
    void SetPeriod(const QDate& from, const QDate& to);
    void SetPersons(const QList<int>& persons, int person);
    void ShowPerson(int person);
    void Previous(); // "Предыдущий": stays on the first
    void Next();     // "Следующий": stays on the last

    int currentPerson() const { return m_person; }
    const QList<int>& persons() const { return m_persons; }

    void Print() override;

protected:
    void reloadAll() override;

private:
    void dayChanged();
    void deviceChanged();
    void updateButtons();

    QList<int> m_persons;
    int m_person = 0;
    QLabel* m_lbStaff;
    QPushButton *m_btPrev, *m_btNext;
    StatGrid* m_days;
    StatGrid* m_dayEvents;
    StatGrid* m_devices;
    StatGrid* m_deviceEvents;
};

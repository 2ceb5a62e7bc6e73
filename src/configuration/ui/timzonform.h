#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QButtonGroup;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

// The zone editor "Настройка графиков доступа" of one controller: its zones 0..7 with their
// names, and the three intervals of the chosen zone for each day of the week. Intervals are
// edited as hh:mm; each change is stored at once and marks the controller's zones changed.
class TTimZonForm : public QDialog
{
    Q_OBJECT
public:
    TTimZonForm(const QSqlDatabase& db, int deviceId, QWidget* parent = nullptr);

    int currentZone() const;
    int currentDay() const { return m_day; }
    void selectZone(int zone);
    void selectDay(int day);
    // Opens the copy selector of the page shown (zones or days).
    void copyIntervals();

    static constexpr int StateColumn = 2;

private:
    void loadZones();
    void loadIntervals();
    void zoneRenamed(QTableWidgetItem* item);
    void intervalEdited(QTableWidgetItem* item);
    void intervalDoubleClicked(int row, int column);
    void tabChanged(int index);

    QSqlDatabase m_db;
    int m_deviceId;
    int m_day = 1;
    bool m_loading = false;
    QTabWidget* m_pages;
    QTableWidget* m_dgZones;
    QTableWidget* m_dgIntervals;
    QLabel* m_lbZone;
    QButtonGroup* m_days;
    QPushButton* m_btCopy;
    QPushButton* m_btClose;
};

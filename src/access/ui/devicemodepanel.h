#pragma once

#include <QList>
#include <QWidget>

#include "access/devicestatequery.h"

class QAction;
class QMenu;
class QSplitter;
class QTabWidget;
class QTableWidget;
class IDeviceArea;

// The "Устройства" mode of the access area: the controllers with their state and counts, their
// tool bar and context menu, and below them the people with a right there ("Доступ") and the
// passes loaded there ("Загруженные пропуска").
class DeviceModePanel : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceModePanel(IDeviceArea& area);

    // Re-reads the list keeping the current controller, then its two lower grids.
    void reload();
    void updateActions();
    int currentDeviceId() const;
    const DeviceStateRow* currentDevice() const;
    const QList<DeviceStateRow>& devices() const { return m_rows; }
    void locateDevice(int deviceId);
    QSplitter* splitter() const { return m_splitter; }
    QTableWidget* grid() const { return m_grid; }

    // The commands.
    void actReloadDevice();
    void actLoadZone();
    void actEditZone();
    void actCopyZone4Device();
    void actHioley();
    void actGroupAccs();
    void actChengeACCS();
    void actCopyAccs();
    void openOwner();
    // "Найти" of the loaded passes.
    void findCard();
    // "Найти", "А..Я" and "Я..А" of the controller list; "Сведения" of its current controller.
    void findDevice();
    void sortBy(int column, bool descending);
    void showInfo();
    QAction* findAction() const { return m_actFindDevice; }
    QAction* sortAction(bool descending) const { return descending ? m_actSortZA : m_actSortAZ; }

private:
    void buildUi();
    void fillDevices();
    void loadLower();
    void showContextMenu(const QPoint& pos);
    void sortRows();

    IDeviceArea& m_area;
    QList<DeviceStateRow> m_rows;
    QSplitter* m_splitter;
    QTableWidget* m_grid;
    QTabWidget* m_lower;
    QTableWidget* m_dgDevStaff;
    QTableWidget* m_dgDevCards;
    QTableWidget* m_dgDevBans; // bans the controller has not confirmed
    QMenu* m_menu;
    QMenu* m_cardsMenu;
    QAction *m_actReloadDevice, *m_actLoadZone, *m_actEditZone, *m_actCopyZone4Device;
    QAction *m_actPreview, *m_actHioley, *m_actDevStat;
    QAction *m_actGroupAccs, *m_actChengeACCS, *m_actCopyAccs, *m_actInfo, *m_actOwner,
        *m_actFindCard;
    QAction *m_actFindDevice, *m_actSortAZ, *m_actSortZA;
    int m_sortColumn = -1; // -1: the list's own order
    bool m_sortDescending = false;
    bool m_filling = false;
};

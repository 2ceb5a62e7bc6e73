#pragma once

#include <QDate>
#include <QList>
#include <QMetaObject>
#include <functional>
#include <memory>
#include <optional>

#include "common/ui/frame0.h"
#include "staff/stafflistquery.h"

class AppContext;
class QTableView;
class DeviceModePanel;
class DeviceStaffPanel;
class DeviceStateQuery;
class ISyncLog;
class QAction;
class QLabel;
class QTabWidget;
class QTableWidget;
class TDMF;
class TfrmLog;
class Tdm7;

// The dialogs the area's commands open. The rights dialogs are the area's own by default; the
// pass dialogs come from the staff register, and their commands stay disabled until set.
struct DeviceAreaHandlers
{
    // "Выдать": the issue dialog for the person; true when a pass was issued.
    std::function<bool(int staffId)> issuePass;
    // "Поиск" over the staff list shown; the STAFF_ID found.
    std::function<std::optional<int>(QTableView* staffGrid)> findStaff;
    // "Найти" over another grid of the area; nameColumn (-1: none) holds the owner's name.
    std::function<bool(QTableView* grid, int nameColumn)> findInGrid;
    // The reference date of the expired-pass view; nothing when cancelled.
    std::function<std::optional<QDate>()> expiredDate;

    // The rights dialogs; each returns true when it changed something.
    std::function<bool(int staffId)> grantRooms;                    // "Предоставить"
    std::function<bool(int staffId, int deviceId)> changeStaffAccs; // "Изменить"
    std::function<bool(int staffId)> copyStaffAccs;                 // "Копировать"
    std::function<bool(int staffId, int deviceId, int zoneNo)> setRightZone; // "График доступа"
    // The one-off release of the double-pass block for every pass of the person.
    std::function<void(int staffId, int deviceId, bool entry)> allowPass;
    std::function<bool(int deviceId)> groupAccs; // device "Предоставить"
    std::function<bool(int deviceId, int staffId)> changeDeviceAccs; // device "Изменить"
    std::function<bool(int deviceId)> copyDeviceAccs; // device "Копировать"
};

// The room-access area "Доступ в помещения" (tag 6) in its two modes: "Устройства" (the
// controllers, their state, rights and loaded passes) and "Сотрудники" (the staff, their passes
// and rights). The panels show and command; the work is in the staff and configuration logic
// and in the synchronisation, run in the log window.
class TfrmDevice : public Tframe0
{
    Q_OBJECT
public:
    enum class Mode { Devices = 0, Staff = 1 };

    explicit TfrmDevice(AppContext& context, QWidget* parent = nullptr);
    ~TfrmDevice() override;

    void FrameInit() override;
    void FrameActivate() override;
    void FrameDeactivate() override;
    bool FrameCanClose() override;
    void FrameDone() override;

    void setIssuePassHandler(std::function<bool(int staffId)> handler);
    void setFindHandler(std::function<std::optional<int>(QTableView* staffGrid)> handler);
    void setExpiredDateHandler(std::function<std::optional<QDate>()> handler);
    // Each rights handler given replaces the area's own.
    void setRightsHandlers(const DeviceAreaHandlers& handlers);
    const DeviceAreaHandlers& handlers() const { return m_handlers; }

    Mode mode() const;
    void setMode(Mode mode);
    DeviceModePanel& devicePanel() const { return *m_devices; }
    DeviceStaffPanel& staffPanel() const { return *m_staff; }

    // Re-reads both modes keeping the current controller, person and rows.
    void refresh();
    // Enables the commands after a change of connection, handlers or rows.
    void updateActions();

    // For the panels.
    AppContext& context() const { return m_ctx; }
    QSqlDatabase database() const;
    Tdm7& dm7() const { return *m_dm7; }
    DeviceStateQuery& state() const { return *m_state; }
    bool driverConnected() const;
    bool working() const { return m_working; }
    // The driver link is up, else the message and false.
    bool requireDriver();
    // Shows the log window with the explanation; its start button runs the job on a thread
    // with a connection of its own; the area refreshes when the job ends and again afterwards.
    void runLogJob(const QString& explanation,
                   const std::function<void(TDMF& dmf, ISyncLog& log)>& job);
    // The same for a window the synchronisation's own jobs prepare.
    void runLogWindow(const std::function<void(TfrmLog& window, TDMF& dmf)>& prepare);
    // The line above the lower tabs: the controller's or the person's name.
    void setHead(const QString& text);
    // "Перезагрузить все", on the tool bars of both modes.
    QAction* reloadAllAction() const { return m_actReloadAll; }
    void actReloadAll();

private:
    void buildUi();
    void installOwnHandlers();
    void bindMenu();
    void unbindMenu();
    void modeChanged();
    // The six grids whose layouts are kept between runs.
    QList<QTableWidget*> grids() const;
    void loadSettings();
    void storeSettings();

    AppContext& m_ctx;
    std::unique_ptr<Tdm7> m_dm7;
    std::unique_ptr<DeviceStateQuery> m_state;
    DeviceAreaHandlers m_handlers;
    QAction* m_actReloadAll = nullptr;
    QLabel* m_lbHead = nullptr;
    QTabWidget* m_pages = nullptr;
    DeviceModePanel* m_devices = nullptr;
    DeviceStaffPanel* m_staff = nullptr;
    bool m_working = false;
    bool m_settingsRead = false;
    bool m_columnsFitted = false;
    QList<QMetaObject::Connection> m_menuBindings;
};

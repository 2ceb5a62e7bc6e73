#pragma once

#include <QDate>
#include <QList>
#include <QMetaObject>
#include <functional>
#include <memory>
#include <optional>

#include "access/ui/devicearea.h"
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

// The room-access area "Доступ в помещения" (tag 6) in its two modes: "Устройства" (the
// controllers, their state, rights and loaded passes) and "Сотрудники" (the staff, their passes
// and rights). The panels show and command; the work is in the staff and configuration logic
// and in the synchronisation, run in the log window.
class TfrmDevice : public Tframe0, public IDeviceArea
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
    void DriverLinkChanged(bool connected) override;

    void setIssuePassHandler(std::function<bool(int staffId)> handler);
    void setFindHandler(std::function<std::optional<int>(QTableView* staffGrid)> handler);
    void setExpiredDateHandler(std::function<std::optional<QDate>()> handler);
    // Each rights handler given replaces the area's own.
    void setRightsHandlers(const DeviceAreaHandlers& handlers);
    const DeviceAreaHandlers& handlers() const override { return m_handlers; }

    Mode mode() const;
    void setMode(Mode mode);
    DeviceModePanel& devicePanel() const { return *m_devices; }
    DeviceStaffPanel& staffPanel() const { return *m_staff; }

    void refresh() override;
    // Enables the commands after a change of connection, handlers or rows.
    void updateActions();

    // For the panels.
    AppContext& context() const override { return m_ctx; }
    IFrameHost* frameHost() const override { return host(); }
    QSqlDatabase database() const override;
    Tdm7& dm7() const override { return *m_dm7; }
    DeviceStateQuery& state() const override { return *m_state; }
    bool driverConnected() const override;
    bool working() const override { return m_working; }
    bool requireDriver() override;
    void runLogJob(const QString& explanation,
                   const std::function<void(TDMF& dmf, ISyncLog& log)>& job) override;
    void runLogWindow(const std::function<void(TfrmLog& window, TDMF& dmf)>& prepare) override;
    bool showsDevices() const override { return mode() == Mode::Devices; }
    void setHead(const QString& text) override;
    QAction* reloadAllAction() const override { return m_actReloadAll; }
    void actReloadAll();

private:
    void buildUi();
    void installOwnHandlers();
    void modeChanged();
    // The area's find, sort and selection commands (the main menu's) run those of the mode
    // shown: the controller list's or the staff list's.
    void addSharedCommand(const char* name, const QString& text, const char* deviceCommand,
                          const char* staffCommand);
    QAction* sharedTarget(const QAction* command) const;
    void syncSharedCommands();
    // Another workstation changed data: read again while in front, keeping the rows.
    void dataChangedElsewhere();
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
    bool m_reloadPending = false;
    struct SharedCommand
    {
        QAction* command;
        QByteArray deviceCommand; // objectName in the device mode; empty: none there
        QByteArray staffCommand;
    };
    QList<SharedCommand> m_shared;
};

#pragma once

#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <memory>

#include "common/ui/framehost.h"
#include "shell/ui/framehistory.h"

class QComboBox;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QAction;
class BusyIndicator;
class AppContext;
class AppSettings;
struct StartupState;
class TdmSCD77;
class TfmLogin;
class TfmNewPassword;
class DriverLinkController;
class MenuFollower;
class StartupSequence;
struct AreaDescriptor;
struct DirectoryEntry;

// The main window: the work areas with their browsing history, the menus and the status bar.
// The start-up (StartupSequence), the driver link with the hourly timer (DriverLinkController)
// and the history's order (FrameHistory) are its parts. It knows no work area by name: the side
// panel, the menus and their enabling rules come from the areas' descriptors.
class TfrmMain : public QMainWindow, public IFrameHost
{
    Q_OBJECT
public:
    explicit TfrmMain(AppContext& context, QWidget* splash = nullptr, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The creation step: settings, driver, database check and login. False: the program ends.
    bool FormCreate();
    // The show step: the main connection, the start subsystem, the timer.
    void FormShow();
    void WorkBegin();
    // The start-up opens the operator's subsystem: a missing one is not reported then.
    void setStarting(bool starting) { m_starting = starting; }

    QString statusText(int panel) const; // panels 1..4
    QToolButton* sideButton(int tag) const;
    AppContext& context() const { return m_ctx; }

    // Opens the registered frame of that class and name (or brings the open one forward).
    Tframe0* ShowFrame(const QString& className, const QString& frameName);
    // Closes the current frame when it agrees.
    void closeCurrentFrame();
    // Closes every frame from the last to the first; false when one refused.
    bool closeAllFrames();
    void goToFrame(int index);

    // IFrameHost
    Tframe0* ShowFrame(const QString& frameName) override;
    void openSubsystem(int tag) override;
    void BusyOn() override;
    void BusyOff() override;
    void setShellEnabled(bool enabled) override;
    void setStatusText(int panel, const QString& text) override;
    void ShowRecordCount(const QString& dataSetName, const QString& table,
                         const QList<QPair<QString, QVariant>>& filter = {}) override;
    void ShowReportPreview(ReportEngine* report) override;
    QAction* menuAction(const QString& objectName) const override;
    void ConnectOrNot(bool connected) override;
    void BeOrNotBD(bool available) override;
    int frameCount() const override { return m_history.count(); }
    Tframe0* frameAt(int index) const override;
    int currentFrameIndex() const override { return m_history.current(); }
    void activateFrameAt(int index) override { goToFrame(index); }
    void destroyFrame(Tframe0* frame) override;
    void UpdateNavigation() override;
    Tframe0* closeFrames(const std::function<FrameWalk(Tframe0*)>& how,
                         const std::function<bool(Tframe0*)>& askRefused = {}) override;
    void ShowHelpContext(int context) override;

    // The hourly timer's tick: the time to the controllers. Skipped while a driver command or
    // job is in flight.
    void Timer1Timer();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void buildMenus();
    QAction* addItem(QMenu* menu, const QString& name, const QString& text);
    QToolButton* menuButton(QToolBar* bar, const char* name, const QString& text, QMenu* menu);
    Tframe0* CreateFrame(const AreaDescriptor& area);
    void pressSideButton(int tag);
    int currentButtonTag() const;
    void launch(const AreaDescriptor& area);
    void setHardwareEnabled(bool connected);
    void updateDirectoryItems();
    void runDirectory(const QString& objectName);
    void showContextHelp();
    // True (and the operator told) while a driver command or job is in flight.
    bool refusedWhileDriverBusy();

    AppContext& m_ctx;
    AppSettings& m_settings;
    StartupState& m_state;
    TdmSCD77& m_dm;
    QPointer<QWidget> m_splash;
    QLabel* m_panels[4] = {};
    QWidget* m_top = nullptr;
    QWidget* m_left = nullptr;
    QToolBar* m_menuBar = nullptr;
    QToolBar* m_navBar = nullptr;
    QToolButton* m_tbOperations = nullptr;
    QToolButton* m_tbObjects = nullptr;
    QToolButton* m_tbPrior = nullptr;
    QToolButton* m_tbNext = nullptr;
    QToolButton* m_tbFrameClose = nullptr;
    QToolButton* m_tbExit = nullptr;
    QComboBox* m_cbHistory = nullptr;
    QMenu* m_priorMenu = nullptr;
    QMenu* m_nextMenu = nullptr;
    // The side buttons by tag and the "Операции" menus by frame tag, as the descriptors gave.
    QMap<int, QToolButton*> m_sideButtons;
    QMap<int, QMenu*> m_operations;
    // The directory items with what they run.
    QList<QPair<QAction*, const DirectoryEntry*>> m_directoryItems;
    MenuFollower* m_follower = nullptr;
    DriverLinkController* m_link = nullptr;
    std::unique_ptr<StartupSequence> m_startup;
    BusyIndicator* m_busy = nullptr;
    QStackedWidget* m_client = nullptr;
    FrameHistory m_history;
    int m_lastTag = 0;
    int m_busyDepth = 0;
    bool m_starting = false;
    bool m_updatingHistory = false;
    TfmLogin* m_login = nullptr;
    TfmNewPassword* m_newPassword = nullptr;
};

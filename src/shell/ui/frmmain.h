#pragma once

#include <QMainWindow>
#include <QPointer>

#include "shell/appsettings.h"
#include "shell/startupstate.h"

class QLabel;
class QStackedWidget;
class QTimer;
class QToolButton;
class QAction;
class TdmSCD77;
class TfmLogin;
class TfmExpiredPasses;

// The main window: start-up of the database and the driver, the login, the status bar and
// the hourly timer. Work areas are hosted in the client area.
class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    TfrmMain(AppSettings& settings, StartupState& state, TdmSCD77& dm, QWidget* splash = nullptr,
             QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The creation step: settings, driver, database check and login. False: the program ends.
    bool FormCreate();
    // The show step: the main connection, the start subsystem, the timer.
    void FormShow();
    void WorkBegin();

    QString statusText(int panel) const; // panels 1..4
    void setStatusText(int panel, const QString& text);
    QToolButton* sideButton(int tag) const;

    // Opens a subsystem as its side button does (rights first).
    void openSubsystem(int tag);

    void BusyOn();
    void BusyOff();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void buildUi();
    void Timer1Timer();
    void setHardwareEnabled(bool connected);
    void sendTimeToControllers();

    AppSettings& m_settings;
    StartupState& m_state;
    TdmSCD77& m_dm;
    QPointer<QWidget> m_splash;
    QLabel* m_panels[4] = {};
    QStackedWidget* m_client = nullptr;
    QTimer* m_timer = nullptr;
    bool m_firstTick = true;
    bool m_starting = false;
    TfmLogin* m_login = nullptr;
    TfmExpiredPasses* m_expired = nullptr;
    QAction* m_actConfigTask = nullptr;
    QAction* m_actMonitorTask = nullptr;
    QList<QAction*> m_directoryActions;
};

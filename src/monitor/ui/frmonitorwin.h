#pragma once

#include <QList>
#include <QMetaObject>
#include <memory>

#include "common/ui/frame0.h"
#include "monitor/monitorcore.h"
#include "monitor/monitorschedule.h"
#include "monitor/monitorstatelog.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;
class QTreeWidget;
class QWidget;
class AppContext;
template <typename T> class SettingValue;
class CardBanProtocol;

// The hardware control area (tag 3): the controllers' live state, their modes and alarms, the
// cards they hold, journal reading and the fault restore. The work is MonitorCore's, the timing
// MonitorSchedule's; the area runs the timers and shows the outcome. A timer tick that meets a
// driver command in flight skips, so commands never nest.
class TfrMonitorWin : public Tframe0
{
    Q_OBJECT
public:
    explicit TfrMonitorWin(AppContext& context, QWidget* parent = nullptr);
    ~TfrMonitorWin() override;

    void FrameInit() override;
    void FrameActivate() override;
    void FrameDeactivate() override;
    bool FrameCanClose() override;

    MonitorCore& core() { return *m_core; }
    MonitorStateLog& stateLog() { return *m_stateLog; }
    // How many times the alarm has been signalled (a sound and the banner) since activation.
    int alarmSignals() const { return m_alarmSignals; }
    bool monitoring() const { return m_monitoring; }

    // The commands of the buttons and menu items (each catches its errors and shows them).
    void btMonitorClick();
    void GetDevInfo();
    void AskDev();
    void bbModeClick(int mode);
    void ChangeAlarm(int tag);
    void CardProhibit(int tag);
    void btUpdateCardsClick();
    // The time to every controller; the success box only when asked by the button.
    bool SendTimeEnv(bool fromButton);
    // The timers' handlers (tests call them directly).
    void tmMonitorTimer();
    void tmAlarmTimer();
    void tmEventsTimer();
    void tmRestoreTimer();

private:
    void buildUi();
    void fillList();
    void drawRow(int row);
    void drawAll();
    void drawControls();
    void DrawCards(int selectCardId = 0);
    void sortCards(int column);
    int currentRow() const;
    QList<int> selectedRows() const;
    int currentCardId() const;
    bool driverReady();
    void setMonitoring(bool on, bool pollNow);
    void seTimeUpdateChange(int value);
    void setPeriodInterval();
    bool busy() const;
    void setWorking(bool working);
    void writeFlag(const SettingValue<bool>& key, bool on);
    // The transitions since the last look go to the state log and its view; an alarm that
    // has just begun is signalled.
    void recordTransitions();
    void showLogEntry(const MonitorStateLog::Entry& entry);
    void drawAlarmBanner();
    // The driver link went down: one line in the state log, the rows say so instead of each
    // showing the error. When it is back, the area reads the installation again and polls.
    void linkLost();
    void linkRestored();
    void resumeAfterLink();

    AppContext& m_ctx;
    std::unique_ptr<MonitorCore> m_core;
    std::unique_ptr<MonitorStateLog> m_stateLog;
    std::unique_ptr<CardBanProtocol> m_banProtocol;
    QTreeWidget* m_lvStateLog;
    QLabel* m_laAlarm;
    int m_alarmSignals = 0;
    QTreeWidget* m_lvDevices;
    QTableWidget* m_dgCards;
    QPushButton *m_bbOpen, *m_bClose, *m_bbControl, *m_bbGuard;
    QPushButton *m_bbAlarmStart, *m_bbAlarmEnd, *m_bbAlarmSysON, *m_bbAlarmSysOFF;
    QPushButton *m_btDelDev, *m_btDelSys, *m_btUpdateCards;
    QPushButton *m_btMonitor, *m_btDevOne, *m_btDevAll, *m_btSendTime;
    QWidget* m_paNast;
    QSpinBox* m_seTimeUpdate;
    QCheckBox *m_ckReadEvents, *m_ckRestoreDev, *m_ckSendTime, *m_scSynchronizeTime;
    QTimer *m_tmMonitor, *m_tmAlarm, *m_tmEvents, *m_tmRestore;

    bool m_monitoring = false;
    bool m_working = false;
    bool m_connected = false;
    bool m_linkDown = false;  // the link was lost and the gateway is making it again
    bool m_lostNoted = false; // the state log says so
    MonitorSchedule m_schedule;
    int m_cardsDevice = 0; // the device whose cards the grid shows
    MonitorCore::CardOrder m_cardOrder = MonitorCore::CardOrder::Number;
};

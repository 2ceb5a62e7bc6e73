/*
 * Builds and drives the monitor area: the controller list, the current controller's card list, the
 * state-transition log and the command buttons, all fed by MonitorCore, with MonitorStateLog
 * recording transitions. Four timers drive polling, the system alarm buttons, journal reading and
 * fault restore. Each command runs between setWorking(true) and setWorking(false), and busy() adds
 * the gateway's own flag, so ticks skip rather than queue. FrameActivate loads devices, settings
 * and stored history; the gateway's link signals pause the area and resumeAfterLink brings it
 * back.
 */
#include "monitor/ui/frmonitorwin.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/startupstate.h"
#include "app/ui/arearegistry.h"
#include "app/ui/slotguard.h"
#include "common/acsmain.h"
#include "common/messageservice.h"
#include "common/ui/busyscope.h"
#include "common/ui/framehost.h"
#include "controllers/dmf.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"
#include "controllers/ui/frmlog.h"
#include "monitor/monitorschedule.h"
#include "monitor/sendtimeenv.h"
#include "monitor/ui/cardbanprotocol.h"

namespace {

// Registers the area at static initialisation. The descriptor is built by an immediately called
// lambda.
const AreaRegistration reg{[] {
    AreaDescriptor d;
    d.tag = TagMonitor;
    d.className = QStringLiteral("TfrMonitorWin");
    d.frameName = QStringLiteral("frMonitorWin");
    d.buttonName = QStringLiteral("sbMonitor");
    d.buttonLabel = QStringLiteral("Управление аппаратурой");
    d.icon = QStyle::SP_MediaPlay;
    d.sideOrder = 50;
    d.taskText = QStringLiteral("Управление");
    d.needsDriver = true;
    d.needsHealthyDatabase = true;
    // Each item stands for the button it names; the monitoring switch is one button for two
    // items, told apart by its tag.
    auto item = [](const char* name, const char* text, MenuItemRule rule, const char* button) {
        AreaMenuItem i;
        i.objectName = QString::fromLatin1(name);
        i.text = QString::fromUtf8(text);
        i.rule = rule;
        i.follows = QString::fromLatin1(button);
        return i;
    };
    // Tags 11 and 12 are the values setMonitoring writes to btMonitor's tag. The menu therefore
    // offers whichever of the two actions the button currently stands for.
    AreaMenuItem on = item("miMonitorOn", "Включить мониторинг", MenuItemRule::Driver, "btMonitor");
    on.whenProperty = "tag";
    on.whenValue = 11;
    AreaMenuItem off =
        item("miMonitorOff", "Отключить мониторинг", MenuItemRule::Always, "btMonitor");
    off.whenProperty = "tag";
    off.whenValue = 12;
    d.operations = {
        QStringLiteral("mnControl"),
        QStringLiteral("&Управление"),
        {on, off, item("miPollAll", "Опросить все контроллеры", MenuItemRule::Driver, "btDevAll"),
         item("miPollOne", "Опросить контроллер", MenuItemRule::Driver, "btDevOne"),
         item("miSendTime", "Послать время контроллерам", MenuItemRule::Driver, "btSendTime")}};
    // The tab is not closed before a database switch. Instead, the databaseClosing handler in the
    // constructor drops its connections.
    d.closesBeforeDatabaseSwitch = false; // asked only; it goes after the new login
    // The area's frame is created on demand with the application context.
    d.create = [](QWidget* parent, AppContext& context) -> Tframe0* {
        return new TfrMonitorWin(context, parent);
    };
    return d;
}()};

// kLinkLost means the gateway had a link and is making it again; kNoDriver means no connection at
// all. driverReady and drawRow choose between them with the same test.
const char* const kNoDriver = "Нет соединения с драйвером системы";
const char* const kLinkLost = "Нет связи с драйвером системы";
const char* const kLinkBack = "Связь с драйвером системы восстановлена";
using Schedule = MonitorSchedule;

// ColumnCount doubles as the column count and as the loop bound for per-column work.
enum Column { ColName, ColMode, ColZones, ColAntiPass, ColState, ColumnCount };

QPushButton* button(const char* name, const QString& text, int tag, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // A zero tag sets no property. Handlers that read a tag are only connected to buttons given a
    // nonzero one.
    if (tag)
        b->setProperty("tag", tag);
    return b;
}

QCheckBox* check(const char* name, const QString& text, const QString& hint, QWidget* parent)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setToolTip(hint);
    return c;
}

QTimer* timer(const char* name, QObject* parent)
{
    auto* t = new QTimer(parent);
    t->setObjectName(QString::fromLatin1(name));
    return t;
}

// Model 1 is the lock and 2 the turnstile, as in MonitoredController's constants. Any other model
// gets a generic arrow.
QStyle::StandardPixmap modelIcon(int model)
{
    switch (model) {
    case 1:
        return QStyle::SP_DialogNoButton;
    case 2:
        return QStyle::SP_BrowserReload;
    default:
        return QStyle::SP_ArrowRight;
    }
}

// The banner's place: the label is laid out by hand, so that its wrapped text never asks the
// area for height (a layout would pass the label's height-for-width up to the scrolling body).
class BannerPlace : public QWidget
{
public:
    using QWidget::QWidget;
    // The label's height is the smaller of the place's height and what the wrapped text needs at
    // this width. A long list of names is clipped, never growing the area.
    void fit()
    {
        if (auto* label = findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            label->setGeometry(0, 0, width(), qMin(height(), label->heightForWidth(width())));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        fit();
    }
};

} // namespace

TfrMonitorWin::TfrMonitorWin(AppContext& context, QWidget* parent) : Tframe0(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("frMonitorWin"));
    setTag(TagMonitor);
    setTitle(QStringLiteral(" Управление"));
    // Both the core and the state log start on the main database and are pointed at it again on
    // every activation.
    m_core = std::make_unique<MonitorCore>(context.dm().mainDb(), &context.gateway());
    m_stateLog = std::make_unique<MonitorStateLog>(context.dm().mainDb());
    // The monitor outlives a change of database that is refused: it lets go of the old
    // connection with the others and takes the one of the moment when it comes forward.
    connect(&context, &AppContext::databaseClosing, this, [this] {
        m_core->setDatabase(QSqlDatabase());
        m_stateLog->setDatabase(QSqlDatabase());
    });
    m_banProtocol = std::make_unique<CardBanProtocol>(*m_core, this);
    buildUi();
    // The link signal can arrive while the area is hidden. linkLost and linkRestored then only set
    // the flag, and activation reads the link afresh.
    connect(&context.gateway(), &DriverGateway::linkStateChanged, this, [this](bool up) {
        RunGuarded([&] {
            if (up)
                linkRestored();
            else
                linkLost();
        });
    });
    // Passes or rights changed by another workstation: the controller's card list is read again.
    connect(&context, &AppContext::dataChanged, this, [this](DataKinds kinds) {
        // Skipped while a command runs, so the card grid is not rebuilt under it. DrawCards(0)
        // keeps the current card selected because the device is unchanged.
        if (kinds.testAnyFlags(DataKind::Passes | DataKind::Rights | DataKind::Staff) &&
            isActive() && !m_working)
            RunGuarded([this] { DrawCards(0); });
    });
}

TfrMonitorWin::~TfrMonitorWin() = default;

void TfrMonitorWin::buildUi()
{
    auto* root = new QHBoxLayout(body());
    auto* left = new QVBoxLayout;
    root->addLayout(left, 3);

    m_lvDevices = new QTreeWidget(body());
    m_lvDevices->setObjectName(QStringLiteral("lvDevices"));
    m_lvDevices->setColumnCount(ColumnCount);
    m_lvDevices->setHeaderLabels(
        {QStringLiteral("Объект"), QStringLiteral("Режим"), QStringLiteral("Графики доступа"),
         QStringLiteral("Блк.дв.проходов"), QStringLiteral("Состояние контроллера")});
    m_lvDevices->setRootIsDecorated(false);
    // The names take the room the other columns leave; those are as wide as their texts.
    m_lvDevices->header()->setStretchLastSection(false);
    m_lvDevices->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_lvDevices->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_lvDevices->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lvDevices->setSelectionBehavior(QAbstractItemView::SelectRows);
    left->addWidget(m_lvDevices, 2);

    auto* cardBox = new QGroupBox(QStringLiteral(" Запрет карты : "), body());
    auto* cardLay = new QVBoxLayout(cardBox);
    auto* cardButtons = new QHBoxLayout;
    // Tags 1 and 2 equal the kinds passed to CardProhibit: one controller, or the whole system.
    m_btDelDev = button("btDelDev", QStringLiteral("Для контроллера"), 1, cardBox);
    m_btDelSys = button("btDelSys", QStringLiteral("Для системы"), 2, cardBox);
    m_btUpdateCards =
        button("btUpdateCards", QStringLiteral("Обновить список карт контроллера"), 0, cardBox);
    cardButtons->addWidget(m_btDelDev);
    cardButtons->addWidget(m_btDelSys);
    cardButtons->addWidget(m_btUpdateCards);
    cardLay->addLayout(cardButtons);
    m_dgCards = new QTableWidget(0, 3, cardBox);
    m_dgCards->setObjectName(QStringLiteral("dgCards"));
    m_dgCards->setHorizontalHeaderLabels(
        {QStringLiteral("Номер"), QStringLiteral("Доступ"), QStringLiteral("Ф.И.О.")});
    m_dgCards->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_dgCards->setSelectionMode(QAbstractItemView::SingleSelection);
    m_dgCards->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_dgCards->horizontalHeader()->setStretchLastSection(true);
    cardLay->addWidget(m_dgCards);
    left->addWidget(cardBox, 1);

    auto* logBox = new QGroupBox(QStringLiteral(" Журнал состояний : "), body());
    auto* logLay = new QVBoxLayout(logBox);
    m_lvStateLog = new QTreeWidget(logBox);
    m_lvStateLog->setObjectName(QStringLiteral("lvStateLog"));
    m_lvStateLog->setColumnCount(3);
    m_lvStateLog->setHeaderLabels(
        {QStringLiteral("Время"), QStringLiteral("Объект"), QStringLiteral("Состояние")});
    m_lvStateLog->setRootIsDecorated(false);
    // The time and the names whole; the states take the rest.
    m_lvStateLog->header()->setStretchLastSection(true);
    m_lvStateLog->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_lvStateLog->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    logLay->addWidget(m_lvStateLog);
    left->addWidget(logBox, 1);

    auto* right = new QVBoxLayout;
    root->addLayout(right, 1);
    // The alarm banner has a place of its own under the controls that it never outgrows, so
    // that nothing moves and no scroll bar comes when it shows.
    auto* alarmPlace = new BannerPlace(body());
    // An ignored vertical policy lets the place take only the height left over. Together with the
    // stretch of 1 given below, the banner never pushes the controls or the list.
    alarmPlace->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    m_laAlarm = new QLabel(alarmPlace);
    m_laAlarm->setObjectName(QStringLiteral("laAlarm"));
    {
        QFont f = m_laAlarm->font();
        f.setBold(true);
        f.setPointSize(10);
        m_laAlarm->setFont(f);
        QPalette p = m_laAlarm->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        m_laAlarm->setPalette(p);
        m_laAlarm->setWordWrap(true);
    }
    m_laAlarm->hide();
    m_laAlarm->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* control = new QGroupBox(QStringLiteral(" Управление "), body());
    auto* cl = new QGridLayout(control);
    cl->addWidget(new QLabel(QStringLiteral("Режим"), control), 0, 0, 1, 2);
    // The mode buttons' tags are the mode codes 1 to 4 sent to setMode, the same values modeText
    // turns into words.
    m_bbOpen = button("bbOpen", QStringLiteral("Открыто"), 1, control);
    m_bClose = button("bClose", QStringLiteral("Закрыто"), 2, control);
    m_bbControl = button("bbControl", QStringLiteral("Контроль"), 3, control);
    m_bbGuard = button("bbGuard", QStringLiteral("Охрана"), 4, control);
    cl->addWidget(m_bbOpen, 1, 0);
    cl->addWidget(m_bClose, 1, 1);
    cl->addWidget(m_bbControl, 2, 0);
    cl->addWidget(m_bbGuard, 2, 1);
    cl->addWidget(new QLabel(QStringLiteral("Сигнал тревоги "), control), 3, 0, 1, 2);
    cl->addWidget(new QLabel(QStringLiteral("Для контроллера :"), control), 4, 0, 1, 2);
    // Alarm tags are 5 (raise) and 6 (drop) for one lock, and 15 and 16 for the system.
    // ChangeAlarm reads the units digit for raise or drop, and a value above 10 for system.
    m_bbAlarmStart = button("bbAlarmStart", QStringLiteral("Объявить"), 5, control);
    m_bbAlarmEnd = button("bbAlarmEnd", QStringLiteral("Сбросить"), 6, control);
    cl->addWidget(m_bbAlarmStart, 5, 0);
    cl->addWidget(m_bbAlarmEnd, 5, 1);
    cl->addWidget(new QLabel(QStringLiteral("Для системы :"), control), 6, 0, 1, 2);
    m_bbAlarmSysON = button("bbAlarmSysON", QStringLiteral("Объявить"), 15, control);
    m_bbAlarmSysOFF = button("bbAlarmSysOFF", QStringLiteral("Сбросить"), 16, control);
    cl->addWidget(m_bbAlarmSysON, 7, 0);
    cl->addWidget(m_bbAlarmSysOFF, 7, 1);
    right->addWidget(control);

    // Tag 11 means a click turns monitoring on, 12 means it turns it off. setMonitoring flips the
    // tag and btMonitorClick reads it.
    m_btMonitor = button("btMonitor", QStringLiteral("Включить мониторинг"), 11, body());
    right->addWidget(m_btMonitor);
    auto* poll = new QGroupBox(QStringLiteral(" Опросить : "), body());
    auto* pl = new QHBoxLayout(poll);
    m_btDevOne = button("btDevOne", QStringLiteral("Контроллер"), 0, poll);
    m_btDevAll = button("btDevAll", QStringLiteral("Все контроллеры"), 0, poll);
    pl->addWidget(m_btDevOne);
    pl->addWidget(m_btDevAll);
    right->addWidget(poll);
    m_btSendTime = button("btSendTime", QStringLiteral("Передать время"), 0, body());
    right->addWidget(m_btSendTime);

    m_paNast = new QWidget(body());
    m_paNast->setObjectName(QStringLiteral("paNast"));
    auto* nl = new QGridLayout(m_paNast);
    nl->addWidget(new QLabel(QStringLiteral("Период"), m_paNast), 0, 0);
    m_seTimeUpdate = new QSpinBox(m_paNast);
    m_seTimeUpdate->setObjectName(QStringLiteral("seTimeUpdate"));
    // The spin box's range matches the schedule's bounds, so values typed in stay within what
    // setPeriod accepts.
    m_seTimeUpdate->setRange(Schedule::MinPeriod, Schedule::MaxPeriod);
    m_seTimeUpdate->setToolTip(
        QStringLiteral("Период опроса состояния контроллеров при мониторинге: > %1 сек")
            .arg(Schedule::MinPeriod - 1));
    nl->addWidget(m_seTimeUpdate, 0, 1);
    nl->addWidget(new QLabel(QStringLiteral("обновления"), m_paNast), 1, 0);
    nl->addWidget(new QLabel(QStringLiteral("секунд"), m_paNast), 1, 1);
    m_ckReadEvents =
        check("ckReadEvents", QStringLiteral("Получение"),
              QStringLiteral("Флажок чтения событий при опросе контроллеров"), m_paNast);
    nl->addWidget(m_ckReadEvents, 2, 0);
    nl->addWidget(new QLabel(QStringLiteral("журнала"), m_paNast), 2, 1);
    m_ckRestoreDev = check("ckRestoreDev", QStringLiteral("Восстановление"),
                           QStringLiteral("Флажок передачи в аппаратуру характеристик "
                                          "контроллеров при выдаче состояния \"СБОЙ\""),
                           m_paNast);
    nl->addWidget(m_ckRestoreDev, 3, 0);
    nl->addWidget(new QLabel(QStringLiteral("при сбое"), m_paNast), 3, 1);
    m_ckSendTime =
        check("ckSendTime", QStringLiteral("Передавать"),
              QStringLiteral("Флажок передачи в аппаратуру текущего времени при запуске системы"),
              m_paNast);
    nl->addWidget(m_ckSendTime, 4, 0);
    nl->addWidget(new QLabel(QStringLiteral("время при запуске"), m_paNast), 4, 1);
    m_scSynchronizeTime =
        check("scSynchronizeTime", QStringLiteral("Синхронизировать"),
              QStringLiteral("Синхронизировать время с контроллерами каждый час"), m_paNast);
    // The hourly sync switch is hidden, but its setting is still read on activation and written
    // when clicked.
    m_scSynchronizeTime->hide();
    nl->addWidget(m_scSynchronizeTime, 5, 0);
    right->addWidget(m_paNast);
    right->addWidget(alarmPlace, 1);

    // tmMonitor gets its interval from setMonitoring, the no-devices case or a quick poll. The
    // other three timers have fixed intervals.
    m_tmMonitor = timer("tmMonitor", this);
    m_tmAlarm = timer("tmAlarm", this);
    m_tmAlarm->setInterval(Schedule::AlarmInterval);
    m_tmEvents = timer("tmEvents", this);
    m_tmEvents->setInterval(Schedule::JournalInterval);
    m_tmRestore = timer("tmRestore", this);
    m_tmRestore->setInterval(Schedule::RestoreInterval);

    // Every tick runs inside RunGuarded, so an exception from a poll or a database read does not
    // escape the timer slot.
    connect(m_tmMonitor, &QTimer::timeout, this, [this] { RunGuarded([&] { tmMonitorTimer(); }); });
    connect(m_tmAlarm, &QTimer::timeout, this, [this] { RunGuarded([&] { tmAlarmTimer(); }); });
    connect(m_tmEvents, &QTimer::timeout, this, [this] { RunGuarded([&] { tmEventsTimer(); }); });
    connect(m_tmRestore, &QTimer::timeout, this, [this] { RunGuarded([&] { tmRestoreTimer(); }); });

    for (QPushButton* b : {m_bbOpen, m_bClose, m_bbControl, m_bbGuard}) {
        // The mode is read from the tag once, at connection time, and captured by value.
        const int mode = b->property("tag").toInt();
        connect(b, &QPushButton::clicked, this, [this, mode] { bbModeClick(mode); });
    }
    for (QPushButton* b : {m_bbAlarmStart, m_bbAlarmEnd, m_bbAlarmSysON, m_bbAlarmSysOFF}) {
        const int tag = b->property("tag").toInt();
        connect(b, &QPushButton::clicked, this, [this, tag] { ChangeAlarm(tag); });
    }
    connect(m_btDelDev, &QPushButton::clicked, this, [this] { CardProhibit(1); });
    connect(m_btDelSys, &QPushButton::clicked, this, [this] { CardProhibit(2); });
    connect(m_btUpdateCards, &QPushButton::clicked, this, [this] { btUpdateCardsClick(); });
    connect(m_btMonitor, &QPushButton::clicked, this, [this] { btMonitorClick(); });
    connect(m_btDevOne, &QPushButton::clicked, this, [this] { AskDev(); });
    connect(m_btDevAll, &QPushButton::clicked, this, [this] { GetDevInfo(); });
    // This call goes through the member SendTimeEnv with fromButton true, so a success is reported
    // too.
    connect(m_btSendTime, &QPushButton::clicked, this, [this] { SendTimeEnv(true); });
    connect(m_lvDevices, &QTreeWidget::currentItemChanged, this, [this] {
        RunGuarded([&] {
            drawControls();
            DrawCards();
        });
    });
    // A double click polls only while monitoring is off, matching the rule that enables btDevOne.
    connect(m_lvDevices, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!m_monitoring)
            AskDev();
    });
    connect(m_dgCards->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { RunGuarded([&] { sortCards(column); }); });
    connect(m_seTimeUpdate, &QSpinBox::valueChanged, this,
            [this](int v) { RunGuarded([&] { seTimeUpdateChange(v); }); });
    // Each switch is saved the moment it is clicked. Activation reads the same keys back.
    const QList<QPair<QCheckBox*, const SettingValue<bool>*>> flags = {
        {m_ckReadEvents, &AcsMain::ReadEvents},
        {m_ckRestoreDev, &AcsMain::RestoreDev},
        {m_ckSendTime, &AcsMain::SendTime},
        {m_scSynchronizeTime, &AcsMain::SynchronizeTime}};
    for (const auto& [box, key] : flags)
        connect(box, &QCheckBox::clicked, this,
                [this, k = key](bool on) { RunGuarded([&] { writeFlag(*k, on); }); });
}

void TfrMonitorWin::writeFlag(const SettingValue<bool>& key, bool on)
{
    // "True"/"False": the start-up reads these keys too.
    m_ctx.settings().set(key, on);
}

void TfrMonitorWin::FrameInit()
{
    Tframe0::FrameInit();
}

// True while this area runs a command, or while the gateway has any command in flight from
// anywhere. Every timer and handler checks it before sending.
bool TfrMonitorWin::busy() const
{
    return m_working || m_ctx.gateway().isBusy();
}

// Disabling the shell keeps the operator from leaving the area while a command waits. drawControls
// then reapplies m_working to each button.
void TfrMonitorWin::setWorking(bool working)
{
    m_working = working;
    if (host())
        host()->setShellEnabled(!working);
    drawControls();
}

// Shows a warning box when there is no connection. The box names a lost link rather than a missing
// driver when the gateway is reconnecting.
bool TfrMonitorWin::driverReady()
{
    if (m_ctx.gateway().isConnected())
        return true;
    Msg::warning(QString::fromUtf8(m_ctx.gateway().isLinkLost() ? kLinkLost : kNoDriver));
    return false;
}

void TfrMonitorWin::FrameActivate()
{
    Tframe0::FrameActivate();
    RunGuarded([&] {
        // The poll timer stays stopped until activation decides whether monitoring runs.
        // setMonitoring restarts it.
        m_tmMonitor->stop();
        // The connection may have been cleared by databaseClosing since the last activation, so
        // the current main database is taken again.
        m_core->setDatabase(m_ctx.dm().mainDb());
        m_stateLog->setDatabase(m_ctx.dm().mainDb());
        AppSettings& settings = m_ctx.settings();
        // A missing switch is written with the monitor's default at first use.
        auto flag = [&](const SettingValue<bool>& key, bool def) {
            // An empty or blank value counts as missing and is written with the default, so the
            // next read returns it.
            if (settings.ini().readString(key.section(), key.key()).trimmed().isEmpty())
                settings.set(key, def);
            return settings.get(key);
        };
        m_ckReadEvents->setChecked(flag(AcsMain::ReadEvents, true));
        m_ckRestoreDev->setChecked(flag(AcsMain::RestoreDev, true));
        m_ckSendTime->setChecked(flag(AcsMain::SendTime, true));
        m_scSynchronizeTime->setChecked(flag(AcsMain::SynchronizeTime, false));
        // The switch's last state, written by FrameDeactivate. On first use monitoring starts on.
        const bool condition = flag(AcsMain::MonitorCondition, true);

        // loadPeriod clamps the stored value; for example, a stored 1 becomes 3.
        m_schedule.loadPeriod(m_ctx.settings().timeUpdate());
        {
            // Blocked so that setting the value does not call seTimeUpdateChange and write the
            // setting back.
            const QSignalBlocker block(m_seTimeUpdate);
            m_seTimeUpdate->setValue(m_schedule.period());
        }
        m_connected = m_ctx.gateway().isConnected();
        // Opened while the gateway makes a lost link again: the area waits for it.
        m_linkDown = !m_connected && m_ctx.gateway().isLinkLost();
        m_lostNoted = false;
        m_core->load();
        // Without a connection, or with no devices, every controller stays as load left it:
        // unpolled.
        if (m_connected && m_core->count() > 0)
            m_core->attachDriverList();
        fillList();
        m_alarmSignals = 0;
        m_lvStateLog->clear();
        try {
            const QList<MonitorStateLog::Entry> stored = m_stateLog->recent(200);
            // recent returns newest first. Walking it backwards and inserting each entry at the
            // top leaves the newest on top.
            for (auto e = stored.crbegin(); e != stored.crend(); ++e)
                showLogEntry(*e);
        } catch (const std::exception& e) {
            // The history is a help, not a condition: the monitor works without it.
            qWarning("state log not read: %s", e.what());
        }
        // No devices: monitoring is off and the period editor is disabled. The poll timer gets the
        // idle interval but is not started here.
        if (m_core->count() == 0) {
            Msg::information(QStringLiteral(
                "Нет информации об устройствах\nНеобходимо произвести автоконфигурацию"));
            m_monitoring = false;
            m_schedule.setNoDevices();
            m_seTimeUpdate->setEnabled(false);
            m_tmMonitor->setInterval(Schedule::IdleInterval);
            drawControls();
            return;
        }
        // While the link is being made again, monitoring takes its stored switch but polls nothing
        // now. The alarm, journal and restore timers stay stopped; resumeAfterLink starts them
        // because m_connected is false.
        if (m_linkDown) {
            setMonitoring(condition, false);
            return;
        }
        if (!m_connected) {
            Msg::warning(QString::fromUtf8(kNoDriver));
            setMonitoring(false, false);
            drawControls();
            return;
        }
        // The first controller is made current, which fills the card list through
        // currentItemChanged.
        if (m_lvDevices->topLevelItemCount() > 0)
            m_lvDevices->setCurrentItem(m_lvDevices->topLevelItem(0));
        // With the switch on, pollNow makes one poll at once before the timer starts.
        setMonitoring(condition, true);
        m_tmAlarm->start();
        m_tmEvents->start(Schedule::JournalInterval);
        m_tmRestore->start(Schedule::RestoreInterval);
    });
}

void TfrMonitorWin::FrameDeactivate()
{
    // The switch is saved for the next activation. All four timers stop, so nothing polls while
    // the area is hidden.
    m_ctx.settings().set(AcsMain::MonitorCondition, m_monitoring);
    for (QTimer* t : {m_tmMonitor, m_tmAlarm, m_tmEvents, m_tmRestore})
        t->stop();
    Tframe0::FrameDeactivate();
}

bool TfrMonitorWin::FrameCanClose()
{
    // A command of this area waits for the driver: the frame stays until it returns.
    return !m_working;
}

void TfrMonitorWin::fillList()
{
    // The current row is kept by index, not by device. After a reload that adds or removes
    // controllers, a different controller can be current.
    const int keep = currentRow();
    m_lvDevices->clear();
    for (int i = 0; i < m_core->count(); ++i) {
        auto* item = new QTreeWidgetItem(m_lvDevices);
        // The model icon is set once here; drawRow sets the texts and colours.
        item->setIcon(ColName, style()->standardIcon(modelIcon(m_core->at(i).model)));
        drawRow(i);
    }
    if (keep >= 0 && keep < m_lvDevices->topLevelItemCount())
        m_lvDevices->setCurrentItem(m_lvDevices->topLevelItem(keep));
}

void TfrMonitorWin::drawRow(int row)
{
    QTreeWidgetItem* item = m_lvDevices->topLevelItem(row);
    // An index beyond the view or the core's list is left untouched.
    if (!item || row >= m_core->count())
        return;
    const MonitoredController& c = m_core->at(row);
    item->setText(ColName, c.name);
    QFont font = item->font(ColState);
    font.setBold(false);
    QBrush fg = m_lvDevices->palette().text();
    const bool linkUp = m_connected && !m_linkDown;
    // Every column but the name shows the link or configuration reason or nothing, the state icon
    // is cleared and the row is drawn grey.
    if (!c.configured || !linkUp) {
        // Without the link the rows say so, not the error each poll got.
        item->setText(ColMode, m_linkDown ? QString::fromUtf8(kLinkLost)
                               : m_connected ? QStringLiteral("Контроллер не сконфигурирован")
                                             : QString::fromUtf8(kNoDriver));
        for (int col = ColZones; col < ColumnCount; ++col)
            item->setText(col, QString());
        item->setIcon(ColState, QIcon());
        fg = QBrush(Qt::gray);
    } else {
        item->setText(ColMode, c.modeText());
        item->setText(ColZones, c.zonesText());
        item->setText(ColAntiPass, c.antiPassText());
        QString state = c.stateText();
        if (c.fault()) {
            // The fault is drawn as the red bold "СБОЙ".
            state.replace(0, 4, QStringLiteral("СБОЙ"));
            font.setBold(true);
            item->setForeground(ColState, QBrush(Qt::red));
        } else if (c.alarm()) {
            // The alarm picture: red bold 10-point text on the alarm icon.
            font.setBold(true);
            font.setPointSize(10);
            item->setForeground(ColState, QBrush(Qt::red));
            item->setIcon(ColState, style()->standardIcon(QStyle::SP_MessageBoxWarning));
        } else {
            item->setForeground(ColState, fg);
        }
        // The icon is cleared for every row not in alarm, so the warning icon goes away as soon as
        // the alarm ends.
        if (!c.alarm())
            item->setIcon(ColState, QIcon());
        item->setText(ColState, state);
        // UserRole keeps the plain stateText, unaffected by the uppercase replacement.
        item->setData(ColState, Qt::UserRole, c.stateText());
    }
    item->setFont(ColState, font);
    // On live rows the state column keeps the colour chosen above; every other column, and all
    // columns of a grey row, take fg.
    for (int col = 0; col < ColumnCount; ++col)
        if (col != ColState || !c.configured || !linkUp)
            item->setForeground(col, fg);
}

// Callers use this after each command. It shows the core's current data and then records
// transitions, so a poll's result is both drawn and logged.
void TfrMonitorWin::drawAll()
{
    for (int i = 0; i < m_core->count(); ++i)
        drawRow(i);
    drawControls();
    recordTransitions();
}

void TfrMonitorWin::recordTransitions()
{
    if (m_linkDown) {
        // The controllers were not heard, not changed: their last conditions stand.
        drawAlarmBanner();
        return;
    }
    bool alarmBegun = false;
    for (const MonitorStateLog::Entry& e : m_stateLog->observe(m_core->controllers())) {
        showLogEntry(e);
        alarmBegun = alarmBegun || e.condition == MonitorStateLog::Condition::Alarm;
    }
    // One beep and one count per call, however many locks entered alarm. m_alarmSignals is reset
    // only by activation.
    if (alarmBegun) {
        ++m_alarmSignals;
        QApplication::beep();
    }
    drawAlarmBanner();
}

void TfrMonitorWin::showLogEntry(const MonitorStateLog::Entry& entry)
{
    auto* item = new QTreeWidgetItem(
        {entry.at.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")), entry.name, entry.text});
    // Fault, Alarm and NoAnswer entries get a red state text; Normal and Note keep the default
    // colour.
    if (entry.condition != MonitorStateLog::Condition::Normal &&
        entry.condition != MonitorStateLog::Condition::Note)
        item->setForeground(2, QBrush(Qt::red));
    m_lvStateLog->insertTopLevelItem(0, item); // newest first
    // The view holds at most 500 entries and drops the oldest from the bottom; the table itself is
    // not trimmed here.
    while (m_lvStateLog->topLevelItemCount() > 500)
        delete m_lvStateLog->takeTopLevelItem(m_lvStateLog->topLevelItemCount() - 1);
}

void TfrMonitorWin::drawAlarmBanner()
{
    QStringList names;
    for (const MonitoredController& c : m_core->controllers())
        if (c.alarm())
            names << c.name;
    // For example, two locks in alarm named A and B give "ТРЕВОГА: A, B". With none, the label is
    // emptied and hidden.
    m_laAlarm->setText(names.isEmpty()
                           ? QString()
                           : QStringLiteral("ТРЕВОГА: ") + names.join(QStringLiteral(", ")));
    m_laAlarm->setToolTip(m_laAlarm->text());
    m_laAlarm->setVisible(!names.isEmpty());
    // The label's needed height depends on its new text, so the place refits it now instead of
    // waiting for a resize.
    if (auto* place = dynamic_cast<BannerPlace*>(m_laAlarm->parentWidget()))
        place->fit();
}

int TfrMonitorWin::currentRow() const
{
    QTreeWidgetItem* item = m_lvDevices->currentItem();
    return item ? m_lvDevices->indexOfTopLevelItem(item) : -1;
}

QList<int> TfrMonitorWin::selectedRows() const
{
    QList<int> rows;
    // indexOfTopLevelItem gives the row, which matches the core's index because fillList adds
    // items in the core's order.
    for (QTreeWidgetItem* item : m_lvDevices->selectedItems())
        rows << m_lvDevices->indexOfTopLevelItem(item);
    // Sorted so that commands go in list order. With no selection the current row stands in, and
    // with neither the list is empty.
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty() && currentRow() >= 0)
        rows << currentRow();
    return rows;
}

void TfrMonitorWin::drawControls()
{
    const int row = currentRow();
    // Nothing is sent while the link is being made again.
    const bool linkUp = m_connected && !m_linkDown;
    // Every button below needs the link up. The commands also need a healthy controller, Guard and
    // the lock alarm buttons need a lock, Raise only works without an alarm, and Drop only with
    // one.
    const bool have = linkUp && row >= 0 && row < m_core->count();
    const MonitoredController* c = have ? &m_core->at(row) : nullptr;
    const bool configured = c && c->configured;
    const bool commandable = c && c->commandable() && !m_working;
    for (QPushButton* b : {m_bbOpen, m_bClose, m_bbControl})
        b->setEnabled(commandable);
    m_bbGuard->setEnabled(commandable && c->isLock());
    m_bbAlarmStart->setEnabled(commandable && c->isLock() && !c->alarm());
    m_bbAlarmEnd->setEnabled(commandable && c->isLock() && c->alarm());
    // The bans need at least one card row shown for the current controller.
    const bool cards = configured && !m_working && m_dgCards->rowCount() > 0;
    m_btDelDev->setEnabled(cards);
    m_btDelSys->setEnabled(cards);
    m_btUpdateCards->setEnabled(configured && !m_working);
    // Manual polls are disabled while monitoring polls on its own.
    m_btDevOne->setEnabled(configured && !m_monitoring && !m_working);
    m_btDevAll->setEnabled(linkUp && m_core->count() > 0 && !m_monitoring && !m_working);
    m_btMonitor->setEnabled(linkUp && m_core->count() > 0 && !m_working);
    m_btSendTime->setEnabled(linkUp && !m_working);
    // The system alarm buttons follow the core's system state, and tmAlarmTimer refreshes them
    // every second.
    m_bbAlarmSysON->setEnabled(linkUp && m_core->systemRaiseEnabled());
    m_bbAlarmSysOFF->setEnabled(linkUp && m_core->systemDropEnabled());
}

void TfrMonitorWin::DrawCards(int selectCardId)
{
    const int row = currentRow();
    if (row < 0 || row >= m_core->count()) {
        m_dgCards->setRowCount(0);
        m_cardsDevice = 0;
        drawControls();
        return;
    }
    const int deviceId = m_core->at(row).deviceId;
    // selectCardId 0 keeps the current card when the device is the same. With a new device, or a
    // card not found, the first row is selected.
    if (selectCardId == 0 && deviceId == m_cardsDevice)
        selectCardId = currentCardId();
    m_cardsDevice = deviceId;
    const QList<MonitorCore::CardRow> cards = m_core->cards(deviceId, m_cardOrder);
    // Read at each drawing: the list is small and may have been edited meanwhile.
    const QHash<int, QString> access = m_core->accessNames();
    m_dgCards->setRowCount(int(cards.size()));
    // Cards that are not valid are marked with the tooltip base colour as their background.
    const QBrush invalid = palette().toolTipBase();
    int selectRow = cards.isEmpty() ? -1 : 0;
    for (int i = 0; i < cards.size(); ++i) {
        const MonitorCore::CardRow& card = cards[i];
        // The number is shown as family/number; for example, family 12 and number 345 give
        // "12/345".
        const QStringList texts = {QStringLiteral("%1/%2").arg(card.cardFam).arg(card.cardNo),
                                   access.value(card.accs, QString::number(card.accs)),
                                   card.name};
        for (int col = 0; col < 3; ++col) {
            auto* item = new QTableWidgetItem(texts[col]);
            // Every cell carries the card id, so currentCardId works whichever cell of a row is
            // current.
            item->setData(Qt::UserRole, card.cardId);
            if (!card.valid)
                item->setBackground(invalid);
            m_dgCards->setItem(i, col, item);
        }
        if (card.cardId == selectCardId)
            selectRow = i;
    }
    if (selectRow >= 0)
        m_dgCards->setCurrentCell(selectRow, 0);
    drawControls();
}

void TfrMonitorWin::sortCards(int column)
{
    // Column 0 sorts by number, 1 by access and any other by name. The current card stays selected
    // through the redraw.
    m_cardOrder = column == 0   ? MonitorCore::CardOrder::Number
                  : column == 1 ? MonitorCore::CardOrder::Access
                                : MonitorCore::CardOrder::Name;
    DrawCards(currentCardId());
}

// Returns 0 when no row is current; callers take 0 as no card.
int TfrMonitorWin::currentCardId() const
{
    const int r = m_dgCards->currentRow();
    if (r < 0 || !m_dgCards->item(r, 0))
        return 0;
    return m_dgCards->item(r, 0)->data(Qt::UserRole).toInt();
}

void TfrMonitorWin::setPeriodInterval()
{
    m_tmMonitor->setInterval(m_schedule.pollInterval());
}

// The tag flips to 12 when on, so the next click turns monitoring off. The interval is reset from
// the period before any start, which also drops a pending quick poll.
void TfrMonitorWin::setMonitoring(bool on, bool pollNow)
{
    m_monitoring = on;
    m_btMonitor->setProperty("tag", on ? 12 : 11);
    m_btMonitor->setText(on ? QStringLiteral("Отключить мониторинг")
                            : QStringLiteral("Включить мониторинг"));
    // The period editor is locked while monitoring runs.
    m_seTimeUpdate->setEnabled(!on);
    setPeriodInterval();
    if (on) {
        if (pollNow)
            GetDevInfo();
        m_tmMonitor->start();
    } else {
        m_tmMonitor->stop();
    }
    drawControls();
}

void TfrMonitorWin::btMonitorClick()
{
    RunGuarded([&] {
        if (!driverReady())
            return;
        // Tag 11 means monitoring is currently off, so this click turns it on.
        setMonitoring(m_btMonitor->property("tag").toInt() == 11, true);
    });
}

void TfrMonitorWin::seTimeUpdateChange(int value)
{
    // A refused value makes the editor show the period kept, with signals blocked so this handler
    // is not entered again.
    if (!m_schedule.setPeriod(value)) {
        const QSignalBlocker block(m_seTimeUpdate);
        m_seTimeUpdate->setValue(m_schedule.period());
        return;
    }
    // For example, at 25 the step becomes 10, at 15 it is 1. The new interval takes effect on the
    // next timer start, and the value is saved at once.
    m_seTimeUpdate->setSingleStep(Schedule::periodStep(value));
    setPeriodInterval();
    m_ctx.settings().set(AcsMain::TimeUpdate, value);
}

void TfrMonitorWin::GetDevInfo()
{
    RunGuarded([&] {
        // Skips without any message when busy or unconnected, because timer ticks call this too.
        if (busy() || !m_connected)
            return;
        setWorking(true);
        // The guard clears m_working and redraws the controls even when pollAll throws inside
        // RunGuarded.
        auto done = qScopeGuard([&] { setWorking(false); });
        // The result is not inspected here: pollAll leaves a failure in each row, and drawAll
        // shows and logs it.
        m_core->pollAll();
        drawAll();
    });
}

void TfrMonitorWin::AskDev()
{
    RunGuarded([&] {
        if (busy() || !driverReady())
            return;
        const int row = currentRow();
        if (row < 0)
            return;
        setWorking(true);
        auto done = qScopeGuard([&] { setWorking(false); });
        // Only this row is redrawn. No transition is recorded, because drawAll is not called.
        m_core->pollOne(row);
        drawRow(row);
        drawControls();
    });
}

void TfrMonitorWin::tmMonitorTimer()
{
    if (!Schedule::mayTick(busy(), m_linkDown))
        return; // a command is in flight, or the link is being made again: this tick skips
    // After a quick-poll tick the interval returns to the period; for example, 200 ms becomes
    // 10000 for a 10 s period.
    if (const int next = m_schedule.afterPollTick(m_tmMonitor->interval());
        next != m_tmMonitor->interval())
        m_tmMonitor->setInterval(next);
    GetDevInfo();
}

void TfrMonitorWin::tmAlarmTimer()
{
    const bool linkUp = m_connected && !m_linkDown;
    m_bbAlarmSysON->setEnabled(linkUp && m_core->systemRaiseEnabled());
    m_bbAlarmSysOFF->setEnabled(linkUp && m_core->systemDropEnabled());
}

void TfrMonitorWin::tmEventsTimer()
{
    if (!m_ckReadEvents->isChecked() || busy())
        return;
    // nextJournalRow skips controllers in fault. Each tick reads the journal of one controller at
    // most.
    const int row = m_core->nextJournalRow();
    if (row < 0)
        return;
    // Whether monitoring was on is remembered. The quick poll afterwards starts only if it was on
    // before and is still on at the end.
    const bool monitoring = m_monitoring;
    // Both timers stop, so neither fires during the read. The guard below restarts them.
    m_tmEvents->stop();
    m_tmMonitor->stop();
    setWorking(true);
    BusyScope indicator(host());
    if (host())
        host()->setStatusText(3, QStringLiteral("Идет получение журнала "));
    // The row shows the progress text in red until drawAll in the guard redraws it.
    if (QTreeWidgetItem* item = m_lvDevices->topLevelItem(row)) {
        item->setText(ColState, QStringLiteral("Идет заполнение журнала событий..."));
        item->setForeground(ColState, QBrush(Qt::red));
    }
    // The guard clears the status text and redraws. It restarts the journal timer at its interval
    // and the poll timer at 200 ms, so the rows soon show the journal's effect. Nothing restarts
    // if the area was deactivated meanwhile.
    auto done = qScopeGuard([&] {
        setWorking(false);
        if (host())
            host()->setStatusText(3, QString());
        drawAll();
        if (isActive()) {
            m_tmEvents->start(Schedule::JournalInterval);
            if (monitoring && m_monitoring)
                m_tmMonitor->start(Schedule::QuickPoll);
        }
    });
    const int r = m_core->readJournal(row, m_ctx.dmf());
    // Only a complete read announces the stored events to the rest of the application.
    if (r == 0)
        Q_EMIT m_ctx.eventsStored();
}

void TfrMonitorWin::tmRestoreTimer()
{
    if (!m_ckRestoreDev->isChecked() || busy())
        return;
    // Only controllers in fault that have not been restored since the last poll are taken.
    const QList<int> rows = m_core->restoreRows();
    if (rows.isEmpty())
        return;
    m_tmRestore->stop();
    setWorking(true);
    auto done = qScopeGuard([&] {
        setWorking(false);
        drawAll();
        if (isActive())
            m_tmRestore->start(Schedule::RestoreInterval);
    });
    // Rows go in order. A busy refusal ends the round, and the remaining rows wait for the next
    // tick.
    for (int row : rows) {
        QStringList log;
        const int r = m_core->restore(row, &log);
        // What the restore could not do is shown with the controller in the state log.
        for (const QString& line : std::as_const(log))
            showLogEntry(m_stateLog->note(m_core->at(row), line));
        if (r == DriverBusyResult)
            break;
        drawRow(row);
    }
}

void TfrMonitorWin::bbModeClick(int mode)
{
    RunGuarded([&] {
        if (!driverReady() || busy())
            return;
        setWorking(true);
        auto done = qScopeGuard([&] {
            setWorking(false);
            drawAll();
        });
        bool refused = false;
        // setMode skips rows that do not accept the mode. Its failure count is not shown; only a
        // busy refusal gets a box.
        m_core->setMode(selectedRows(), mode, &refused);
        if (refused)
            Msg::warning(DriverGateway::busyText());
    });
}

void TfrMonitorWin::ChangeAlarm(int tag)
{
    RunGuarded([&] {
        if (!driverReady() || busy())
            return;
        // Tags 5 and 15 raise, 6 and 16 drop; a tag above 10 means the whole system.
        const bool raise = tag % 10 == 5;
        setWorking(true);
        auto done = qScopeGuard([&] {
            setWorking(false);
            drawAll();
        });
        if (tag > 10) {
            const int r = m_core->systemAlarm(raise);
            if (r != 0)
                Msg::error(DriverErrorText(r));
        } else {
            // The single lock's result is not shown in a box; drawAll in the guard shows the
            // controller's state.
            m_core->alarm(currentRow(), raise);
        }
    });
}

void TfrMonitorWin::CardProhibit(int tag)
{
    RunGuarded([&] {
        if (!driverReady() || busy())
            return;
        const int row = currentRow();
        const int cardId = currentCardId(); // the card under the cursor at the click
        // The device ban needs a controller; the system ban does not.
        if (tag == 1 && row < 0) {
            Msg::warning(QStringLiteral("Нет выделенного в списке контроллера"));
            return;
        }
        // Without a card under the cursor nothing happens and no message is shown.
        if (cardId == 0)
            return;
        // The timer's running state is remembered, not m_monitoring, so only a timer that was
        // actually running is restarted.
        const bool monitoring = m_tmMonitor->isActive();
        m_tmMonitor->stop();
        setWorking(true);
        auto done = qScopeGuard([&] {
            setWorking(false);
            // The card list is redrawn with the banned card selected.
            DrawCards(cardId);
            if (monitoring && isActive())
                m_tmMonitor->start();
        });
        if (tag == 1) {
            const QString message = m_core->banInDevice(row, cardId);
            if (!message.isEmpty())
                Msg::error(message);
        } else {
            // Opens the modal protocol window; the system ban runs inside it.
            m_banProtocol->show(cardId);
        }
    });
}

void TfrMonitorWin::btUpdateCardsClick()
{
    RunGuarded([&] {
        if (!driverReady() || busy())
            return;
        const int row = currentRow();
        if (row < 0) {
            Msg::warning(QStringLiteral("Нет выделенного в списке контроллера"));
            return;
        }
        const int cardId = currentCardId();
        const bool monitoring = m_tmMonitor->isActive();
        m_tmMonitor->stop();
        setWorking(true);
        drawControls();
        auto done = qScopeGuard([&] {
            setWorking(false);
            DrawCards(cardId);
            if (monitoring && isActive())
                m_tmMonitor->start();
        });
        // A nonzero driver result is shown as its error text.
        const int r = m_core->reloadCards(row);
        if (r != 0)
            Msg::error(DriverErrorText(r));
    });
}

// Runs once per loss. While the area is hidden only the flag is set.
void TfrMonitorWin::linkLost()
{
    if (m_linkDown)
        return;
    m_linkDown = true;
    if (!isActive())
        return; // activation looks at the link afresh
    // Recording the loss here lets resumeAfterLink note the return only when the loss itself was
    // noted.
    m_lostNoted = true;
    // A default controller gives a log entry with device 0 and no name.
    showLogEntry(m_stateLog->note(MonitoredController{}, QString::fromUtf8(kLinkLost)));
    for (int i = 0; i < m_core->count(); ++i)
        drawRow(i);
    drawControls();
}

void TfrMonitorWin::linkRestored()
{
    // While the area is hidden only the flag is cleared; activation checks the link again itself.
    m_linkDown = false;
    if (!isActive())
        return;
    // After the main window has taken the link back, and outside the gateway's signal.
    QTimer::singleShot(0, this, [this] { RunGuarded([&] { resumeAfterLink(); }); });
}

void TfrMonitorWin::resumeAfterLink()
{
    // The link may have dropped again, or the area been hidden, before this queued call ran.
    if (!isActive() || m_linkDown || !m_ctx.gateway().isConnected())
        return;
    // While a command is in flight this retries after 500 ms rather than waiting on it.
    if (busy()) {
        QTimer::singleShot(Schedule::ResumeRetry, this,
                           [this] { RunGuarded([&] { resumeAfterLink(); }); });
        return;
    }
    // If m_connected was false, activation found no connection, so the alarm, journal and restore
    // timers were never started.
    const bool wasConnected = m_connected;
    m_connected = true;
    if (m_lostNoted) {
        m_lostNoted = false;
        showLogEntry(m_stateLog->note(MonitoredController{}, QString::fromUtf8(kLinkBack)));
    }
    // The service may have come back with another installation: read it as activation does.
    m_core->load();
    if (m_core->count() > 0)
        m_core->attachDriverList();
    fillList();
    if (m_core->count() == 0) {
        drawControls();
        return;
    }
    // After fillList there may be no current item, so the first controller is made current.
    if (!m_lvDevices->currentItem())
        m_lvDevices->setCurrentItem(m_lvDevices->topLevelItem(0));
    if (!wasConnected) {
        m_tmAlarm->start();
        m_tmEvents->start(Schedule::JournalInterval);
        m_tmRestore->start(Schedule::RestoreInterval);
    }
    // Polling resumes as it was: the menu follows the monitoring switch again.
    setMonitoring(m_monitoring, false);
    GetDevInfo();
}

// True only when the driver reported success; false also when the send was skipped as busy or
// unconnected. An argument of false counts as the start-up send.
bool TfrMonitorWin::SendTimeEnv(bool fromButton)
{
    bool ok = false;
    RunGuarded([&] {
        if (!driverReady() || busy())
            return;
        setWorking(true);
        auto done = qScopeGuard([&] { setWorking(false); });
        // boxAllowed keeps its default of true, so a failure here always reaches a box unless one
        // is already open.
        ok = ::SendTimeEnv(m_ctx.gateway(),
                           fromButton ? TimeSendCause::Button : TimeSendCause::StartUp) == 0;
    });
    return ok;
}

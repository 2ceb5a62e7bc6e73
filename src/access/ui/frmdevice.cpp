/*
 * Registers and implements the room-access work area: a tab widget with a controller panel and a
 * staff panel, under a bold head line. The area's dialogs and rights commands are reached through
 * m_handlers, which start with the built-in dialogs and can be replaced by callers. The shared
 * menu commands forward to the command of whichever tab is shown. Every data change reported by
 * AppContext ends in refresh, which is put off while a log job, a modal dialog or a pass edit is
 * in progress. Log jobs go through runLogWindow, which marks the area busy and disables the shell
 * until the window closes.
 */
#include "access/ui/frmdevice.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "access/devicestatequery.h"
#include "access/ui/devicegrid.h"
#include "access/ui/devicemodepanel.h"
#include "access/ui/devicestaffpanel.h"
#include "access/ui/formexpired.h"
#include "access/ui/frmaccess.h"
#include "access/ui/frmaudit.h"
#include "access/ui/frmcopyaccess.h"
#include "access/ui/frmcopydevice.h"
#include "access/ui/frmgetaccs.h"
#include "access/ui/frmgroupaccs.h"
#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/startupstate.h"
#include "app/ui/arearegistry.h"
#include "app/ui/slotguard.h"
#include "app/ui/staffdialogservice.h"
#include "common/gridlayout.h"
#include "common/messageservice.h"
#include "common/ui/framehost.h"
#include "common/ui/gridhelpers.h"
#include "configuration/accesstemplates.h"
#include "controllers/dmf.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"
#include "controllers/ui/frmlog.h"
#include "controllers/ui/syncworkers.h"
#include "staff/accessrights.h"
#include "staff/rightsrelease.h"
#include "staff/stafferror.h"
#include "staff/tdm7.h"

namespace {

// The lambda is called at once, so the descriptor is filled during static initialisation together
// with its menu and its factory.
const AreaRegistration reg{[] {
    AreaDescriptor d;
    d.tag = TagDevice;
    d.className = QStringLiteral("TfrmDevice");
    d.frameName = QStringLiteral("frmDevice");
    d.buttonName = QStringLiteral("sbGroup");
    d.buttonLabel = QStringLiteral("Доступ в помещения");
    d.icon = QStyle::SP_DriveNetIcon;
    d.sideOrder = 20;
    d.taskText = QStringLiteral("Доступ в помещения");
    d.needsHealthyDatabase = true;
    // Each item stands for the area's command it names; the main window enables the reloads
    // and the zone loading only with the driver connection.
    auto item = [](const char* name, const char* text, MenuItemRule rule, const char* action) {
        AreaMenuItem i;
        i.objectName = QString::fromLatin1(name);
        i.text = QString::fromUtf8(text);
        i.rule = rule;
        i.follows = QString::fromLatin1(action);
        return i;
    };
    // One toggle stands for two items: the one that shows and the one that stops showing.
    auto expired = [&item](const char* name, const char* text, bool whenShown) {
        AreaMenuItem i = item(name, text, MenuItemRule::Always, "actExpired");
        // Both items follow actExpired's checked property: miExpiredOn applies while it is
        // unchecked, miExpiredOff while it is checked.
        i.whenProperty = "checked";
        i.whenValue = whenShown;
        return i;
    };
    d.operations = {
        QStringLiteral("mnAccess"),
        QStringLiteral("&Доступ"),
        {item("miReloadAll", "Перезагрузить все", MenuItemRule::Driver, "actReloadAll"),
         item("miReloadDevice", "Перезагрузить выбранное устройство", MenuItemRule::Driver,
              "actReloadDevice"),
         item("miLoadZone", "Загрузить графики доступа", MenuItemRule::Driver, "actLoadZone"),
         item("miAudit", "Журнал изменений пропусков и прав", MenuItemRule::Database, "actAudit"),
         // Find and sorting of the list shown (controllers or staff); the staff list's
         // selections and its expired-pass view.
         item("miFind", "Найти", MenuItemRule::Always, "actFind"),
         item("miFilt", "Настроить выборку", MenuItemRule::Always, "actFilt"),
         item("miFiltDepart", "Фильтр по подразделениям", MenuItemRule::Always, "actFiltDepart"),
         item("miSortAZ", "Сортировать по возрастанию", MenuItemRule::Always, "actSortAZ"),
         item("miSortZA", "Сортировать по убыванию", MenuItemRule::Always, "actSortZA"),
         expired("miExpiredOn", "Сотрудники с просроченными пропусками\tCtrl+E", false),
         expired("miExpiredOff", "Отменить просмотр просроченных пропусков\tCtrl+E", true)}};
    // The factory gives each frame the shared AppContext; the frame becomes a child of the given
    // parent.
    d.create = [](QWidget* parent, AppContext& context) -> Tframe0* {
        return new TfrmDevice(context, parent);
    };
    return d;
}()};

// The warning shown by requireDriver when the driver is not connected.
const char* const kNoDriver = "Нет соединения с драйвером системы";
// The least height of the lower splitter pane in pixels; it is used both when reading and when
// storing the split.
constexpr int kMinLowerPanel = 233;

} // namespace

TfrmDevice::TfrmDevice(AppContext& context, QWidget* parent) : Tframe0(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("frmDevice"));
    setTag(TagDevice);
    setTitle(QStringLiteral(" Доступ в помещения"));
    // Both helpers are bound to the main database here and rebound or rebuilt when AppContext
    // reports a new one.
    m_dm7 = std::make_unique<Tdm7>(database());
    m_state = std::make_unique<DeviceStateQuery>(database());
    // The panels are built first: addSharedCommand looks up their actions by name, and
    // updateActions reaches into them.
    buildUi();
    installOwnHandlers();
    // Who issued, withdrew or deleted a pass and who changed a right, and when.
    auto* audit = new QAction(QStringLiteral("Журнал изменений пропусков и прав"), this);
    audit->setObjectName(QStringLiteral("actAudit"));
    connect(audit, &QAction::triggered, this,
            [this] { RunGuarded([&] { TfrmAudit::showFor(database(), this); }); });
    addAction(audit);
    // On a new database, Tdm7 is rebound and the query object is rebuilt; a visible area reloads
    // at once, while a hidden one reloads on its next activation through FrameActivate.
    connect(&m_ctx, &AppContext::databaseChanged, this, [this] {
        RunGuarded([&] {
            m_dm7->setDatabase(database());
            m_state = std::make_unique<DeviceStateQuery>(database());
            if (isActive())
                refresh();
        });
    });
    // Replacing the query object destroys the one bound to the closing connection.
    connect(&m_ctx, &AppContext::databaseClosing, this, [this] {
        m_dm7->release();
        m_state = std::make_unique<DeviceStateQuery>(QSqlDatabase());
    });
    connect(&m_ctx, &AppContext::devicesChanged, this, [this] {
        if (isActive())
            RunGuarded([&] { refresh(); });
    });
    connect(&m_ctx, &AppContext::staffChanged, this, [this] {
        if (isActive())
            RunGuarded([&] { refresh(); });
    });
    // The gateway's busy state changes which commands are enabled.
    connect(&m_ctx.gateway(), &DriverGateway::busyChanged, this, [this] { updateActions(); });
    // Only the four kinds this area shows lead to a reload; changes of any other kind are ignored.
    connect(&m_ctx, &AppContext::dataChanged, this, [this](DataKinds kinds) {
        if (kinds.testAnyFlags(DataKind::Staff | DataKind::Passes | DataKind::Rights |
                               DataKind::Devices))
            RunGuarded([&] { dataChangedElsewhere(); });
    });
}

void TfrmDevice::dataChangedElsewhere()
{
    // Behind another area: the activation reads everything anyway.
    if (!isActive())
        return;
    // Not under the operator's hands: a job of the area, an open dialog or a date being typed
    // in the pass grid. The data are read once they are done.
    const auto* passes = findChild<QTableWidget*>(QStringLiteral("dgPasses"));
    const QWidget* focus = QApplication::focusWidget();
    // The focus on the pass grid itself is just browsing; the focus on a widget inside it, such as
    // an open cell editor, counts as typing.
    const bool typing = passes && focus && focus != passes && passes->isAncestorOf(focus);
    if (m_working || QApplication::activeModalWidget() || typing) {
        // Only one timer waits at a time; further changes during the wait are covered by the same
        // retry.
        if (!m_reloadPending) {
            m_reloadPending = true;
            // The retry calls this method again, so it repeats every second until the area is
            // idle; a hidden area stops retrying, since activation refreshes anyway.
            QTimer::singleShot(1000, this, [this] {
                m_reloadPending = false;
                RunGuarded([&] { dataChangedElsewhere(); });
            });
        }
        return;
    }
    refresh();
}

TfrmDevice::~TfrmDevice() = default;

QSqlDatabase TfrmDevice::database() const
{
    // Read from the context on every call, so it always follows a database switch.
    return m_ctx.dm().mainDb();
}

void TfrmDevice::buildUi()
{
    m_actReloadAll =
        DeviceGrid::action("actReloadAll", QStringLiteral("Перезагрузить все"),
                           QStringLiteral("Передать права доступа всех сотрудников"), this);
    connect(m_actReloadAll, &QAction::triggered, this,
            [this] { RunGuarded([&] { actReloadAll(); }); });

    auto* root = new QVBoxLayout(body());
    root->setContentsMargins(2, 2, 2, 2);
    m_pages = new QTabWidget(body());
    m_pages->setObjectName(QStringLiteral("PageControl2"));
    m_devices = new DeviceModePanel(*this);
    m_staff = new DeviceStaffPanel(*this);
    m_pages->addTab(m_devices, QStringLiteral("Устройства"));
    m_pages->addTab(m_staff, QStringLiteral("Сотрудники"));
    root->addWidget(m_pages, 1);
    m_lbHead = new QLabel(body());
    m_lbHead->setObjectName(QStringLiteral("lbHead"));
    QFont bold = m_lbHead->font();
    bold.setBold(true);
    m_lbHead->setFont(bold);
    // Inserted at index 0 after the tabs, so the head line sits above them.
    root->insertWidget(0, m_lbHead);
    connect(m_pages, &QTabWidget::currentChanged, this,
            [this] { RunGuarded([&] { modeChanged(); }); });

    // The expired-pass view chosen from the menu shows the staff it found.
    if (auto* expired = m_staff->findChild<QAction*>(QStringLiteral("actExpired")))
        connect(expired, &QAction::toggled, this, [this, expired] {
            if (expired->isChecked())
                setMode(Mode::Staff);
        });

    // Each shared command is given the device panel's command and the staff panel's command; a
    // nullptr means the mode has no such command, so the shared one is disabled there.
    addSharedCommand("actFind", QStringLiteral("Найти"), "actFindDevice", "actFindStaff");
    addSharedCommand("actSortAZ", QStringLiteral("Сортировать по возрастанию"), "actSortDeviceAZ",
                     "actSortStaffAZ");
    addSharedCommand("actSortZA", QStringLiteral("Сортировать по убыванию"), "actSortDeviceZA",
                     "actSortStaffZA");
    addSharedCommand("actFilt", QStringLiteral("Настроить выборку"), nullptr, "actFiltStaff");
    addSharedCommand("actFiltDepart", QStringLiteral("Фильтр по подразделениям"), nullptr,
                     "actFiltDepartStaff");
}

void TfrmDevice::addSharedCommand(const char* name, const QString& text, const char* deviceCommand,
                                  const char* staffCommand)
{
    // No key of its own: the mode's command has it where its list has the focus.
    QAction* command = DeviceGrid::action(name, text, {}, this);
    // The target commands are kept by object name and looked up each time they are used.
    m_shared.append({command, QByteArray(deviceCommand), QByteArray(staffCommand)});
    connect(command, &QAction::triggered, this, [this, command] {
        RunGuarded([&] {
            // Forwarded only when the mode's own command is enabled, so an out-of-date enabled
            // state cannot run a disabled command.
            if (QAction* target = sharedTarget(command); target && target->isEnabled())
                target->trigger();
        });
    });
    // The lookup happens once, here, so only the own commands that already exist are watched; a
    // change to any of them resyncs every shared command.
    for (const char* own : {deviceCommand, staffCommand})
        if (own)
            if (auto* a = findChild<QAction*>(QString::fromLatin1(own)))
                connect(a, &QAction::changed, this, [this] { syncSharedCommands(); });
    syncSharedCommands();
}

QAction* TfrmDevice::sharedTarget(const QAction* command) const
{
    for (const SharedCommand& c : m_shared)
        if (c.command == command) {
            // The mode shown at trigger time decides the target; switching tabs alone does not
            // resync, and modeChanged does that through updateActions.
            const QByteArray& own = mode() == Mode::Staff ? c.staffCommand : c.deviceCommand;
            return own.isEmpty() ? nullptr : findChild<QAction*>(QString::fromLatin1(own));
        }
    return nullptr;
}

void TfrmDevice::syncSharedCommands()
{
    for (const SharedCommand& c : std::as_const(m_shared)) {
        const QAction* target = sharedTarget(c.command);
        // A shared command is enabled exactly when its current target exists and is enabled.
        c.command->setEnabled(target && target->isEnabled());
    }
}

void TfrmDevice::setIssuePassHandler(std::function<bool(int)> handler)
{
    // Unlike setRightsHandlers, an empty function here replaces the built-in handler.
    m_handlers.issuePass = std::move(handler);
    updateActions();
}

void TfrmDevice::setFindHandler(std::function<std::optional<int>(QTableView* staffGrid)> handler)
{
    m_handlers.findStaff = std::move(handler);
    updateActions();
}

void TfrmDevice::setExpiredDateHandler(std::function<std::optional<QDate>()> handler)
{
    m_handlers.expiredDate = std::move(handler);
}

void TfrmDevice::setRightsHandlers(const DeviceAreaHandlers& handlers)
{
    // Empty given handlers are ignored, so a caller can override only some commands and keep the
    // built-in ones for the rest.
    auto take = [](auto& mine, const auto& given) {
        if (given)
            mine = given;
    };
    take(m_handlers.grantRooms, handlers.grantRooms);
    take(m_handlers.changeStaffAccs, handlers.changeStaffAccs);
    take(m_handlers.copyStaffAccs, handlers.copyStaffAccs);
    take(m_handlers.setRightZone, handlers.setRightZone);
    take(m_handlers.allowPass, handlers.allowPass);
    take(m_handlers.groupAccs, handlers.groupAccs);
    take(m_handlers.changeDeviceAccs, handlers.changeDeviceAccs);
    take(m_handlers.copyDeviceAccs, handlers.copyDeviceAccs);
    updateActions();
}

void TfrmDevice::installOwnHandlers()
{
    // The register's own dialogs, shared with the staff area.
    if (IStaffDialogService* dialogs = IStaffDialogService::current()) {
        m_handlers.issuePass = [this, dialogs](int staffId) {
            return dialogs->issuePass(m_ctx, staffId);
        };
        m_handlers.findStaff = [this, dialogs](QTableView* grid) {
            return dialogs->findStaff(database(), grid, 0, 1);
        };
        m_handlers.findInGrid = [this, dialogs](QTableView* grid, int nameColumn) {
            return dialogs->findInGrid(database(), grid, nameColumn);
        };
    }
    // askDate always returns the editor's date, so nullopt comes only from an invalid date.
    m_handlers.expiredDate = [this]() -> std::optional<QDate> {
        const QDate d = TFormExpired::askDate(this);
        return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
    };
    // Each dialog handler builds its dialog on the stack for each call, bound to the current
    // database, and returns whether data changed.
    m_handlers.grantRooms = [this](int staffId) {
        return TfrmAccess(database(), this).editFor(staffId);
    };
    m_handlers.changeStaffAccs = [this](int staffId, int deviceId) {
        // The handler takes the person first, but changeForStaff takes the device first, so the
        // arguments are swapped here.
        return TfrmGetAccs(database(), this).changeForStaff(deviceId, staffId);
    };
    m_handlers.copyStaffAccs = [this](int staffId) {
        return TfrmCopyAccess(database(), this).copyFrom(staffId);
    };
    m_handlers.groupAccs = [this](int deviceId) {
        // grantFor's count becomes a change flag: any count above zero means a change.
        return TfrmGroupAccs(database(), this).grantFor(deviceId) > 0;
    };
    m_handlers.changeDeviceAccs = [this](int deviceId, int staffId) {
        return TfrmGetAccs(database(), this).changeForDevice(deviceId, staffId);
    };
    m_handlers.copyDeviceAccs = [this](int deviceId) {
        return TfrmCopyDevice(database(), this).copyFrom(deviceId);
    };
    // The two commands without a dialog of their own go to the rights service directly.
    m_handlers.setRightZone = [this](int staffId, int deviceId, int zoneNo) {
        try {
            AccessRights(database()).setZone(deviceId, staffId, zoneNo);
        } catch (const StaffError& e) {
            Msg::warning(e.text());
            return false;
        }
        return true;
    };
    // Returns nothing: full success is reported with DriverErrorText(0) as information, and
    // failures are listed one per line as an error.
    m_handlers.allowPass = [this](int staffId, int deviceId, bool entry) {
        try {
            // Every pass is tried; every failure is reported, not only the last one.
            const QStringList failed =
                RightsRelease(database()).allowPass(deviceId, staffId, entry);
            if (failed.isEmpty())
                Msg::information(DriverErrorText(0));
            else
                Msg::error(failed.join(QLatin1Char('\n')));
        } catch (const StaffError& e) {
            Msg::warning(e.text());
        }
    };
}

TfrmDevice::Mode TfrmDevice::mode() const
{
    // Tab 1 is the staff page, added second in buildUi; any other index counts as the device mode.
    return m_pages->currentIndex() == 1 ? Mode::Staff : Mode::Devices;
}

void TfrmDevice::setMode(Mode mode)
{
    m_pages->setCurrentIndex(mode == Mode::Staff ? 1 : 0);
}

void TfrmDevice::modeChanged()
{
    // The head line names the controller or the person of the mode shown.
    if (mode() == Mode::Devices) {
        const DeviceStateRow* d = m_devices->currentDevice();
        // With no current controller, the head line is cleared.
        setHead(d ? d->name : QString());
    } else {
        m_staff->loadPerson();
    }
    updateActions();
}

void TfrmDevice::setHead(const QString& text)
{
    m_lbHead->setText(text);
}

bool TfrmDevice::driverConnected() const
{
    return m_ctx.gateway().isConnected();
}

bool TfrmDevice::requireDriver()
{
    if (driverConnected())
        return true;
    Msg::warning(QString::fromUtf8(kNoDriver));
    // After the warning, the actions are updated so that the commands needing the driver show as
    // disabled.
    updateActions();
    return false;
}

void TfrmDevice::updateActions()
{
    // For example, while a log job runs or the gateway is busy, Перезагрузить все is disabled even
    // with the driver connected.
    const bool idle = !m_working && !m_ctx.gateway().isBusy();
    m_actReloadAll->setEnabled(idle && driverConnected());
    m_devices->updateActions();
    m_staff->updateActions();
    syncSharedCommands();
}

void TfrmDevice::refresh()
{
    m_devices->reload();
    m_staff->reload();
    updateActions();
}

void TfrmDevice::FrameInit()
{
    Tframe0::FrameInit();
    setTitle(QStringLiteral(" Доступ в помещения"));
    // If the template store step fails, loadSettings does not run and m_settingsRead stays false,
    // so FrameDone stores nothing.
    RunGuarded([&] {
        AccessTemplates::EnsureAccessTemplateStore(database());
        loadSettings();
    });
}

void TfrmDevice::loadSettings()
{
    // The lower panels' height, at least 233 pixels; half the area by default.
    const int total = qMax(height(), 2 * kMinLowerPanel);
    AppSettings& settings = m_ctx.settings();
    const int lower = qMax(kMinLowerPanel, AcsMain::FormsDevice.isSet(settings.file())
                                               ? settings.get(AcsMain::FormsDevice)
                                               : total / 2);
    // Both modes' splitters get the same split, so switching tabs keeps the lower panes the same
    // height.
    for (QSplitter* s : {m_devices->splitter(), m_staff->splitter()})
        s->setSizes({qMax(1, total - lower), lower});
    for (QTableWidget* grid : grids())
        GridHelpers::restoreLayout(objectName(), grid);
    m_settingsRead = true;
}

void TfrmDevice::storeSettings()
{
    // Nothing is stored unless loadSettings completed, so a failed start cannot overwrite the kept
    // layouts with defaults.
    if (!m_settingsRead)
        return;
    for (QTableWidget* grid : grids())
        GridHelpers::saveLayout(objectName(), grid);
    // Only the splitter of the mode shown is read; a split not in two parts or a lower size of
    // zero is not stored, and a smaller one is raised to 233.
    QSplitter* s = mode() == Mode::Staff ? m_staff->splitter() : m_devices->splitter();
    const QList<int> sizes = s->sizes();
    if (sizes.size() == 2 && sizes[1] > 0)
        m_ctx.settings().set(AcsMain::FormsDevice, qMax(kMinLowerPanel, sizes[1]));
}

QList<QTableWidget*> TfrmDevice::grids() const
{
    QList<QTableWidget*> out;
    // Grids are found by object name; a name that has no grid is skipped.
    for (const char* name :
         {"DBGrid1", "dgDevStaff", "dgDevCards", "dgStaff", "dgPasses", "dgRights"})
        if (auto* g = findChild<QTableWidget*>(QString::fromLatin1(name)))
            out << g;
    return out;
}

void TfrmDevice::FrameActivate()
{
    Tframe0::FrameActivate();
    RunGuarded([&] {
        refresh();
        // Done only on the first activation, after refresh has filled the grids, so the contents
        // give the widths.
        if (!m_columnsFitted) {
            // A grid without a kept layout gets columns as wide as what it shows.
            m_columnsFitted = true;
            for (QTableWidget* grid : grids())
                if (!QFile::exists(GridLayout::filePath(objectName(), grid->objectName()))) {
                    grid->resizeColumnsToContents();
                    // Room for a date even while the grid is still empty.
                    const int least =
                        grid->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000")) + 16;
                    for (int c = 0; c < grid->columnCount(); ++c)
                        grid->setColumnWidth(c, qMax(least, grid->columnWidth(c)));
                }
        }
    });
}

void TfrmDevice::FrameDeactivate()
{
    Tframe0::FrameDeactivate();
}

void TfrmDevice::DriverLinkChanged(bool)
{
    // The reloads and the zone loading follow the connection.
    updateActions();
}

bool TfrmDevice::FrameCanClose()
{
    // A log-window job of this area is in flight: the frame stays until it ends.
    return !m_working;
}

void TfrmDevice::FrameDone()
{
    RunGuarded([&] { storeSettings(); });
    Tframe0::FrameDone();
}

void TfrmDevice::actReloadAll()
{
    if (!requireDriver())
        return;
    // The full reload runs in the log window, with the area marked busy for as long as it is open.
    runLogWindow([](TfrmLog& window, TDMF& dmf) { SyncWorkers::PrepareFullReload(window, dmf); });
}

void TfrmDevice::runLogJob(const QString& explanation,
                           const std::function<void(TDMF& dmf, ISyncLog& log)>& job)
{
    // explanation is captured by reference because prepare runs at once inside runLogWindow; the
    // worker keeps its own copy of job.
    runLogWindow([&explanation, job](TfrmLog& window, TDMF& dmf) {
        window.Prepare();
        window.setExplanation(explanation);
        TfrmLog* w = &window;
        TDMF* d = &dmf;
        window.setWorker([w, d, job] { SyncWorkers::RunJob(*w, *d, job); });
    });
}

void TfrmDevice::runLogWindow(const std::function<void(TfrmLog& window, TDMF& dmf)>& prepare)
{
    TfrmLog window(this);
    prepare(window, m_ctx.dmf());
    // Set after prepare, so it replaces any OnWorkDone the prepare step may have set.
    window.OnWorkDone = [this] { RunGuarded([&] { refresh(); }); };
    // While m_working is set, Перезагрузить все is disabled, FrameCanClose refuses and
    // dataChangedElsewhere puts reloads off.
    m_working = true;
    updateActions();
    if (host())
        host()->setShellEnabled(false);
    // If exec throws, the guard clears m_working and enables the shell again; on a normal return
    // the guard is dismissed and the same steps run directly, followed by refresh.
    auto done = qScopeGuard([this] {
        m_working = false;
        if (host())
            host()->setShellEnabled(true);
    });
    window.exec();
    done.dismiss();
    m_working = false;
    if (host())
        host()->setShellEnabled(true);
    // Also when the window was closed without starting: the list keeps its position.
    refresh();
}

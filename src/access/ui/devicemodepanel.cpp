/*
 * Shows the access area's controllers in a sortable grid and, for the current one, the staff with
 * a right there, the passes loaded into it and the passes whose ban it has not confirmed. reload
 * copies the rows from the area's state into m_rows, sorts them by the chosen column, refills the
 * grid and finds the current controller again by id. loadLower then refills the three lower grids,
 * publishes the current controller to the context and calls updateActions. The m_filling flag
 * keeps grid refills from reloading the lower grids row by row, and each command runs through
 * RunGuarded on currentDevice before asking the area to refresh.
 */
#include "access/ui/devicemodepanel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "access/devicejobs.h"
#include "access/ui/devicearea.h"
#include "access/ui/devicegrid.h"
#include "app/appcontext.h"
#include "app/ui/arearegistry.h"
#include "app/ui/slotguard.h"
#include "app/ui/zonedialogservice.h"
#include "common/messageservice.h"
#include "controllers/dmf.h"
#include "controllers/pendingbans.h"
#include "controllers/synclog.h"
#include "controllers/ui/frmlog.h"
#include "controllers/ui/syncworkers.h"

namespace {

// Column order of the controller grid, matching its headers. sortBy's range check, sortRows and
// the right-aligned count columns in fillDevices rely on it.
enum DeviceColumn { ColName, ColType, ColZones, ColAntiPass, ColCards, ColRights };

} // namespace

// Made without a parent. The area is held by reference and must outlive the panel.
DeviceModePanel::DeviceModePanel(IDeviceArea& area) : QWidget(nullptr), m_area(area)
{
    setObjectName(QStringLiteral("tsDevices"));
    buildUi();
}

void DeviceModePanel::buildUi()
{
    using DeviceGrid::action;
    m_actReloadDevice =
        action("actReloadDevice", QStringLiteral("Перезагрузить выбранное устройство"),
               QStringLiteral("Перезагрузить выбранное устройство"), this);
    m_actLoadZone = action("actLoadZone", QStringLiteral("Загрузить"),
                           QStringLiteral("Загрузить графики доступа в устройство"), this);
    m_actEditZone = action("actEditZone", QStringLiteral("Настроить графики устройства"), {}, this);
    m_actCopyZone4Device =
        action("actCopyZone4Device", QStringLiteral("Копировать временные зоны"), {}, this);
    m_actPreview = action("actPreview", QStringLiteral("Печать"), {}, this);
    m_actHioley = action("actHioley", QStringLiteral("Календарь праздничных дней"), {}, this);
    m_actDevStat = action("ActDevStat", QStringLiteral("Статистика"), {}, this);
    // The card report and the statistics are offered by other areas on the current controller.
    const auto offer = [this](QAction* command, ActionSlot slot) {
        command->setVisible(AreaRegistry::controllerAction(slot) != nullptr);
        connect(command, &QAction::triggered, this, [this, slot] {
            RunGuarded([&] {
                if (const ControllerAction* a = AreaRegistry::controllerAction(slot))
                    a->run(m_area.context(), m_area.frameHost(), m_area.context().currentDevice(),
                           this);
            });
        });
    };
    offer(m_actPreview, ActionSlot::DevicePrint);
    offer(m_actDevStat, ActionSlot::DeviceStatistics);
    m_actGroupAccs = action("actGroupAccs", QStringLiteral("Предоставить"),
                            QStringLiteral("Предоставление прав доступа группе сотрудников"), this);
    m_actChengeACCS = action("actChengeACCS", QStringLiteral("Изменить"),
                             QStringLiteral("Изменить категорию доступа"), this);
    m_actCopyAccs = action(
        "actCopyAccs", QStringLiteral("Копировать"),
        QStringLiteral("Копирование данной  схемы для одного или нескольких других устройств"),
        this);
    m_actInfo = action("actDeviceInfo", QStringLiteral("Сведения"),
                       QStringLiteral("Сведения о выбранном устройстве"), this);
    // The area's own "Найти" and sorting run these while the controllers are shown.
    m_actFindDevice = action("actFindDevice", QStringLiteral("Найти"),
                             QStringLiteral("Поиск в списке устройств (Ctrl+F)"), this);
    m_actFindDevice->setShortcut(QKeySequence::Find);
    m_actSortAZ = action("actSortDeviceAZ", QStringLiteral("А..Я"),
                         QStringLiteral("Сортировать по возрастанию по выбранной колонке"), this);
    m_actSortZA = action("actSortDeviceZA", QStringLiteral("Я..А"),
                         QStringLiteral("Сортировать по убыванию по выбранной колонке"), this);
    m_actOwner = action("actOwner", QStringLiteral("Сотрудник"), {}, this);
    m_actFindCard = action("actFindCard", QStringLiteral("Найти"),
                           QStringLiteral("Поиск в списке загруженных пропусков"), this);
    m_actFindCard->setShortcut(QKeySequence::Find);
    m_actReloadDevice->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // Both find actions share the Find key. With this context each fires only while focus is
    // inside a widget it was added to, so the controller grid and the cards grid each get their
    // own search.
    for (QAction* a :
         {m_actReloadDevice, m_actLoadZone, m_actEditZone, m_actCopyZone4Device, m_actGroupAccs,
          m_actChengeACCS, m_actCopyAccs, m_actOwner, m_actFindCard, m_actFindDevice})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbDevices"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The area's reload-all action is shared with the context menu below.
    bar->addAction(m_area.reloadAllAction());
    bar->addAction(m_actReloadDevice);
    bar->addSeparator();
    bar->addAction(m_actLoadZone);
    bar->addAction(m_actEditZone);
    bar->addAction(m_actCopyZone4Device);
    bar->addAction(m_actHioley);
    bar->addAction(m_actPreview);
    bar->addAction(m_actDevStat);
    bar->addSeparator();
    bar->addAction(m_actFindDevice);
    bar->addAction(m_actSortAZ);
    bar->addAction(m_actSortZA);
    root->addWidget(bar);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("spDevices"));
    m_grid =
        DeviceGrid::make("DBGrid1",
                         {QStringLiteral("Название"), QStringLiteral("Тип контроллера"),
                          QStringLiteral("Графики доступа"), QStringLiteral("Бл. дв. проходов"),
                          QStringLiteral("Загружено"), QStringLiteral("Предоставлен доступ")},
                         m_splitter);
    // Right clicks then emit customContextMenuRequested, which showContextMenu handles.
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Ctrl+F in the controller grid finds a controller, in the loaded passes a pass.
    m_grid->addActions({m_actReloadDevice, m_actGroupAccs, m_actCopyAccs, m_actFindDevice});
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_splitter->addWidget(m_grid);

    m_lower = new QTabWidget(m_splitter);
    m_lower->setObjectName(QStringLiteral("PageControl3"));
    auto* access = new QWidget(m_lower);
    access->setObjectName(QStringLiteral("tsDevAccess"));
    access->setToolTip(QStringLiteral("Список сотрудников имеющих доступ к устройству"));
    auto* al = new QVBoxLayout(access);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(DeviceGrid::button(m_actGroupAccs, "btGroupAccs", access));
    buttons->addWidget(DeviceGrid::button(m_actChengeACCS, "btChengeACCS", access));
    buttons->addWidget(DeviceGrid::button(m_actCopyAccs, "btCopyAccs", access));
    buttons->addStretch(1);
    al->addLayout(buttons);
    m_dgDevStaff = DeviceGrid::make("dgDevStaff",
                                    {QStringLiteral("ТАБ№"), QStringLiteral("Сотрудник"),
                                     QStringLiteral("Подразделение"), QStringLiteral("Должность"),
                                     QStringLiteral("Доступ")},
                                    access);
    al->addWidget(m_dgDevStaff);
    m_lower->addTab(access, QStringLiteral("Доступ"));

    auto* cards = new QWidget(m_lower);
    cards->setObjectName(QStringLiteral("tsDevCards"));
    cards->setToolTip(QStringLiteral("Список пропусков , внесенных в устройство"));
    auto* cl = new QVBoxLayout(cards);
    m_dgDevCards = DeviceGrid::make("dgDevCards",
                                    {QStringLiteral("Пропуск №"), QStringLiteral("Серия"),
                                     QStringLiteral("Выдан"), QStringLiteral("Срок действия"),
                                     QStringLiteral("Доступ"), QStringLiteral("Таб №"),
                                     QStringLiteral("Сотрудник")},
                                    cards);
    m_dgDevCards->setContextMenuPolicy(Qt::CustomContextMenu);
    m_dgDevCards->addAction(m_actFindCard); // Ctrl+F in the grid
    cl->addWidget(m_dgDevCards);
    m_lower->addTab(cards, QStringLiteral("Загруженные пропуска"));

    // Passes freed or deleted that this controller still lets in: its ban is not confirmed.
    auto* bans = new QWidget(m_lower);
    bans->setObjectName(QStringLiteral("tsDevBans"));
    bans->setToolTip(QStringLiteral("Пропуска, запрет которых контроллер еще не подтвердил"));
    auto* bl = new QVBoxLayout(bans);
    m_dgDevBans = DeviceGrid::make(
        "dgDevBans",
        {QStringLiteral("Пропуск №"), QStringLiteral("Серия"), QStringLiteral("Запрет с")}, bans);
    bl->addWidget(m_dgDevBans);
    m_lower->addTab(bans, QStringLiteral("Ожидают запрета"));
    m_splitter->addWidget(m_lower);
    root->addWidget(m_splitter, 1);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("pmDevices"));
    QAction* reloadOne = m_menu->addAction(QStringLiteral("Перезагрузить"));
    reloadOne->setObjectName(QStringLiteral("miReloadDevice"));
    // The menu item is a separate action with a shorter text. It forwards to m_actReloadDevice and
    // copies that action's enabled state whenever it changes.
    connect(reloadOne, &QAction::triggered, m_actReloadDevice, &QAction::trigger);
    connect(m_actReloadDevice, &QAction::changed, reloadOne,
            [this, reloadOne] { reloadOne->setEnabled(m_actReloadDevice->isEnabled()); });
    m_menu->addAction(m_area.reloadAllAction());
    m_menu->addAction(m_actCopyAccs);
    m_menu->addAction(m_actGroupAccs);
    m_menu->addAction(m_actDevStat);
    m_menu->addAction(m_actInfo);

    m_cardsMenu = new QMenu(this);
    m_cardsMenu->setObjectName(QStringLiteral("pmDevCards"));
    m_cardsMenu->addAction(m_actOwner);
    m_cardsMenu->addAction(m_actFindCard);

    // Skipped while m_filling is set, so a refill or a locate does not rebuild the lower grids;
    // reload calls loadLower itself once the grid is filled.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this] {
        if (!m_filling)
            RunGuarded([&] { loadLower(); });
    });
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { showContextMenu(p); });
    connect(m_dgDevCards, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // The cards menu's actions are enabled at each popup, from the current card and the row
        // count, not in updateActions.
        m_actOwner->setEnabled(DeviceGrid::currentKey(m_dgDevCards) != 0);
        m_actFindCard->setEnabled(m_dgDevCards->rowCount() > 0);
        m_cardsMenu->popup(m_dgDevCards->viewport()->mapToGlobal(p));
    });
    connect(m_dgDevStaff, &QTableWidget::currentCellChanged, this, [this] { updateActions(); });
    DeviceGrid::enterTriggers(m_dgDevStaff, m_actChengeACCS);
    connect(m_actReloadDevice, &QAction::triggered, this,
            [this] { RunGuarded([&] { actReloadDevice(); }); });
    connect(m_actLoadZone, &QAction::triggered, this,
            [this] { RunGuarded([&] { actLoadZone(); }); });
    connect(m_actEditZone, &QAction::triggered, this,
            [this] { RunGuarded([&] { actEditZone(); }); });
    connect(m_actCopyZone4Device, &QAction::triggered, this,
            [this] { RunGuarded([&] { actCopyZone4Device(); }); });
    connect(m_actHioley, &QAction::triggered, this, [this] { RunGuarded([&] { actHioley(); }); });
    connect(m_actGroupAccs, &QAction::triggered, this,
            [this] { RunGuarded([&] { actGroupAccs(); }); });
    connect(m_actChengeACCS, &QAction::triggered, this,
            [this] { RunGuarded([&] { actChengeACCS(); }); });
    connect(m_actCopyAccs, &QAction::triggered, this,
            [this] { RunGuarded([&] { actCopyAccs(); }); });
    connect(m_actOwner, &QAction::triggered, this, [this] { RunGuarded([&] { openOwner(); }); });
    connect(m_actFindCard, &QAction::triggered, this, [this] { RunGuarded([&] { findCard(); }); });
    connect(m_actFindDevice, &QAction::triggered, this,
            [this] { RunGuarded([&] { findDevice(); }); });
    connect(m_actInfo, &QAction::triggered, this, [this] { RunGuarded([&] { showInfo(); }); });
    // With no current column, currentColumn is -1 and qMax turns it into 0, the name column.
    connect(m_actSortAZ, &QAction::triggered, this,
            [this] { RunGuarded([&] { sortBy(qMax(0, m_grid->currentColumn()), false); }); });
    connect(m_actSortZA, &QAction::triggered, this,
            [this] { RunGuarded([&] { sortBy(qMax(0, m_grid->currentColumn()), true); }); });
    // A click on a title sorts by it; a second click on the same title reverses the order.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        // Example: the first click on column 2 sorts ascending, a second click on 2 turns it
        // descending, and a third turns it back to ascending. A click on another column always
        // starts ascending.
        RunGuarded([&] { sortBy(c, c == m_sortColumn && !m_sortDescending); });
    });
}

void DeviceModePanel::showContextMenu(const QPoint& pos)
{
    // Sets the commands' enabled state for the current selection before the menu shows them.
    updateActions();
    m_menu->popup(m_grid->viewport()->mapToGlobal(pos));
}

int DeviceModePanel::currentDeviceId() const
{
    return DeviceGrid::currentKey(m_grid);
}

// Linear search by id. The pointer points into m_rows, so it goes stale once reload replaces the
// list or sortRows reorders it; don't keep it across those calls.
const DeviceStateRow* DeviceModePanel::currentDevice() const
{
    const int id = currentDeviceId();
    for (const DeviceStateRow& r : m_rows)
        if (r.deviceId == id)
            return &r;
    return nullptr;
}

void DeviceModePanel::reload()
{
    // Read before m_rows is replaced, while the grid still shows the old rows.
    const int keep = currentDeviceId();
    m_rows = m_area.state().devices();
    sortRows();
    fillDevices();
    locateDevice(keep);
    // Called directly because locateDevice suppresses the currentCellChanged handler.
    loadLower();
}

void DeviceModePanel::locateDevice(int deviceId)
{
    m_filling = true;
    DeviceGrid::locate(m_grid, deviceId);
    m_filling = false;
}

void DeviceModePanel::fillDevices()
{
    m_filling = true;
    // Clearing to 0 rows first drops every old item, so no colour or stale flag from a previous
    // fill stays on a row.
    m_grid->setRowCount(0);
    m_grid->setRowCount(int(m_rows.size()));
    // Absent controllers get the tool-tip background and the disabled text colour. A controller
    // whose schedules are stale then gets red text over that background, which stays.
    const QBrush absentBack = palette().toolTipBase();
    const QBrush absentText = palette().brush(QPalette::Disabled, QPalette::Text);
    for (int i = 0; i < m_rows.size(); ++i) {
        const DeviceStateRow& r = m_rows[i];
        DeviceGrid::setRow(m_grid, i,
                           {r.name, r.deviceType, r.timeZoneState(), r.antiPassState(),
                            QString::number(r.cntCard), QString::number(r.allowAccs)},
                           r.deviceId, {ColCards, ColRights});
        if (r.absent)
            DeviceGrid::paintRow(m_grid, i, absentBack, absentText);
        if (r.zonesStale())
            DeviceGrid::paintRow(m_grid, i, QBrush(), QBrush(Qt::red));
        // The stale flag sits in the first cell next to the id, under UserRole + 1.
        m_grid->item(i, 0)->setData(Qt::UserRole + 1, r.zonesStale());
    }
    m_filling = false;
}

void DeviceModePanel::loadLower()
{
    const DeviceStateRow* d = currentDevice();
    // The current person and pass are read before the grids are cleared. locate makes them current
    // again when they are still present, and otherwise makes the first row current.
    const int keepStaff = DeviceGrid::currentKey(m_dgDevStaff);
    const int keepCard = DeviceGrid::currentKey(m_dgDevCards);
    m_dgDevStaff->setRowCount(0);
    m_dgDevCards->setRowCount(0);
    m_dgDevBans->setRowCount(0);
    // With no current controller, all three lower grids stay empty.
    if (d) {
        const QList<DeviceStaffRow> staff = m_area.state().staffAt(d->deviceId);
        m_dgDevStaff->setRowCount(int(staff.size()));
        for (int i = 0; i < staff.size(); ++i) {
            const DeviceStaffRow& s = staff[i];
            DeviceGrid::setRow(m_dgDevStaff, i,
                               {s.tabNo.trimmed(), s.name, s.depart, s.ocupate, s.accsName},
                               s.staffId);
        }
        DeviceGrid::locate(m_dgDevStaff, keepStaff);
        const QList<DeviceCardRow> cards = m_area.state().cardsAt(d->deviceId);
        m_dgDevCards->setRowCount(int(cards.size()));
        const QString fmt = QStringLiteral("dd.MM.yyyy");
        for (int i = 0; i < cards.size(); ++i) {
            const DeviceCardRow& c = cards[i];
            DeviceGrid::setRow(m_dgDevCards, i,
                               {QString::number(c.cardNo), QString::number(c.cardFam),
                                c.date0.toString(fmt), c.date1.toString(fmt), c.accsName,
                                c.tabNo.trimmed(), c.name},
                               c.cardId, {0, 1});
            // The owner's staff id rides in the first cell under UserRole + 1 for openOwner, while
            // the row key itself is the card id.
            m_dgDevCards->item(i, 0)->setData(Qt::UserRole + 1, c.staffId);
        }
        DeviceGrid::locate(m_dgDevCards, keepCard);
        // The bans grid keeps no selection across reloads.
        const QList<PendingBans::Ban> bans = PendingBans(m_area.database()).ofDevice(d->deviceId);
        m_dgDevBans->setRowCount(int(bans.size()));
        for (int i = 0; i < bans.size(); ++i) {
            const PendingBans::Ban& b = bans[i];
            DeviceGrid::setRow(m_dgDevBans, i,
                               {QString::number(b.cardNo), QString::number(b.cardFam),
                                b.made.toString(QStringLiteral("dd.MM.yyyy HH:mm"))},
                               b.cardId, {0, 1});
        }
    }
    // The others see the current controller as a typed value.
    m_area.context().setCurrentDevice(d ? d->deviceId : 0);
    // The head text follows the current controller only while this mode is shown, and is empty
    // when there is no controller.
    if (m_area.showsDevices())
        m_area.setHead(d ? d->name : QString());
    updateActions();
}

void DeviceModePanel::updateActions()
{
    const DeviceStateRow* d = currentDevice();
    // Commands that talk to the controller need idle and link. The schedule dialogs need idle and
    // a zone dialog service, but not the link.
    const bool idle = !m_area.working();
    const bool link = m_area.driverConnected();
    const DeviceAreaHandlers& h = m_area.handlers();
    m_actReloadDevice->setEnabled(d && idle && link);
    m_actLoadZone->setEnabled(d && idle && link);
    // The schedule dialogs are the configuration's.
    const bool zones = IZoneDialogService::current() != nullptr;
    m_actEditZone->setEnabled(d && idle && zones);
    // Copying schedules also needs more than one controller in the list.
    m_actCopyZone4Device->setEnabled(d && idle && zones && m_rows.size() > 1);
    m_actHioley->setEnabled(idle && zones);
    // A slot counts as offered when it is registered and either has no enabled test or passes that
    // test for the context's current controller.
    const auto offered = [this](ActionSlot slot) {
        const ControllerAction* a = AreaRegistry::controllerAction(slot);
        return a && (!a->enabled || a->enabled(m_area.context(), m_area.context().currentDevice()));
    };
    m_actPreview->setEnabled(offered(ActionSlot::DevicePrint));
    m_actDevStat->setEnabled(offered(ActionSlot::DeviceStatistics));
    const bool people = m_dgDevStaff->rowCount() > 0;
    // The group grant is enabled only while the driver link is up, like the reloads.
    m_actGroupAccs->setEnabled(d && idle && link && bool(h.groupAccs));
    // Изменить and Копировать need someone in the access grid, and Копировать also more than one
    // controller. Each also needs its handler to be set.
    m_actChengeACCS->setEnabled(d && idle && people && bool(h.changeDeviceAccs));
    m_actCopyAccs->setEnabled(d && idle && people && m_rows.size() > 1 && bool(h.copyDeviceAccs));
    // Find and sort need only a non-empty list and no running job, not a current controller.
    const bool any = !m_rows.isEmpty() && idle;
    m_actFindDevice->setEnabled(any && bool(h.findInGrid));
    m_actSortAZ->setEnabled(any);
    m_actSortZA->setEnabled(any);
    m_actInfo->setEnabled(d != nullptr);
}

void DeviceModePanel::actReloadDevice()
{
    const DeviceStateRow* d = currentDevice();
    if (!d || !m_area.requireDriver())
        return;
    // The id is copied into the job because d points into m_rows, which a later reload replaces.
    const int id = d->deviceId;
    m_area.runLogJob(DeviceJobs::reloadIntro(),
                     [id](TDMF& dmf, ISyncLog& log) { DeviceJobs::reloadDevice(dmf, id, log); });
}

void DeviceModePanel::actLoadZone()
{
    const DeviceStateRow* d = currentDevice();
    if (!d || !m_area.requireDriver())
        return;
    const int id = d->deviceId;
    m_area.runLogWindow(
        [id](TfrmLog& window, TDMF& dmf) { SyncWorkers::PrepareZoneLoading(window, dmf, id); });
}

void DeviceModePanel::actEditZone()
{
    const DeviceStateRow* d = currentDevice();
    if (!d)
        return;
    IZoneDialogService* dialogs = IZoneDialogService::current();
    if (!dialogs)
        return;
    dialogs->editZones(m_area.database(), d->deviceId, this);
    // The area is refreshed whatever the dialog did. The copy below refreshes only when copyZones
    // returns true.
    m_area.refresh();
}

void DeviceModePanel::actCopyZone4Device()
{
    const DeviceStateRow* d = currentDevice();
    if (!d)
        return;
    IZoneDialogService* dialogs = IZoneDialogService::current();
    if (dialogs && dialogs->copyZones(m_area.database(), d->deviceId, this))
        m_area.refresh();
}

void DeviceModePanel::actHioley()
{
    if (IZoneDialogService* dialogs = IZoneDialogService::current())
        dialogs->editHolidays(m_area.database(), this);
}

void DeviceModePanel::actGroupAccs()
{
    const DeviceStateRow* d = currentDevice();
    // requireDriver is asked last, only once there is a controller and a handler.
    if (!d || !m_area.handlers().groupAccs || !m_area.requireDriver())
        return;
    if (m_area.handlers().groupAccs(d->deviceId))
        m_area.refresh();
}

void DeviceModePanel::actChengeACCS()
{
    const DeviceStateRow* d = currentDevice();
    // 0 means no current person, which currentKey also returns for an empty grid.
    const int staffId = DeviceGrid::currentKey(m_dgDevStaff);
    if (!d || staffId == 0 || !m_area.handlers().changeDeviceAccs)
        return;
    if (m_area.handlers().changeDeviceAccs(d->deviceId, staffId))
        m_area.refresh();
}

void DeviceModePanel::actCopyAccs()
{
    const DeviceStateRow* d = currentDevice();
    if (!d || !m_area.handlers().copyDeviceAccs)
        return;
    if (m_area.handlers().copyDeviceAccs(d->deviceId))
        m_area.refresh();
}

void DeviceModePanel::openOwner()
{
    const int r = m_dgDevCards->currentRow();
    if (r < 0 || !m_dgDevCards->item(r, 0))
        return;
    // An item without that data yields 0 through toInt, and only a positive id is opened.
    const int staffId = m_dgDevCards->item(r, 0)->data(Qt::UserRole + 1).toInt();
    if (staffId > 0)
        m_area.context().requestOpenStaffAt(staffId);
}

void DeviceModePanel::findCard()
{
    if (m_dgDevCards->rowCount() == 0 || !m_area.handlers().findInGrid)
        return;
    // "Номер карты" looks for the owner's name in the "Сотрудник" column.
    m_area.handlers().findInGrid(m_dgDevCards, m_dgDevCards->columnCount() - 1);
}

void DeviceModePanel::findDevice()
{
    if (m_rows.isEmpty() || !m_area.handlers().findInGrid)
        return;
    // Runs on the whole controller grid, unlike findCard, which passes the last column.
    m_area.handlers().findInGrid(m_grid, -1);
}

void DeviceModePanel::sortBy(int column, bool descending)
{
    // Columns outside ColName..ColRights are ignored and leave the sort as it was.
    if (column < ColName || column > ColRights)
        return;
    m_sortColumn = column;
    m_sortDescending = descending;
    m_grid->horizontalHeader()->setSortIndicatorShown(true);
    m_grid->horizontalHeader()->setSortIndicator(column, descending ? Qt::DescendingOrder
                                                                    : Qt::AscendingOrder);
    // loadLower is not called: the current controller is found again by id, so the lower grids
    // still match it, and only the actions are refreshed.
    const int keep = currentDeviceId();
    sortRows();
    fillDevices();
    locateDevice(keep);
    updateActions();
}

void DeviceModePanel::sortRows()
{
    // At -1 the rows keep the order the state returned.
    if (m_sortColumn < 0)
        return;
    const int column = m_sortColumn;
    const bool desc = m_sortDescending;
    const auto text = [column](const DeviceStateRow& r) {
        switch (column) {
        case ColType:
            return r.deviceType;
        case ColZones:
            return r.timeZoneState();
        case ColAntiPass:
            return r.antiPassState();
        default:
            return r.name;
        }
    };
    // stable_sort keeps the state's order among equal keys. Counts compare as numbers, the rest as
    // upper-cased text through localeAwareCompare. Example, ascending by Загружено with counts 12,
    // 5, 5: 5 sorts before 12, and the two 5s compare equal and keep their old order, giving 5, 5,
    // 12.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [&](const DeviceStateRow& a, const DeviceStateRow& b) {
                         int c = 0;
                         if (column == ColCards)
                             c = a.cntCard < b.cntCard ? -1 : a.cntCard > b.cntCard ? 1 : 0;
                         else if (column == ColRights)
                             c = a.allowAccs < b.allowAccs ? -1 : a.allowAccs > b.allowAccs ? 1 : 0;
                         else
                             c = QString::localeAwareCompare(text(a).toUpper(), text(b).toUpper());
                         // Descending flips the test to c > 0. Equal keys give false either way,
                         // as the strict weak ordering std::stable_sort requires.
                         return desc ? c > 0 : c < 0;
                     });
}

void DeviceModePanel::showInfo()
{
    const DeviceStateRow* d = currentDevice();
    if (!d)
        return;
    // The fixed lines always show. The optional ones below are added only when they have content
    // or their flag is set.
    QStringList lines{
        QStringLiteral("Название: ") + d->name,
        QStringLiteral("Код: ") + d->code,
        QStringLiteral("Тип контроллера: ") + d->deviceType,
        QStringLiteral("Емкость: ") + QString::number(d->cardCap),
        QStringLiteral("Загружено: ") + QString::number(d->cntCard),
        QStringLiteral("Предоставлен доступ: ") + QString::number(d->allowAccs),
        QStringLiteral("Графики доступа: ") + d->timeZoneState(),
    };
    if (!d->antiPassState().isEmpty())
        lines << QStringLiteral("Бл. дв. проходов: ") + d->antiPassState();
    if (d->absent)
        lines << QStringLiteral("Контроллер не обнаружен");
    if (d->zonesStale())
        lines << QStringLiteral("Графики доступа изменены и не загружены");
    if (!d->about.trimmed().isEmpty())
        lines << QStringLiteral("Примечания: ") + d->about.trimmed();
    Msg::information(lines.join(QLatin1Char('\n')));
}

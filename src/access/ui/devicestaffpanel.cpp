/*
 * Shows the staff list of the access area in an upper grid, with the current person's passes and
 * rights in two tabs below it, and runs the commands on them. reload() drives the data path. It
 * reads the rows from the area's dm7 staff list under the expired-date and narrowing filter and
 * sorts them here if a sort column is set. It then fills the grid, puts the cursor back on the
 * same person, lets loadPerson() refill passes and rights, and publishes the result to the
 * StaffSelection. m_filling and QSignalBlocker keep grid signals quiet while code refills the
 * grids, so loadPerson() and passEdited() run only for user moves and edits. Most commands hand
 * off to the area's handlers and call m_area.refresh() when a handler reports a change.
 */
#include "access/ui/devicestaffpanel.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "access/ui/devicearea.h"
#include "access/ui/devicegrid.h"
#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/staffselection.h"
#include "app/ui/arearegistry.h"
#include "app/ui/slotguard.h"
#include "app/ui/zonedialogservice.h"
#include "common/messageservice.h"
#include "configuration/accesstemplates.h"
#include "controllers/dmf.h"
#include "controllers/pendingbans.h"
#include "controllers/ui/frmlog.h"
#include "controllers/ui/syncworkers.h"
#include "staff/passjobs.h"
#include "staff/stafferror.h"
#include "staff/tdm7.h"

namespace {

// Staff grid columns, in the order of the headers given to DeviceGrid::make; sortKey and the range
// check in sortBy depend on this order.
enum StaffColumn { ColTabNo, ColName, ColOcupate, ColDepart, ColChem };
// Passes grid columns; only ColDate0 and ColDate1 get the date delegate, and they are the only
// columns passEdited saves.
enum PassColumn { ColNumber, ColSeries, ColDate0, ColDate1, ColRem };

// One format serves display, the calendar editor and the parsing of the typed date in
// toggleExpired, so changing it changes what users must type.
const QString DateFormat = QStringLiteral("dd.MM.yyyy");

// Tooltip of the expired-pass action: true gives the cancel wording, shown while the filtered view
// is on.
QString expiredHint(bool down)
{
    return down ? QStringLiteral("Отмена просмотра сотрудников\n\rс просроченными пропусками")
                : QStringLiteral("Просмотр сотрудников\n\rс просроченными пропусками");
}

// Gives the text a staff row is sorted by; ColName and any unknown column fall back to the name.
// Keys compare as strings, so tab numbers "10" and "9" order as text, "10" first.
QString sortKey(const StaffListRow& r, int column)
{
    switch (column) {
    case ColTabNo:
        return r.tabNo;
    case ColOcupate:
        return r.ocupate;
    case ColDepart:
        return r.depart;
    case ColChem:
        return r.chem;
    default:
        return r.staffName;
    }
}

// Dates shown as dd.MM.yyyy and edited with a calendar.
class DateDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A QDate is formatted with DateFormat whatever the locale; other values keep the default
    // text.
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        if (value.userType() == QMetaType::QDate)
            return value.toDate().toString(DateFormat);
        return QStyledItemDelegate::displayText(value, locale);
    }
    // Only a QDateEdit editor gets the format and calendar popup; any other editor is returned
    // untouched.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* edit = qobject_cast<QDateEdit*>(w)) {
            edit->setDisplayFormat(DateFormat);
            edit->setCalendarPopup(true);
        }
        return w;
    }
    // Without this branch an invalid date would open the editor at QDateEdit's minimum date.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* edit = qobject_cast<QDateEdit*>(editor);
        const QDate d = index.data(Qt::EditRole).toDate();
        if (edit && !d.isValid()) {
            edit->setDate(QDate::currentDate()); // an empty date is edited from today
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
};

} // namespace

// The panel starts without a parent and keeps the area by reference, so the area must outlive it;
// the StaffSelection is a child of the panel.
DeviceStaffPanel::DeviceStaffPanel(IDeviceArea& area)
    : QWidget(nullptr), m_area(area), m_selection(new StaffSelection(this))
{
    setObjectName(QStringLiteral("tsStaff"));
    buildUi();
}

// Creates all actions first, then the layout that places them, and connects signals last, once
// every widget they name exists.
void DeviceStaffPanel::buildUi()
{
    using DeviceGrid::action;
    m_actReload = action("actReload", QStringLiteral("Перезагрузить"),
                         QStringLiteral("Передать права доступа выбранного сотрудника"), this);
    // The area's own "Найти", sorting and selections run these while the staff are shown.
    m_actFind = action("actFindStaff", QStringLiteral("Поиск"),
                       QStringLiteral("Поиск в списке сотрудников (Ctrl+F)"), this);
    m_actFind->setShortcut(QKeySequence::Find);
    m_actSortAZ = action("actSortStaffAZ", QStringLiteral("А..Я"),
                         QStringLiteral("Сортировать по возрастанию по выбранной колонке"), this);
    m_actSortZA = action("actSortStaffZA", QStringLiteral("Я..А"),
                         QStringLiteral("Сортировать по убыванию по выбранной колонке"), this);
    m_actFilt = action("actFiltStaff", QStringLiteral("Настроить выборку"),
                       QStringLiteral("Настроить выборку"), this);
    m_actFiltDepart = action("actFiltDepartStaff", QStringLiteral("Фильтр по подразделениям"),
                             QStringLiteral("Фильтр по подразделениям"), this);
    // A menu item and a key reach it also when the tool bar has no room for its button.
    m_actExpired = action("actExpired", QStringLiteral("Просроченные"), expiredHint(false), this);
    m_actExpired->setCheckable(true);
    m_actExpired->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_actCreateTemplate =
        action("actCreateTemplate", QStringLiteral("Создать шаблон доступа"), {}, this);
    m_actApplyTemplate = action("actApplyTemplate", QStringLiteral("Применить шаблон"), {}, this);
    m_actIssue = action("actIssuePass", QStringLiteral("Выдать"),
                        QStringLiteral("Выдать пропуск сотруднику"), this);
    m_actWithdraw = action("actWithdrawPass", QStringLiteral("Изьять"),
                           QStringLiteral("Изьять карту у сотрудника"), this);
    m_actDeletePass = action("actDeletePass", QStringLiteral("Удалить"),
                             QStringLiteral("Удалить карту из базы данных"), this);
    m_actAllowStaffAccs = action("actAllowStaffAccs", QStringLiteral("Предоставить"),
                                 QStringLiteral("Предоставить доступ в помещения"), this);
    m_actChangeStaffAccs = action("actChangeStaffAccs", QStringLiteral("Изменить"),
                                  QStringLiteral("Изменить категорию доступа"), this);
    m_actCopyStaffAccs =
        action("actCopyStaffAccs", QStringLiteral("Копировать"),
               QStringLiteral("Копировать права доступа другим сотрудникам"), this);
    m_actGraphics = action("actGraphics", QStringLiteral("График доступа"), {}, this);
    m_actAllowEnter =
        action("actAllowEnter", QStringLiteral("Отменить бл. дв входа"),
               QStringLiteral("Разовая отмена блокировки двойного прохода на вход"), this);
    m_actAllowExit =
        action("actAllowExit", QStringLiteral("Отменить бл. дв. выхода"),
               QStringLiteral("Разовая отмена блокировки двойного прохода на выход"), this);
    // These shortcuts fire only while focus is inside this panel, so the same keys in other panels
    // do not clash.
    for (QAction* a : {m_actFind, m_actReload, m_actExpired})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Attaching the actions to the panel keeps Ctrl+F and Ctrl+E working even when their tool
    // buttons are off screen.
    addActions({m_actFind, m_actExpired});

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbStaff"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(m_actReload);
    // The reload-all action belongs to the area and is shared with it, not created here.
    bar->addAction(m_area.reloadAllAction());
    bar->addSeparator();
    bar->addAction(m_actFind);
    bar->addAction(m_actSortAZ);
    bar->addAction(m_actSortZA);
    bar->addAction(m_actFilt);
    bar->addAction(m_actFiltDepart);
    // An action, not a widget, on the bar: its overflow menu lists it when the bar is short.
    bar->addAction(m_actExpired);
    // The button the tool bar made for the checkable action gets an object name so it can be found
    // by name.
    m_btExpired = qobject_cast<QToolButton*>(bar->widgetForAction(m_actExpired));
    m_btExpired->setObjectName(QStringLiteral("btExpired"));
    bar->addSeparator();
    bar->addAction(m_actCreateTemplate);
    bar->addAction(m_actApplyTemplate);
    root->addWidget(bar);
    // Mirrors the review-expired setting. reload sets it with signals blocked, and only a user
    // click writes the setting back.
    m_cbExpired = new QCheckBox(
        QStringLiteral("Анализ просроченных пропусков при  запуске приложения"), this);
    m_cbExpired->setObjectName(QStringLiteral("cbExpired"));
    root->addWidget(m_cbExpired);
    // Hidden until setNarrowing sets a non-empty condition.
    m_lbFilter = new QLabel(this);
    m_lbFilter->setObjectName(QStringLiteral("lbFilter"));
    m_lbFilter->setStyleSheet(QStringLiteral("color: red"));
    m_lbFilter->hide();
    root->addWidget(m_lbFilter);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("spStaff"));
    m_dgStaff = DeviceGrid::make("dgStaff",
                                 {QStringLiteral("Таб №"), QStringLiteral("Сотрудник"),
                                  QStringLiteral("Должность"), QStringLiteral("Подразделение"),
                                  QStringLiteral("Схема")},
                                 m_splitter);
    // Header clicks go to headerClicked; m_rows is sorted in reload, not by the table widget's own
    // sorting.
    m_dgStaff->horizontalHeader()->setSectionsClickable(true);
    m_splitter->addWidget(m_dgStaff);

    m_lower = new QTabWidget(m_splitter);
    m_lower->setObjectName(QStringLiteral("PageControl1"));
    auto* passes = new QWidget(m_lower);
    passes->setObjectName(QStringLiteral("tsPasses"));
    auto* pl = new QVBoxLayout(passes);
    auto* pb = new QHBoxLayout;
    pb->addWidget(DeviceGrid::button(m_actIssue, "btIssue", passes));
    pb->addWidget(DeviceGrid::button(m_actWithdraw, "btWithdraw", passes));
    pb->addWidget(DeviceGrid::button(m_actDeletePass, "btDeletePass", passes));
    pb->addStretch(1);
    pl->addLayout(pb);
    m_dgPasses = DeviceGrid::make("dgPasses",
                                  {QStringLiteral("Пропуск №"), QStringLiteral("Серия"),
                                   QStringLiteral("Выдан"), QStringLiteral("Действителен"),
                                   QStringLiteral("Примечание")},
                                  passes);
    // Editing starts only on double click or the edit key, and passEdited saves only the two date
    // columns.
    m_dgPasses->setEditTriggers(QAbstractItemView::DoubleClicked |
                                QAbstractItemView::EditKeyPressed);
    // One delegate per date column, each owned by the passes grid.
    m_dgPasses->setItemDelegateForColumn(ColDate0, new DateDelegate(m_dgPasses));
    m_dgPasses->setItemDelegateForColumn(ColDate1, new DateDelegate(m_dgPasses));
    pl->addWidget(m_dgPasses);
    m_lower->addTab(passes, QStringLiteral("Пропуска"));

    auto* access = new QWidget(m_lower);
    access->setObjectName(QStringLiteral("tsStaffAccess"));
    auto* al = new QVBoxLayout(access);
    auto* ab = new QHBoxLayout;
    ab->addWidget(DeviceGrid::button(m_actAllowStaffAccs, "btAllowStaffAccs", access));
    ab->addWidget(DeviceGrid::button(m_actChangeStaffAccs, "btChangeStaffAccs", access));
    ab->addWidget(DeviceGrid::button(m_actCopyStaffAccs, "btCopyStaffAccs", access));
    ab->addWidget(DeviceGrid::button(m_actGraphics, "btGraphics", access));
    ab->addWidget(DeviceGrid::button(m_actAllowEnter, "btAllowEnter", access));
    ab->addWidget(DeviceGrid::button(m_actAllowExit, "btAllowExit", access));
    ab->addStretch(1);
    al->addLayout(ab);
    m_dgRights = DeviceGrid::make("dgRights",
                                  {QStringLiteral("Объект"), QStringLiteral("Категория доступа"),
                                   QStringLiteral("Гр. доступа")},
                                  access);
    al->addWidget(m_dgRights);
    m_lower->addTab(access, QStringLiteral("Доступ"));
    m_splitter->addWidget(m_lower);
    root->addWidget(m_splitter, 1);

    // Wraps a member-function pointer so each trigger calls that method inside RunGuarded; the
    // inner by-reference lambda runs at once, while the pointer is captured by value.
    auto guarded = [this](QAction* a, auto fn) {
        connect(a, &QAction::triggered, this, [this, fn] { RunGuarded([&] { (this->*fn)(); }); });
    };
    guarded(m_actReload, &DeviceStaffPanel::actReload);
    guarded(m_actFind, &DeviceStaffPanel::actFind);
    guarded(m_actCreateTemplate, &DeviceStaffPanel::actCreateTemplate);
    guarded(m_actApplyTemplate, &DeviceStaffPanel::actApplyTemplate);
    guarded(m_actIssue, &DeviceStaffPanel::issuePass);
    guarded(m_actWithdraw, &DeviceStaffPanel::withdrawPass);
    guarded(m_actDeletePass, &DeviceStaffPanel::deletePass);
    guarded(m_actAllowStaffAccs, &DeviceStaffPanel::actAllowStaffAccs);
    guarded(m_actChangeStaffAccs, &DeviceStaffPanel::actChangeStaffAccs);
    guarded(m_actCopyStaffAccs, &DeviceStaffPanel::actCopyStaffAccs);
    guarded(m_actGraphics, &DeviceStaffPanel::actGraphics);
    // allowPass takes a direction, so its two actions are connected with their own lambdas.
    connect(m_actAllowEnter, &QAction::triggered, this,
            [this] { RunGuarded([&] { allowPass(true); }); });
    connect(m_actAllowExit, &QAction::triggered, this,
            [this] { RunGuarded([&] { allowPass(false); }); });
    // currentColumn() is -1 with no current cell; qMax turns that into column 0, the tab number.
    connect(m_actSortAZ, &QAction::triggered, this,
            [this] { RunGuarded([&] { sortBy(qMax(0, m_dgStaff->currentColumn()), false); }); });
    connect(m_actSortZA, &QAction::triggered, this,
            [this] { RunGuarded([&] { sortBy(qMax(0, m_dgStaff->currentColumn()), true); }); });
    connect(m_dgStaff->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { RunGuarded([&] { headerClicked(c); }); });
    // Skips refills done by code (m_filling) and moves between columns of the same row, so passes
    // and rights are re-read only when the person changes.
    connect(m_dgStaff, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previousRow, int) {
                if (!m_filling && row != previousRow)
                    RunGuarded([&] { loadPerson(); });
            });
    // The button pressed in code moves the action too; the action does the work.
    connect(m_btExpired, &QToolButton::toggled, m_actExpired, &QAction::setChecked);
    // Uses toggled, so a check from code or from the button also runs toggleExpired; toggleExpired
    // clears a cancelled check with this action's signals blocked.
    connect(m_actExpired, &QAction::toggled, this,
            [this](bool on) { RunGuarded([&] { toggleExpired(on); }); });
    connect(m_actFilt, &QAction::triggered, this,
            [this] { RunGuarded([&] { runSelection(int(ActionSlot::StaffSelectionBuild)); }); });
    connect(m_actFiltDepart, &QAction::triggered, this, [this] {
        RunGuarded([&] { runSelection(int(ActionSlot::StaffSelectionByDepartment)); });
    });
    // The selection actions started by runSelection send their condition back through this signal,
    // which ends in setNarrowing and a reload.
    connect(m_selection, &StaffSelection::narrowingRequested, this,
            [this](const StaffSelection::Narrowing& n) {
                RunGuarded([&] { setNarrowing(n.condition, n.params, n.note); });
            });
    // Uses clicked rather than toggled, so only a user click writes the setting.
    connect(m_cbExpired, &QCheckBox::clicked, this,
            [this](bool on) { RunGuarded([&] { expiredOptionClicked(on); }); });
    // fillPasses blocks this grid's signals, so the handler sees user edits only.
    connect(m_dgPasses, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { RunGuarded([&] { passEdited(item); }); });
    // The allow-enter and allow-exit actions depend on the current right, so moving in the rights
    // grid re-checks what is enabled.
    connect(m_dgRights, &QTableWidget::currentCellChanged, this, [this] { updateActions(); });
    DeviceGrid::enterTriggers(m_dgRights, m_actChangeStaffAccs);
}

// Reads the key stored with the current row, which fillStaff sets to staffId; callers treat values
// of zero or below as no person.
int DeviceStaffPanel::currentStaffId() const
{
    return DeviceGrid::currentKey(m_dgStaff);
}

// Zero is the callers' test for no current pass.
int DeviceStaffPanel::currentCardId() const
{
    return DeviceGrid::currentKey(m_dgPasses);
}

// Finds the right whose deviceId matches the current row's key, or nullptr. The pointer goes into
// m_rights and stops being valid when fillRights replaces the list.
const PersonRightRow* DeviceStaffPanel::currentRight() const
{
    const int device = DeviceGrid::currentKey(m_dgRights);
    for (const PersonRightRow& r : m_rights)
        if (r.deviceId == device)
            return &r;
    return nullptr;
}

void DeviceStaffPanel::reload()
{
    {
        // The blocker keeps this programmatic set from firing signals.
        const QSignalBlocker block(m_cbExpired);
        m_cbExpired->setChecked(m_area.context().settings().reviewExpiredPasses());
    }
    // Read before fillStaff clears the grid, which loses the current row.
    const int keep = currentStaffId();
    StaffListFilter filter;
    filter.expiredBy = m_expiredBy;
    filter.condition = m_condition;
    filter.conditionParams = m_conditionParams;
    m_rows = m_area.dm7().staffList().rows(filter);
    m_invalid = m_area.dm7().invalidStaff();
    // m_sortColumn -1 keeps the query's order. stable_sort leaves rows with equal keys in query
    // order. Descending with keys "b" and "a" gives compare > 0, so "b" comes first.
    if (m_sortColumn >= 0) {
        const int column = m_sortColumn;
        const bool desc = m_sortDescending;
        std::stable_sort(m_rows.begin(), m_rows.end(),
                         [column, desc](const StaffListRow& a, const StaffListRow& b) {
                             const int c = QString::compare(sortKey(a, column), sortKey(b, column),
                                                            Qt::CaseInsensitive);
                             return desc ? c > 0 : c < 0;
                         });
    }
    fillStaff();
    locateStaff(keep);
    // Runs after locateStaff so the selection gets the person the cursor now rests on.
    publish();
}

void DeviceStaffPanel::fillStaff()
{
    // While set, the row-change signal from setRowCount and setRow is ignored; locateStaff then
    // loads the person once.
    m_filling = true;
    // Clearing to zero rows first drops every old item before the new count is set.
    m_dgStaff->setRowCount(0);
    m_dgStaff->setRowCount(int(m_rows.size()));
    const QBrush back = palette().toolTipBase();
    for (int i = 0; i < m_rows.size(); ++i) {
        const StaffListRow& r = m_rows[i];
        DeviceGrid::setRow(m_dgStaff, i, {r.tabNo, r.staffName, r.ocupate, r.depart, r.chem},
                           r.staffId, {ColTabNo});
        // Staff ids returned by invalidStaff() are painted with the palette's tooltip-base brush
        // and a red brush.
        if (m_invalid.contains(r.staffId))
            DeviceGrid::paintRow(m_dgStaff, i, back, QBrush(Qt::red));
    }
    m_filling = false;
}

// The cursor move is made silent, and loadPerson runs once afterwards, even if the row stayed the
// same.
void DeviceStaffPanel::locateStaff(int staffId)
{
    m_filling = true;
    DeviceGrid::locate(m_dgStaff, staffId);
    m_filling = false;
    // The same person read again keeps his current pass and right.
    loadPerson();
}

// Loads passes and rights for whoever is current. If that is the person already shown, the pass
// and right cursors stay put; for a new person 0 is passed, so no earlier row is sought. Example:
// m_personShown 12 and a reload back on 12 keeps the current pass.
void DeviceStaffPanel::loadPerson()
{
    const int staffId = currentStaffId();
    const bool same = staffId == m_personShown;
    m_personShown = staffId;
    fillPasses(same ? currentCardId() : 0);
    fillRights(same ? DeviceGrid::currentKey(m_dgRights) : 0);
    // When the area is not showing devices, its head shows the person's name, or an empty string
    // if no row matches.
    if (!m_area.showsDevices()) {
        QString name;
        for (const StaffListRow& r : std::as_const(m_rows))
            if (r.staffId == staffId)
                name = r.staffName;
        m_area.setHead(name);
    }
    updateActions();
}

void DeviceStaffPanel::fillPasses(int keepCardId)
{
    const int staffId = currentStaffId();
    // With no person (id 0 or below) the list is empty and no query runs.
    m_passes = staffId > 0 ? m_area.dm7().passes().passesOf(staffId) : QList<PassRow>{};
    // Without the blocker each item created here would reach passEdited through itemChanged.
    const QSignalBlocker block(m_dgPasses);
    m_dgPasses->setRowCount(0);
    m_dgPasses->setRowCount(int(m_passes.size()));
    for (int i = 0; i < m_passes.size(); ++i) {
        const PassRow& p = m_passes[i];
        DeviceGrid::setRow(
            m_dgPasses, i,
            {QString::number(p.number), QString::number(p.series), QString(), QString(), p.rem},
            p.cardId, {ColNumber, ColSeries});
        // The date cells hold a QDate in EditRole, so DateDelegate formats them and edits them
        // with a QDateEdit; setItem replaces the empty text items setRow put there.
        for (int c : {ColDate0, ColDate1}) {
            auto* item = new QTableWidgetItem;
            const QDate d = c == ColDate0 ? p.date0 : p.date1;
            item->setData(Qt::EditRole, d);
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
            m_dgPasses->setItem(i, c, item);
        }
    }
    // A pass some controller still has to ban is drawn in red, the controllers in its hint.
    if (!m_passes.isEmpty()) {
        // Built only when there are passes; one PendingBans serves every row.
        const PendingBans bans(m_area.database());
        for (int i = 0; i < m_passes.size(); ++i) {
            const QStringList waiting = bans.waitingFor(m_passes[i].number, m_passes[i].series);
            if (waiting.isEmpty())
                continue;
            DeviceGrid::paintRow(m_dgPasses, i, QBrush(), QBrush(Qt::red));
            // The list of controllers goes only into the number cell's tooltip.
            m_dgPasses->item(i, ColNumber)
                ->setToolTip(QStringLiteral("Ожидает запрета в контроллерах: ") +
                             waiting.join(QStringLiteral(", ")));
        }
    }
    DeviceGrid::locate(m_dgPasses, keepCardId);
}

void DeviceStaffPanel::fillRights(int keepDeviceId)
{
    const int staffId = currentStaffId();
    m_rights = staffId > 0 ? m_area.state().rightsOf(staffId) : QList<PersonRightRow>{};
    m_dgRights->setRowCount(0);
    m_dgRights->setRowCount(int(m_rights.size()));
    for (int i = 0; i < m_rights.size(); ++i) {
        const PersonRightRow& r = m_rights[i];
        DeviceGrid::setRow(m_dgRights, i, {r.deviceName, r.accsName, r.zoneName}, r.deviceId);
    }
    // The controller's name is read whole: its column is never narrower than the longest.
    const int before = m_dgRights->columnWidth(0);
    m_dgRights->resizeColumnToContents(0);
    if (m_dgRights->columnWidth(0) < before)
        m_dgRights->setColumnWidth(0, before);
    DeviceGrid::locate(m_dgRights, keepDeviceId);
}

// Saves an edited date. The other date comes from m_passes, the stored values, not from the grid,
// and the row is checked against m_passes in case it is stale.
void DeviceStaffPanel::passEdited(QTableWidgetItem* item)
{
    if (!item || (item->column() != ColDate0 && item->column() != ColDate1))
        return;
    const int row = item->row();
    if (row < 0 || row >= m_passes.size())
        return;
    const PassRow& p = m_passes[row];
    QDate date0 = p.date0, date1 = p.date1;
    const QDate chosen = item->data(Qt::EditRole).toDate();
    if (item->column() == ColDate0)
        date0 = chosen;
    else
        date1 = chosen;
    // A StaffError shows its own text and any other std::exception a general save error. Either
    // way the grid is refilled below.
    try {
        m_area.dm7().passes().setDates(p.cardId, date0, date1);
    } catch (const StaffError& e) {
        Msg::error(e.text());
    } catch (const std::exception&) {
        Msg::error(QStringLiteral("Ошибка сохранения"));
    }
    // The grid shows what is stored, the refused edit undone.
    fillPasses(p.cardId);
}

// Recomputes which actions are enabled from the area's idle state, the link, the handlers present
// and the current rows; called after loadPerson, selection runs and moves in the rights grid.
void DeviceStaffPanel::updateActions()
{
    const DeviceAreaHandlers& h = m_area.handlers();
    const bool idle = !m_area.working();
    const int staffId = currentStaffId();
    // Person commands need a current staff id and an idle area.
    const bool person = staffId > 0 && idle;
    const bool any = !m_rows.isEmpty() && idle;
    const bool link = m_area.driverConnected();
    m_actReload->setEnabled(person && link);
    m_actFind->setEnabled(any && bool(h.findStaff));
    m_actSortAZ->setEnabled(any);
    m_actSortZA->setEnabled(any);
    m_actExpired->setEnabled(idle);
    // A selection action is enabled only if the registry offers one for its slot.
    const auto offered = [](ActionSlot slot) { return AreaRegistry::staffAction(slot) != nullptr; };
    m_actFilt->setEnabled(idle && offered(ActionSlot::StaffSelectionBuild));
    m_actFiltDepart->setEnabled(idle && offered(ActionSlot::StaffSelectionByDepartment));
    m_actCreateTemplate->setEnabled(person && !m_rights.isEmpty());
    m_actApplyTemplate->setEnabled(any);
    m_actIssue->setEnabled(person && bool(h.issuePass));
    const bool pass = person && currentCardId() != 0;
    m_actWithdraw->setEnabled(pass);
    m_actDeletePass->setEnabled(pass);
    const bool rights = person && !m_rights.isEmpty();
    m_actAllowStaffAccs->setEnabled(person && bool(h.grantRooms));
    m_actChangeStaffAccs->setEnabled(rights && bool(h.changeStaffAccs));
    // Copying needs rights to copy and at least one other person in the list.
    m_actCopyStaffAccs->setEnabled(rights && m_rows.size() > 1 && bool(h.copyStaffAccs));
    m_actGraphics->setEnabled(rights && bool(h.setRightZone));
    const PersonRightRow* r = currentRight();
    // The once-off passage commands need a current right whose devType is neither 0 nor 1, an
    // allowPass handler and, below, a driver link.
    const bool passage = rights && r && r->devType != 0 && r->devType != 1 && bool(h.allowPass);
    m_actAllowEnter->setEnabled(passage && link);
    m_actAllowExit->setEnabled(passage && link);
}

// Nothing runs without a person or if requireDriver() returns false; staffId is captured by value
// for the log window job.
void DeviceStaffPanel::actReload()
{
    const int staffId = currentStaffId();
    if (staffId <= 0 || !m_area.requireDriver())
        return;
    m_area.runLogWindow([staffId](TfrmLog& window, TDMF& dmf) {
        SyncWorkers::PreparePersonTransfer(window, dmf, staffId);
    });
}

// The find handler returns an optional staff id; locateStaff moves the cursor and loads that
// person.
void DeviceStaffPanel::actFind()
{
    if (!m_area.handlers().findStaff || m_rows.isEmpty())
        return;
    if (const std::optional<int> found = m_area.handlers().findStaff(m_dgStaff))
        locateStaff(*found);
}

// Example: sorted ascending by column 1, clicking 1 gives descending; clicking it again gives
// ascending; clicking another column always starts ascending.
void DeviceStaffPanel::headerClicked(int column)
{
    // A second click on the same title reverses the order.
    sortBy(column, column == m_sortColumn && !m_sortDescending);
}

// Column -1 or any index beyond ColChem is ignored. The header only shows the indicator; reload
// reorders m_rows.
void DeviceStaffPanel::sortBy(int column, bool descending)
{
    if (column < ColTabNo || column > ColChem)
        return;
    m_sortColumn = column;
    m_sortDescending = descending;
    m_dgStaff->horizontalHeader()->setSortIndicatorShown(true);
    m_dgStaff->horizontalHeader()->setSortIndicator(column, descending ? Qt::DescendingOrder
                                                                       : Qt::AscendingOrder);
    reload();
}

// Turning on needs a date, from the area's handler or typed in with tomorrow as the default. A
// cancelled or unparsable date unchecks the action and does not reload.
void DeviceStaffPanel::toggleExpired(bool on)
{
    if (on) {
        std::optional<QDate> date;
        if (m_area.handlers().expiredDate) {
            date = m_area.handlers().expiredDate();
        } else {
            QString text = QDate::currentDate().addDays(1).toString(DateFormat);
            if (Msg::service().inputText(
                    QStringLiteral("Просроченные пропуска"),
                    QStringLiteral("Выберите дату окончания действия пропуска"), text)) {
                date = QDate::fromString(text.trimmed(), DateFormat);
                if (!date->isValid()) {
                    Msg::warning(QStringLiteral("Проверьте правильность введенной даты."));
                    date.reset();
                }
            }
        }
        if (!date) {
            // The blocker stops the uncheck from re-entering toggleExpired(false) and reloading.
            const QSignalBlocker block(m_actExpired);
            m_actExpired->setChecked(false); // the button follows the action
            return;
        }
        m_expiredBy = date;
    } else {
        // Turning off clears the date; a sorted list goes back to ascending on the same column.
        m_expiredBy.reset();
        // Back to the plain list, sorted ascending again by the column it was sorted by.
        if (m_sortColumn >= 0)
            m_sortDescending = false;
    }
    m_actExpired->setToolTip(expiredHint(on));
    reload();
}

// The int is cast back to ActionSlot. publish runs first so the selection action sees the current
// list; it may request a narrowing, which reloads, and updateActions follows.
void DeviceStaffPanel::runSelection(int slot)
{
    const StaffAction* a = AreaRegistry::staffAction(ActionSlot(slot));
    if (!a)
        return;
    publish();
    a->run(m_area.context(), m_area.frameHost(), *m_selection, this);
    updateActions();
}

// An empty condition hides the label and removes the narrowing on the next reload; the note only
// adds to the label text.
void DeviceStaffPanel::setNarrowing(const QString& condition, const QVariantList& params,
                                    const QString& note)
{
    m_condition = condition;
    m_conditionParams = params;
    m_lbFilter->setText(note.isEmpty() ? QStringLiteral("Применен фильтр")
                                       : QStringLiteral("Применен фильтр ") + note);
    m_lbFilter->setVisible(!condition.isEmpty());
    reload();
}

// Sends the listed ids, the sort, the current person as the only selected one and his department
// to the selection. With no person the selection is empty; if the person is not listed, the
// department is empty.
void DeviceStaffPanel::publish()
{
    QList<int> listed;
    listed.reserve(m_rows.size());
    QString depart;
    const int current = currentStaffId();
    for (const StaffListRow& r : std::as_const(m_rows)) {
        listed << r.staffId;
        if (r.staffId == current)
            depart = r.depart;
    }
    m_selection->setListed(listed, m_sortColumn, m_sortDescending);
    m_selection->setSelected(current > 0 ? QList<int>{current} : QList<int>{});
    m_selection->setCurrent(current, depart);
    // Sent with an empty note; the last value is true only while a condition is set.
    m_selection->setNarrowing({m_condition, m_conditionParams, QString(), !m_condition.isEmpty()});
}

void DeviceStaffPanel::expiredOptionClicked(bool on)
{
    // Stores the option; reload reads it back into the checkbox.
    m_area.context().settings().set(AcsMain::ReviewExpired, on);
}

// Does nothing without a person or an active dialog service.
void DeviceStaffPanel::actCreateTemplate()
{
    const int staffId = currentStaffId();
    IZoneDialogService* dialogs = IZoneDialogService::current();
    if (staffId > 0 && dialogs)
        dialogs->createAccessTemplate(m_area.database(), staffId, this);
}

// Offers the whole shown list to the template dialog. Only when it reports success are the passes
// checked against the new rights and the area refreshed.
void DeviceStaffPanel::actApplyTemplate()
{
    IZoneDialogService* dialogs = IZoneDialogService::current();
    if (!dialogs)
        return;
    QList<IZoneDialogService::StaffRow> staff;
    for (const StaffListRow& r : std::as_const(m_rows))
        staff << IZoneDialogService::StaffRow{r.staffId, r.staffName, r.ocupate, r.depart, r.chem};
    if (!dialogs->applyAccessTemplate(m_area.database(), staff, this))
        return;
    // The rights changed without a load: the pass check tells which passes now differ.
    m_area.context().dmf().CheckPasses(nullptr);
    m_area.refresh();
}

// The area is refreshed only when the handler returns true.
void DeviceStaffPanel::issuePass()
{
    const int staffId = currentStaffId();
    if (staffId <= 0 || !m_area.handlers().issuePass)
        return;
    if (m_area.handlers().issuePass(staffId))
        m_area.refresh();
}

// With no link, requireLinkForWithdrawal throws a StaffError, which is shown as a warning and
// starts no job. The job builds its own PassJobs from the dmf it is handed.
void DeviceStaffPanel::withdrawPass()
{
    const int cardId = currentCardId();
    if (cardId == 0)
        return;
    try {
        PassJobs::requireLinkForWithdrawal();
    } catch (const StaffError& e) {
        Msg::warning(e.text());
        return;
    }
    m_area.runLogJob(PassJobs::withdrawIntro(), [cardId](TDMF& dmf, ISyncLog& log) {
        PassJobs(dmf.database(), dmf).withdraw(cardId, &log);
    });
}

// Two paths. A pass that needs no controllers is removed from the database after a confirmation
// whose default is No. Otherwise a link is required and removal runs as a logged job.
void DeviceStaffPanel::deletePass()
{
    const int cardId = currentCardId();
    if (cardId == 0)
        return;
    PassJobs jobs(m_area.database(), m_area.context().dmf());
    if (!jobs.deletionNeedsControllers(cardId)) {
        if (!Msg::questionDefaultNo(QStringLiteral("Подтвердите удаление пропуска из базы данных")))
            return;
        m_area.dm7().passes().removeUnloaded(cardId);
        m_area.refresh();
        return;
    }
    try {
        PassJobs::requireLinkForDeletion();
    } catch (const StaffError& e) {
        Msg::warning(e.text());
        return;
    }
    m_area.runLogJob(PassJobs::deleteIntro(), [cardId](TDMF& dmf, ISyncLog& log) {
        PassJobs(dmf.database(), dmf).remove(cardId, &log);
    });
}

// An id of zero or below, such as a person not yet saved, gets a message instead of the dialog.
void DeviceStaffPanel::actAllowStaffAccs()
{
    const int staffId = currentStaffId();
    if (staffId <= 0) {
        Msg::information(QStringLiteral("Сначала сохраните информацию о сотруднике"));
        return;
    }
    if (m_area.handlers().grantRooms && m_area.handlers().grantRooms(staffId))
        m_area.refresh();
}

// Changes the category for the current right's device; refreshes only if the handler reports a
// change.
void DeviceStaffPanel::actChangeStaffAccs()
{
    const PersonRightRow* r = currentRight();
    const int staffId = currentStaffId();
    if (!r || staffId <= 0 || !m_area.handlers().changeStaffAccs)
        return;
    if (m_area.handlers().changeStaffAccs(staffId, r->deviceId))
        m_area.refresh();
}

// Copies the current person's rights to others; refreshes only when the handler returns true.
void DeviceStaffPanel::actCopyStaffAccs()
{
    const int staffId = currentStaffId();
    if (staffId <= 0 || m_rights.isEmpty() || !m_area.handlers().copyStaffAccs)
        return;
    if (m_area.handlers().copyStaffAccs(staffId))
        m_area.refresh();
}

// With no current right it says so and switches to tab 1, the access tab, which was added second.
void DeviceStaffPanel::actGraphics()
{
    const PersonRightRow* r = currentRight();
    if (!r) {
        Msg::information(QStringLiteral("Заполните список помещений, куда разрешен доступ"));
        m_lower->setCurrentIndex(1);
        return;
    }
    if (!m_area.handlers().setRightZone)
        return;
    const int staffId = currentStaffId();
    const int deviceId = r->deviceId;
    const int zone = r->zoneNo;
    IZoneDialogService* dialogs = IZoneDialogService::current();
    if (!dialogs)
        return;
    // Saves only when a zone is chosen, it differs from the current one and the handler accepts
    // it.
    const std::optional<int> choice = dialogs->chooseZone(m_area.database(), deviceId, zone, this);
    if (choice && *choice != zone && m_area.handlers().setRightZone(staffId, deviceId, *choice))
        m_area.refresh();
}

// After the handler only the passes grid is refilled, keeping the current pass; rights and the
// staff list are not re-read.
void DeviceStaffPanel::allowPass(bool entry)
{
    const PersonRightRow* r = currentRight();
    const int staffId = currentStaffId();
    if (!r || staffId <= 0 || !m_area.handlers().allowPass || !m_area.requireDriver())
        return;
    const int keepCard = currentCardId();
    m_area.handlers().allowPass(staffId, r->deviceId, entry);
    fillPasses(keepCard);
}

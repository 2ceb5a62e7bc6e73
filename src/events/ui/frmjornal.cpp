/*
 * Shows the stored events of a period in a grid, with selections, sort order, export and reading
 * new events from the controllers. The period comes from the refresh button's menu (kinds 1 to 4)
 * or the two date edits. ChooseKind and Refresh turn it into a JournalPeriod and open the
 * JournalDataSet on it. The data set's reopened signal runs reload, which loads rows into a
 * QSqlQueryModel seen through the JournalView proxy. The filter dialogs change the data set and
 * then call updateFilterLine. Events stored while another area is in front set m_stale, and
 * refreshRows then runs on activation. updateButtons recomputes what is enabled after each of
 * these changes.
 */
#include "events/ui/frmjornal.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QDateEdit>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/appcontext.h"
#include "app/dmscd77.h"
#include "app/recordcount.h"
#include "app/startupstate.h"
#include "app/ui/arearegistry.h"
#include "app/ui/slotguard.h"
#include "app/ui/staffdialogservice.h"
#include "common/gridlayout.h"
#include "common/gridsort.h"
#include "common/messageservice.h"
#include "common/ui/framehost.h"
#include "common/ui/gridautofit.h"
#include "common/ui/gridhelpers.h"
#include "controllers/dmf.h"
#include "controllers/drivergateway.h"
#include "controllers/synclog.h"
#include "controllers/ui/frmlog.h"
#include "controllers/ui/syncworkers.h"
#include "events/eventjournal.h"
#include "events/eventschema.h"
#include "events/filtertext.h"
#include "events/journaldataset.h"
#include "events/personstatistics.h"
#include "events/ui/eventreports.h"
#include "events/ui/frmfilt.h"
#include "events/ui/frmfiltdepart.h"
#include "events/ui/frmjorfilt.h"
#include "events/ui/frmstafffilt.h"
#include "events/ui/frmstat1.h"
#include "events/ui/frmstat2.h"
#include "events/ui/staffselections.h"
#include "staff/audittrail.h"

namespace {

// One name serves as the frame's object name, as the registered frameName, and as the key open()
// passes to ShowFrame.
const char* const kFrameName = "frmJornal";

// The "Отчеты" button belongs to the attendance analysis, which opens the journal; until that
// area is installed the button opens the journal itself (the analysis, once registered, takes
// the button back and this entry should return to tag 0: opened by a service only).
const AreaRegistration reg{[] {
    // The descriptor is built once, by a lambda called at once, when the static reg is
    // initialised.
    AreaDescriptor d;
    d.tag = TagReports;
    d.buttonName = QStringLiteral("sbJornal");
    d.buttonLabel = QStringLiteral("Отчеты");
    d.icon = QStyle::SP_FileDialogDetailedView;
    d.sideOrder = 30;
    d.taskText = QStringLiteral("Отчеты");
    d.className = QStringLiteral("TfrmJornal");
    d.frameName = QString::fromLatin1(kFrameName);
    d.needsHealthyDatabase = true;
    // Must match the name showRecordCount gives RecordCountText, so both speak of the same count.
    d.recordCountName = QStringLiteral("qEVENTS");
    // The reports and the selections on the staff register's list and the access area's
    // controllers.
    d.staffActions = EventReports::staffActions() + StaffSelections::actions();
    d.controllerActions = EventReports::controllerActions();
    // Factory for the area: a new journal frame bound to the application context.
    d.create = [](QWidget* parent, AppContext& context) -> Tframe0* {
        return new TfrmJornal(context, parent);
    };
    return d;
}()};

// Dates and times as the journal shows them.
class JournalView : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // For the date and time columns, a non-null RawDate in the same row marks an impossible date.
    // Its text or hint is returned in place of the converted value. Otherwise only the display
    // role is reformatted: dates as dd.MM.yyyy, and times as hh:mm:ss, so 9:05:03 shows as
    // 09:05:03.
    QVariant data(const QModelIndex& index, int role) const override
    {
        const QVariant v = QIdentityProxyModel::data(index, role);
        // An impossible date shows as given, marked, never as an empty cell.
        if ((role == Qt::DisplayRole || role == Qt::ToolTipRole) &&
            (index.column() == EventJournal::EvDate || index.column() == EventJournal::EvTime)) {
            // Read with the default display role from the same row's RawDate column.
            const QVariant raw =
                QIdentityProxyModel::data(index.siblingAtColumn(EventJournal::RawDate));
            if (!raw.isNull())
                return role == Qt::ToolTipRole
                           ? EventJournal::badDateHint()
                           : EventJournal::badDateText(EventJournal::Column(index.column()), raw);
        }
        // Other roles, and null values, pass through unchanged, so a missing time stays an empty
        // cell.
        if (role != Qt::DisplayRole || v.isNull())
            return v;
        if (index.column() == EventJournal::EvDate)
            return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
        if (index.column() == EventJournal::EvTime)
            return v.toTime().toString(QStringLiteral("hh:mm:ss"));
        return v;
    }
};

} // namespace

// m_today defaults to the system date; setToday can replace it before the first period is
// computed.
TfrmJornal::TfrmJornal(AppContext& context, QWidget* parent)
    : Tframe0(parent), m_ctx(context),
      m_data(std::make_unique<JournalDataSet>(context.dm().mainDb())),
      m_today([] { return QDate::currentDate(); })
{
    setObjectName(QString::fromLatin1(kFrameName));
    setTitle(QStringLiteral("Журнал событий"));
    setTag(TagReports);
    buildUi();
    // Each reopening of the data set rebuilds the grid, with errors caught by RunGuarded.
    connect(m_data.get(), &JournalDataSet::reopened, this,
            [this] { RunGuarded([&] { reload(); }); });
    connect(m_data.get(), &JournalDataSet::filterChanged, this, [this] {
        updateFilterLine();
        // An open journal is reloaded next and counted then.
        if (!m_data->isOpen())
            RunGuarded([&] { showRecordCount(); });
    });
    // The gateway's busy state decides whether "Загрузить" is enabled.
    connect(&m_ctx.gateway(), &DriverGateway::busyChanged, this, [this] { updateButtons(); });
    // New events: the rows are read again, at once when the journal is in front, else when it
    // comes forward.
    const auto stored = [this] {
        // Set even when the journal is in front; refreshRows clears it.
        m_stale = true;
        if (isActive())
            RunGuarded([&] { refreshRows(); });
    };
    connect(&m_ctx, &AppContext::eventsStored, this, stored);
    // ... also by another workstation or program.
    connect(&m_ctx, &AppContext::dataChanged, this, [stored](DataKinds kinds) {
        if (kinds.testFlag(DataKind::Events))
            stored();
    });
    // After a switch of database, the data set follows the new connection with its indexes
    // ensured, and is closed until a period is opened again.
    connect(&m_ctx, &AppContext::databaseChanged, this, [this] {
        RunGuarded([&] {
            m_data->setDatabase(m_ctx.dm().mainDb());
            EventSchema::ensureIndexes(m_ctx.dm().mainDb());
            m_data->close();
        });
    });
    // The data set is detached with a default, invalid connection; FrameActivate later sees it as
    // invalid and attaches the connection of the moment.
    connect(&m_ctx, &AppContext::databaseClosing, this, [this] {
        GridSort::release(m_model);
        m_data->close();
        m_data->setDatabase(QSqlDatabase());
    });
}

TfrmJornal::~TfrmJornal() = default;

// qobject_cast yields null when the host returns no frame or a frame of another class; then no
// period is set and null is returned.
TfrmJornal* TfrmJornal::open(IFrameHost& host, const QDate& from, const QDate& to, int kind)
{
    auto* f = qobject_cast<TfrmJornal*>(host.ShowFrame(QString::fromLatin1(kFrameName)));
    if (f)
        f->SetPeriod(from, to, kind);
    return f;
}

void TfrmJornal::buildUi()
{
    auto* v = new QVBoxLayout(body());
    auto* top = new QHBoxLayout;
    m_btRefresh = new QToolButton(body());
    m_btRefresh->setObjectName(QStringLiteral("btRefresh"));
    m_btRefresh->setText(QStringLiteral("Обновить"));
    m_btRefresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // MenuButtonPopup: clicking the button refreshes, and its arrow opens the list of period
    // kinds.
    m_btRefresh->setPopupMode(QToolButton::MenuButtonPopup);
    m_btRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    auto* kinds = new QMenu(m_btRefresh);
    auto* group = new QActionGroup(kinds);
    // Parallel arrays: entry k stands for period kind k + 1, which is why ChooseKind indexes
    // m_kinds with kind - 1.
    const char* names[] = {"miPrevDay", "miWeek", "miMonth", "miPeriod"};
    const char* texts[] = {"предыдущий день", "текущая неделя", "текущий месяц",
                           "указанный период"};
    for (int k = 0; k < 4; ++k) {
        QAction* a = kinds->addAction(QString::fromUtf8(texts[k]));
        a->setObjectName(QString::fromLatin1(names[k]));
        a->setCheckable(true);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, k] {
            RunGuarded([&] {
                // The given period starts as the period shown.
                if (k + 1 == JournalPeriod::Given && m_period.from.isValid()) {
                    const QSignalBlocker b1(m_deBegin), b2(m_deEnd);
                    m_deBegin->setDate(m_period.from);
                    m_deEnd->setDate(m_period.to);
                }
                ChooseKind(k + 1);
            });
        });
        m_kinds << a;
    }
    // Matches the default m_kind, CurrentWeek, before FrameInit chooses it.
    m_kinds[1]->setChecked(true);
    // Events whose date was impossible are in no period: listed on their own instead.
    kinds->addSeparator();
    QAction* badDates = kinds->addAction(QStringLiteral("события с неверной датой"));
    badDates->setObjectName(QStringLiteral("acBadDates"));
    badDates->setCheckable(true);
    // Listing bad dates swaps the rows and the label without changing m_period, so turning it off
    // shows the period label again.
    connect(badDates, &QAction::triggered, this, [this](bool on) {
        RunGuarded([&] {
            m_data->setBadDates(on);
            m_lbPeriod->setText(on ? QStringLiteral("События с неверной датой")
                                   : m_period.label(m_kind));
        });
    });
    // Choosing any period kind ends the bad-date listing, so the data set returns to the period.
    connect(group, &QActionGroup::triggered, this, [this, badDates] {
        if (badDates->isChecked()) {
            badDates->setChecked(false);
            RunGuarded([&] { m_data->setBadDates(false); });
        }
    });
    m_btRefresh->setMenu(kinds);
    connect(m_btRefresh, &QToolButton::clicked, this, [this] { RunGuarded([&] { Refresh(); }); });
    top->addWidget(m_btRefresh);

    m_paPeriod = new QWidget(body());
    m_paPeriod->setObjectName(QStringLiteral("paPeriod"));
    auto* pl = new QHBoxLayout(m_paPeriod);
    pl->setContentsMargins(0, 0, 0, 0);
    m_deBegin = new QDateEdit(m_paPeriod);
    m_deBegin->setObjectName(QStringLiteral("deBegin"));
    m_deEnd = new QDateEdit(m_paPeriod);
    m_deEnd->setObjectName(QStringLiteral("deEnd"));
    // Both edits start at today, and any change to either one goes through dateEdited.
    for (QDateEdit* d : {m_deBegin, m_deEnd}) {
        d->setDate(m_today());
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setCalendarPopup(true);
        connect(d, &QDateEdit::dateChanged, this, [this] { dateEdited(); });
    }
    m_btApply = new QPushButton(QStringLiteral("Применить интервал просмотра"), m_paPeriod);
    m_btApply->setObjectName(QStringLiteral("btApply"));
    connect(m_btApply, &QPushButton::clicked, this, [this] { RunGuarded([&] { Refresh(); }); });
    pl->addWidget(m_deBegin);
    pl->addWidget(m_deEnd);
    pl->addWidget(m_btApply);
    m_paPeriod->setVisible(false);
    top->addWidget(m_paPeriod);
    m_lbPeriod = new QLabel(body());
    m_lbPeriod->setObjectName(QStringLiteral("lbPeriod"));
    top->addWidget(m_lbPeriod, 1);
    v->addLayout(top);

    auto* tb = new QToolBar(body());
    tb->setObjectName(QStringLiteral("tbJornal"));
    // When an action has a shortcut, it is also added to the frame with
    // WidgetWithChildrenShortcut, so the key works only while focus is inside the journal.
    auto action = [this, tb](const char* name, const char* text, const QKeySequence& key = {}) {
        QAction* a = tb->addAction(QString::fromUtf8(text));
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        return a;
    };
    m_acFind = action("acFind", "Поиск", QKeySequence::Find);
    m_acFilter = action("acFilter", "Выборка", QKeySequence(Qt::CTRL | Qt::Key_W));
    m_acFiltDepart = action("acFiltDepart", "Выборка по подразделению");
    m_acStaffFilt = action("acStaffFilt", "Выборка по сотруднику");
    m_acApplyFilter = action("acApplyFilter", "Применить выборку");
    // Its checked state mirrors m_data->filtered() each time updateButtons runs.
    m_acApplyFilter->setCheckable(true);
    tb->addSeparator();
    m_acExport = action("acExport", "Экспорт");
    m_acSortAsc = action("acSortAsc", "Упорядочить по возрастанию");
    m_acSortDesc = action("acSortDesc", "Упорядочить по убыванию");
    connect(m_acFind, &QAction::triggered, this, [this] { RunGuarded([&] { Search(); }); });
    connect(m_acFilter, &QAction::triggered, this, [this] { RunGuarded([&] { ShowFilter(); }); });
    connect(m_acFiltDepart, &QAction::triggered, this,
            [this] { RunGuarded([&] { ShowDepartFilter(); }); });
    connect(m_acStaffFilt, &QAction::triggered, this,
            [this] { RunGuarded([&] { ShowStaffFilter(); }); });
    connect(m_acApplyFilter, &QAction::triggered, this,
            [this](bool on) { RunGuarded([&] { ToggleFilter(on); }); });
    connect(m_acExport, &QAction::triggered, this, [this] { RunGuarded([&] { Export(); }); });
    connect(m_acSortAsc, &QAction::triggered, this,
            [this] { RunGuarded([&] { SetDescending(false); }); });
    connect(m_acSortDesc, &QAction::triggered, this,
            [this] { RunGuarded([&] { SetDescending(true); }); });
    v->addWidget(tb);

    // The proxy is an identity model, so grid rows and columns equal the model's, and
    // m_model->index(row, column) can be used with grid indexes.
    m_model = new QSqlQueryModel(this);
    auto* view = new JournalView(this);
    view->setSourceModel(m_model);
    m_grid = new QTableView(body());
    m_grid->setObjectName(QStringLiteral("dgEvents"));
    m_grid->setModel(view);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One line per event, as the statistics grids show theirs.
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->hide();
    // Row height is the font height plus 6 pixels.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    // Right-clicking lists the grid's own actions, here only the simple selection.
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_miSimpleFilter = new QAction(QStringLiteral("Простая выборка"), m_grid);
    m_miSimpleFilter->setObjectName(QStringLiteral("miSimpleFilter"));
    m_grid->addAction(m_miSimpleFilter);
    connect(m_miSimpleFilter, &QAction::triggered, this,
            [this] { RunGuarded([&] { ShowSimpleFilter(); }); });
    // A header click sorts by that column, with the data set's current direction and EV_ID.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        RunGuarded([&] {
            GridHelpers::sortByTitle(m_grid, column, m_data->descending(), QStringLiteral("EV_ID"));
        });
    });
    // GridAutoFit fits the widths; its kept() flag later decides whether FrameDone saves them.
    m_fit = new GridAutoFit(m_grid);
    // What depends on the current event follows it, however it was moved to.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { updateButtons(); });
    v->addWidget(m_grid, 1);
    m_lbFilter = new QLabel(body());
    m_lbFilter->setObjectName(QStringLiteral("lbFilter"));
    m_lbFilter->setVisible(false);
    v->addWidget(m_lbFilter);

    auto* bottom = new QHBoxLayout;
    auto button = [this, bottom](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), body());
        b->setObjectName(QString::fromLatin1(name));
        bottom->addWidget(b);
        return b;
    };
    m_btLoad = button("btLoad", "Загрузить");
    m_btDevStat = button("btDevStat", "События по устройствам");
    m_btWho = button("btWho", "Кто куда ходил");
    m_btPresence = button("btPresence", "Время присутствия");
    m_btPrint = button("btPrint", "Печать");
    bottom->addStretch(1);
    v->addLayout(bottom);
    connect(m_btLoad, &QPushButton::clicked, this, [this] { RunGuarded([&] { LoadEvents(); }); });
    connect(m_btPrint, &QPushButton::clicked, this, [this] {
        EventReports::printJournal(this, m_ctx, host(), JournalPeriod{m_data->from(), m_data->to()},
                                   *m_data);
    });
    // "Время присутствия" only reports that the statistics are not installed.
    for (QPushButton* b : {m_btPresence})
        connect(b, &QPushButton::clicked, this, [] {
            Msg::information(QStringLiteral("Отчеты и статистика не установлены в этой версии"));
        });
    connect(m_btDevStat, &QPushButton::clicked, this,
            [this] { RunGuarded([&] { OpenDeviceStatistics(); }); });
    connect(m_btWho, &QPushButton::clicked, this,
            [this] { RunGuarded([&] { OpenPersonStatistics(); }); });
}

void TfrmJornal::FrameInit()
{
    // The base initialisation runs before the title is set again.
    Tframe0::FrameInit();
    setTitle(QStringLiteral("Журнал событий"));
    RunGuarded([&] {
        // Each line ensureIndexes returns is shown as a warning. ChooseKind then opens the default
        // period unless the kind is "given dates".
        for (const QString& line : EventSchema::ensureIndexes(m_ctx.dm().mainDb()))
            Msg::warning(line);
        ChooseKind(m_kind);
    });
}

void TfrmJornal::FrameActivate()
{
    Tframe0::FrameActivate();
    // Back in front after a change of database that was refused: the connection of the moment.
    if (!m_data->database().isValid())
        m_data->setDatabase(m_ctx.dm().mainDb());
    // Events stored while the frame was hidden are read now.
    if (m_stale)
        RunGuarded([&] { refreshRows(); });
    updateButtons();
}

void TfrmJornal::FrameDone()
{
    // Widths fitted to the rows of the moment are fitted again next time; the operator's stay.
    if (m_fit->kept())
        RunGuarded([&] { GridHelpers::saveLayout(objectName(), m_grid); });
    GridSort::release(m_model);
    m_data->close();
    Tframe0::FrameDone();
}

// For kinds 1 to 3, ChooseKind refreshes by itself from today and from/to are ignored. For kind 4
// it only shows the date panel; the dates are filled with signals blocked, then Refresh opens
// them.
void TfrmJornal::SetPeriod(const QDate& from, const QDate& to, int kind)
{
    ChooseKind(kind);
    if (kind == JournalPeriod::Given) {
        const QSignalBlocker b1(m_deBegin), b2(m_deEnd);
        m_deBegin->setDate(from);
        m_deEnd->setDate(to);
        Refresh();
    }
}

void TfrmJornal::ChooseKind(int kind)
{
    // An out-of-range kind, such as 0 or 7, becomes the current week, which keeps m_kinds[kind -
    // 1] within its four entries.
    if (kind < JournalPeriod::PreviousDay || kind > JournalPeriod::Given)
        kind = JournalPeriod::CurrentWeek;
    m_kind = kind;
    m_kinds[kind - 1]->setChecked(true);
    m_btRefresh->setToolTip(JournalPeriod::hint(kind));
    const bool given = kind == JournalPeriod::Given;
    m_paPeriod->setVisible(given);
    // The given dates are opened only by Refresh, from "Применить интервал просмотра" or
    // SetPeriod.
    if (given) {
        m_lbPeriod->setText(QStringLiteral("Нажмите обновить"));
        m_btApply->setEnabled(true);
        return;
    }
    Refresh();
}

// Until Refresh, the grid is disabled so that the row buttons, which updateButtons ties to an
// enabled grid, do not act on rows of the old period.
void TfrmJornal::dateEdited()
{
    m_btApply->setEnabled(true);
    for (QPushButton* b : {m_btDevStat, m_btPrint, m_btPresence, m_btWho})
        b->setEnabled(false);
    m_grid->setEnabled(false);
}

void TfrmJornal::Refresh()
{
    // JournalPeriod::of derives the dates from the kind, today and the two edits.
    const JournalPeriod p =
        JournalPeriod::of(m_kind, m_today(), m_deBegin->date(), m_deEnd->date());
    // A reversed interval only warns, and the previous period, rows and m_period stay in place.
    if (p.from > p.to) {
        Msg::warning(JournalPeriod::reversedText());
        return;
    }
    m_period = p;
    // The grid takes the rows enabled: the buttons that need rows look at it.
    m_grid->setEnabled(true);
    m_data->open(p.from, p.to);
    m_btApply->setEnabled(false);
    m_lbPeriod->setText(m_data->badDates() ? QStringLiteral("События с неверной датой")
                                           : p.label(m_kind));
    updateButtons();
}

// A closed data set leaves an empty grid with its sort released, and the count is still shown.
void TfrmJornal::reload()
{
    if (!m_data->isOpen()) {
        GridSort::release(m_model);
        updateButtons();
        showRecordCount();
        return;
    }
    // Up to 256 rows are fetched at once; the loop stops at the first batch that reaches 256 or
    // when the query has no more rows.
    m_model->setQuery(m_data->query());
    while (m_model->canFetchMore() && m_model->rowCount() < 256)
        m_model->fetchMore();
    // Every column is hidden, then the shown ones are revealed and moved to visual positions 0, 1,
    // 2… in the listed order. A width of 10 gives a minimum of 80 pixels.
    for (int c = 0; c < EventJournal::ColumnCount; ++c)
        m_grid->setColumnHidden(c, true);
    int visual = 0;
    for (const EventJournal::Shown& s : EventJournal::shownColumns()) {
        m_model->setHeaderData(s.column, Qt::Horizontal, s.caption);
        m_grid->setColumnHidden(s.column, false);
        m_grid->horizontalHeader()->moveSection(m_grid->horizontalHeader()->visualIndex(s.column),
                                                visual++);
        m_fit->setMinimumWidth(s.column, s.width * 8);
    }
    // Runs once per frame. Widths are restored only when a saved layout file exists, and keep()
    // marks them as the operator's, so FrameDone saves them again.
    if (!m_layoutDone) {
        m_layoutDone = true;
        // The operator's kept widths; without them the columns fit their texts.
        if (QFile::exists(GridLayout::filePath(objectName(), m_grid->objectName()))) {
            GridHelpers::restoreLayout(objectName(), m_grid);
            m_fit->keep();
        }
    }
    m_fit->fit();
    // The first row becomes current, so the row-dependent buttons have a row to look at.
    if (m_model->rowCount() > 0)
        m_grid->selectRow(0);
    updateButtons();
    showRecordCount();
}

void TfrmJornal::refreshRows()
{
    // Cleared first, so a closed data set does not stay stale.
    m_stale = false;
    if (!m_data->isOpen())
        return;
    // Same period, selection and order; the current event stays current while it is shown.
    const QModelIndex current = m_grid->currentIndex();
    // The current event's id is read before reopening, because reopening replaces the model's
    // rows.
    const QVariant id = current.isValid()
                            ? m_model->data(m_model->index(current.row(), EventJournal::EvId))
                            : QVariant();
    // The same period is reopened, and the data set keeps its filter and order.
    m_data->open(m_data->from(), m_data->to());
    if (id.isNull())
        return;
    // Rows are fetched past the old position, e.g. from row 300 until more than 301 rows are
    // loaded, so the event is found if it has not moved further down. If the id is not among the
    // loaded rows, nothing more is done.
    while (m_model->canFetchMore() && m_model->rowCount() <= current.row() + 1)
        m_model->fetchMore();
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (m_model->data(m_model->index(r, EventJournal::EvId)) == id) {
            m_grid->selectRow(r);
            updateButtons();
            return;
        }
}

void TfrmJornal::showRecordCount()
{
    // Without a host there is no status bar to write to.
    if (!host())
        return;
    const qint64 count = m_data->count();
    host()->setStatusText(4, RecordCountText(QStringLiteral("qEVENTS"), count));
}

// -1 when no row is current or the row's Staff value is null; callers treat only positive ids as a
// person.
int TfrmJornal::currentStaff() const
{
    const QModelIndex i = m_grid->currentIndex();
    if (!i.isValid())
        return -1;
    const QVariant v = m_model->data(m_model->index(i.row(), EventJournal::Staff));
    return v.isNull() ? -1 : v.toInt();
}

void TfrmJornal::updateButtons()
{
    // The grid's enabled state is part of the test, so after dateEdited these stay off until
    // Refresh.
    const bool rows = m_data->isOpen() && m_model->rowCount() > 0 && m_grid->isEnabled();
    m_btDevStat->setEnabled(rows);
    m_btPrint->setEnabled(rows);
    const bool person = rows && currentStaff() > 0;
    m_btWho->setEnabled(person);
    m_btPresence->setEnabled(person);
    // Reading events needs a connected gateway that is not already busy.
    m_btLoad->setEnabled(m_ctx.gateway().isConnected() && !m_ctx.gateway().isBusy());
    m_acApplyFilter->setEnabled(!m_data->filterText().isEmpty());
    m_acApplyFilter->setChecked(m_data->filtered());
    m_acExport->setEnabled(m_data->isOpen());
}

void TfrmJornal::updateFilterLine()
{
    // The simple selection stands while its text is the filter, on or off.
    if (m_data->filterText().isEmpty() || m_data->filterText() != m_simpleText)
        m_simple = 0;
    // The label shows only while a simple selection is recognised and filtering is on. The text
    // picks department for 1 and person otherwise, and it is hidden when m_simple is 0.
    m_lbFilter->setVisible(m_simple != 0 && m_data->filtered());
    m_lbFilter->setText(
        QStringLiteral("Применен фильтр ") +
        (m_simple == 1 ? QStringLiteral("по подразделению") : QStringLiteral("по сотруднику")));
    updateButtons();
}

void TfrmJornal::afterFilterDialog()
{
    updateFilterLine();
}

void TfrmJornal::ShowFilter()
{
    // Created once, parented to the frame, and reused on later calls.
    if (!m_filt)
        m_filt = new TfrmFILT(this);
    // The database may have been switched since the last time.
    const QString op = m_ctx.state().OperatorName;
    m_filt->setSelectionStore(m_ctx.dm().mainDb(),
                              op.isEmpty() ? AuditTrail::currentOperator() : op,
                              SavedSelections::Kind::Journal);
    // The dialog is prepared from the data set, and the filter line is updated whatever the
    // dialog's result.
    m_filt->Prepare(*m_data);
    m_filt->exec();
    afterFilterDialog();
}

void TfrmJornal::ShowStaffFilter()
{
    TfrmStaffFilt dialog(m_ctx.dm().mainDb(), *m_data, this);
    // The current row's person is preselected when there is one.
    if (currentStaff() > 0)
        dialog.selectStaff(currentStaff());
    dialog.exec();
    afterFilterDialog();
}

void TfrmJornal::ShowDepartFilter()
{
    TfrmFiltDepart dialog(m_ctx.dm().mainDb(), *m_data, this);
    const QModelIndex i = m_grid->currentIndex();
    // The department is passed by its name from the current row.
    if (i.isValid())
        dialog.selectDepart(
            m_model->data(m_model->index(i.row(), EventJournal::DepName)).toString());
    dialog.exec();
    afterFilterDialog();
}

void TfrmJornal::ShowSimpleFilter()
{
    const QModelIndex i = m_grid->currentIndex();
    // 0 when no row is current, which the dialog takes as no department.
    const int depart =
        i.isValid() ? m_model->data(m_model->index(i.row(), EventJournal::Depart)).toInt() : 0;
    TfrmJorFilt dialog(m_ctx.dm().mainDb(), depart, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    switch (dialog.kind()) {
    case TfrmJorFilt::All:
        m_simple = 0;
        // Filtering is turned off without clearing the filter text.
        m_data->setFiltered(false);
        m_acApplyFilter->setEnabled(false);
        break;
    case TfrmJorFilt::ByDepart:
        m_simple = 1;
        // The text is kept so updateFilterLine can tell that this selection is still the filter.
        m_simpleText = FilterText::equals(QStringLiteral("depart"), dialog.depart());
        m_data->setFilter(m_simpleText, true);
        break;
    case TfrmJorFilt::ByStaff:
        m_simple = 2;
        m_simpleText = FilterText::equals(QStringLiteral("staff"), dialog.staffId());
        m_data->setFilter(m_simpleText, true);
        break;
    }
    updateFilterLine();
    // updateFilterLine, through updateButtons, enables the action again whenever a filter text
    // exists, so it is disabled once more here.
    if (dialog.kind() == TfrmJorFilt::All)
        m_acApplyFilter->setEnabled(false);
}

void TfrmJornal::ToggleFilter(bool on)
{
    m_data->setFiltered(on);
    updateFilterLine();
}

void TfrmJornal::Export()
{
    // The grid's shown columns go to a spreadsheet under the given title.
    GridHelpers::exportToSpreadsheet(m_grid, QStringLiteral("Статистика"));
}

void TfrmJornal::Search()
{
    // "Номер карты" finds the owner's events by the name column.
    if (IStaffDialogService* dialogs = IStaffDialogService::current())
        dialogs->findInGrid(this, m_ctx.dm().mainDb(), m_grid, EventJournal::StaffName);
    updateButtons();
}

void TfrmJornal::OpenDeviceStatistics()
{
    // m_period is the last period Refresh opened, not the edits' current dates.
    if (host() && m_data->isOpen())
        TfrmStat1::open(*host(), m_period.from, m_period.to);
}

void TfrmJornal::OpenPersonStatistics()
{
    const int person = currentStaff();
    if (!host() || !m_data->isOpen() || person <= 0)
        return;
    // The persons of the shown events, by period, active filter and order, go with the current
    // person to the statistics.
    const QList<int> persons =
        PersonStatistics::journalPersons(m_ctx.dm().mainDb(), m_period.from, m_period.to,
                                         m_data->activeFilter(), m_data->descending());
    TfrmStat2::open(*host(), m_period.from, m_period.to, persons, person);
}

void TfrmJornal::SetDescending(bool descending)
{
    m_data->setDescending(descending);
}

void TfrmJornal::LoadEvents()
{
    DriverGateway& gateway = m_ctx.gateway();
    // A busy gateway gets a warning; an unconnected one returns silently.
    if (gateway.isBusy()) {
        Msg::warning(DriverGateway::busyText());
        return;
    }
    if (!gateway.isConnected())
        return;
    TfrmLog window(this);
    window.Prepare();
    window.setExplanation(QStringLiteral("Будет произведено чтение событий из контроллеров"));
    TDMF* dmf = &m_ctx.dmf();
    // The worker holds window by reference, which lasts because exec below blocks until the window
    // closes.
    window.setWorker([&window, dmf] {
        SyncWorkers::RunJob(window, *dmf, [](TDMF& d, ISyncLog& log) {
            d.ReadAllEvents(&log);
            log.addLine(QStringLiteral("Чтение выполнено"));
        });
    });
    // The emitted eventsStored marks the journal stale and, since it is in front, reads its rows
    // again.
    window.OnWorkDone = [this] {
        // The journal reads its rows again on this signal like every area that shows events.
        RunGuarded([&] { Q_EMIT m_ctx.eventsStored(); });
    };
    window.exec();
    // The gateway's state may have changed while reading, so the load button is rechecked.
    updateButtons();
}

/*
 * Builds the staff register area: a toolbar, a sortable table of people (a QStandardItemModel
 * behind a QSortFilterProxyModel) and a card that can be hidden, for editing one record with its
 * user-defined fields and photograph. Control follows an EditState of Browse, Edit or Insert:
 * typing in the card moves Browse to Edit, Post saves through StaffRepository and reloads the list
 * on the saved id, and Cancel reloads the card from the database. openList rebuilds the model with
 * m_loading set and selection signals blocked, so the row-change and publish handlers skip the
 * rebuild, and then relocates the previous person. Every change of order, selection or state is
 * published to the shared StaffSelection, through which commands registered by other areas read
 * and narrow the list. Panel sizes are read from settings in FrameInit, applied when the card is
 * first shown and stored on deactivation.
 */
#include "staff/ui/frmstaff.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/librarycall.h"
#include "app/staffselection.h"
#include "app/startupstate.h"
#include "app/ui/arearegistry.h"
#include "app/ui/slotguard.h"
#include "common/gridlayout.h"
#include "common/libraryentries.h"
#include "common/messageservice.h"
#include "common/ui/framehost.h"
#include "common/ui/gridhelpers.h"
#include "controllers/dmf.h"
#include "controllers/ui/frmlog.h"
#include "controllers/ui/syncworkers.h"
#include "staff/staffdeletion.h"
#include "staff/stafferror.h"
#include "staff/stafflistquery.h"
#include "staff/tdm7.h"
#include "staff/ui/addfldedit.h"
#include "staff/ui/frmfind.h"
#include "staff/ui/staffdialogs.h"
#include "staff/ui/staffphotopanel.h"

namespace {

// Registers the area during static initialisation. create builds a TfrmStaff for the given parent
// and context. recordCountName is the same name that openList passes to ShowRecordCount.
const AreaRegistration reg{[] {
    AreaDescriptor d;
    d.tag = TagStaff;
    d.className = QStringLiteral("TfrmStaff");
    d.frameName = QStringLiteral("frmStaFF");
    d.buttonName = QStringLiteral("sbStaff");
    d.buttonLabel = QStringLiteral("Персонал");
    d.icon = QStyle::SP_DirHomeIcon;
    d.sideOrder = 10;
    d.taskText = QStringLiteral("Персонал");
    d.needsHealthyDatabase = true;
    d.recordCountName = QStringLiteral("qSTAFF0");
    d.create = [](QWidget* parent, AppContext& context) -> Tframe0* {
        return new TfrmStaff(context, parent);
    };
    return d;
}()};

// The grid's column layout is saved under this name on deactivation. FrameInit restores it only
// when the saved file exists.
const char* const kLayoutName = "Staff";
const QString NotYet = QStringLiteral("Будет доступно вместе с конструктором выборок");
const QString AppliedFilter = QStringLiteral("Применен фильтр");

// Column order of the model. The header labels and each row's texts are listed in this order, and
// ColumnCount sizes both the model and the per-row loop in openList.
enum Column { ColTabNo, ColName, ColOcupate, ColDepart, ColChem, ColumnCount };
// Every cell of a row carries the person's id under StaffIdRole and the flag for the red drawing
// under InvalidRole, so any column's index yields both.
constexpr int StaffIdRole = Qt::UserRole;
constexpr int InvalidRole = Qt::UserRole + 1;

// A person with a pass still to be loaded is drawn on the hint colour in red, except in the
// selected row, which keeps the selection's colours.
class InvalidStaffDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base styling runs first, so the red text and hint background replace whatever the item
    // would have drawn. Rows without the flag return unchanged.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!index.data(InvalidRole).toBool() || (option->state & QStyle::State_Selected))
            return;
        option->backgroundBrush = option->palette.brush(QPalette::ToolTipBase);
        option->palette.setColor(QPalette::Text, Qt::red);
    }
};

// Shared maker for the card's line edits: the object name identifies the edit, and maxLength caps
// what the operator can type.
QLineEdit* edit(const char* name, int maxLength, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    return e;
}

// Buttons are made with autoDefault off, so none becomes the default button that Enter would
// press.
QPushButton* button(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// Refills a lookup combo with signals blocked while keeping the selected id. The id is read before
// clear() and looked up again afterwards. For example, if id 7 was selected and the new list lacks
// 7, findData gives -1 and the box shows nothing.
void fillCombo(QComboBox* combo, const QList<LookupItem>& items)
{
    const QSignalBlocker block(combo);
    const QVariant keep = combo->currentData();
    combo->clear();
    for (const LookupItem& i : items)
        combo->addItem(i.name, i.id);
    combo->setCurrentIndex(keep.isValid() ? combo->findData(keep) : -1);
    // The card is never narrower than the longest name of the list.
    combo->setMinimumWidth(0);
    combo->setMinimumWidth(combo->sizeHint().width());
}

// Selects by id with signals blocked. An id absent from the list, such as 0 from an empty field,
// leaves the box empty because findData gives -1.
void selectData(QComboBox* combo, int id)
{
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(combo->findData(id));
}

// The list-editor library counts as installed when its file sits next to the executable. buildCard
// disables the three list-editor buttons when it does not.
bool listerInstalled()
{
    return QFile::exists(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                         QString::fromLatin1(LibraryEntries::kListerFile));
}

} // namespace

// buildCard must run before the connects further down, because m_btPost, m_btCancel, m_pnPhoto and
// the list buttons are created there. Every handler runs through RunGuarded, and the final
// updateActions sets the enabling for the initial Browse state.
TfrmStaff::TfrmStaff(AppContext& context, QWidget* parent) : Tframe0(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("frmStaFF"));
    setTag(TagStaff);
    QWidget* b = body();
    auto* layout = new QVBoxLayout(b);
    layout->setContentsMargins(0, 0, 0, 0);

    m_toolBar = new QToolBar(b);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(m_toolBar);
    m_actAdd =
        action("actAdd", QStringLiteral("Новый сотрудник"), QStringLiteral("Новый сотрудник"));
    m_actAdd->setShortcut(Qt::Key_Insert);
    m_actEdit =
        action("actEdit", QStringLiteral("Изменить"), QStringLiteral("Изменить учетные данные"));
    m_actEdit->setShortcut(Qt::Key_F2);
    m_actDelete =
        action("actDelete", QStringLiteral("Удалить"), QStringLiteral("Удалить сотрудника"));
    m_actDelete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    m_actShowAdd = action("actShowAdd", QStringLiteral("Сведения"),
                          QStringLiteral("Показать или скрыть учетные данные (Enter / Esc)"));
    m_actShowAdd->setCheckable(true);
    m_actFind = action("actFind", QStringLiteral("Найти"), QStringLiteral("Найти"));
    m_actFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // The selections are another area's: without it they stay disabled with a hint.
    const bool selections = offered(ActionSlot::StaffSelectionBuild);
    m_actFilt = action("actFilt", QStringLiteral("Настроить выборку"),
                       selections ? QStringLiteral("Настроить выборку") : NotYet);
    m_actMakeFilt = action("actMakeFilt", QStringLiteral("Применить выборку"),
                           selections ? QStringLiteral("Применить или снять выборку") : NotYet);
    m_actMakeFilt->setCheckable(true);
    m_actFiltDepart = action("actFiltDepart", QStringLiteral("Фильтр по подразделениям"),
                             selections ? QStringLiteral("Фильтр по подразделениям") : NotYet);
    m_actSortAZ = action("actSortAZ", QStringLiteral("А..Я"),
                         QStringLiteral("Сортировать по возрастанию по выбранной колонке"));
    m_actSortZA = action("actSortZA", QStringLiteral("Я..А"),
                         QStringLiteral("Сортировать по убыванию по выбранной колонке"));
    m_actPrint = action("actPrint", QStringLiteral("Печатать"), QStringLiteral("Печатать"));
    m_actExport = action("actExport", QStringLiteral("Экспорт в MS EXCEL"),
                         QStringLiteral("Экспорт в MS EXCEL"));
    m_DataSetRefresh1 =
        action("DataSetRefresh1", QStringLiteral("&Обновить"), QStringLiteral("Обновить"));
    m_DataSetRefresh1->setShortcut(Qt::Key_F5);
    m_actWorkTime =
        action("actWorkTime", QStringLiteral("Время присутствия"),
               offered(ActionSlot::StaffWorkTime)
                   ? QStringLiteral("Время присутствия")
                   : QStringLiteral("Будет доступно вместе с анализом рабочего времени"));
    m_actPost =
        action("actPost", QStringLiteral("Сохранить"), QStringLiteral("Сохранить (Ctrl+S)"));
    m_actPost->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_actCancel = action("actCancel", QStringLiteral("Отмена"), QStringLiteral("Отмена (Esc)"));
    // Post and Cancel are left off the toolbar. They were still added to the frame by action(), so
    // Ctrl+S and their triggers from the card's buttons still reach them.
    for (QAction* a : {m_actAdd, m_actEdit, m_actDelete, m_actShowAdd, m_actFind})
        m_toolBar->addAction(a);
    m_toolBar->addSeparator();
    for (QAction* a : {m_actFilt, m_actMakeFilt, m_actFiltDepart, m_actSortAZ, m_actSortZA})
        m_toolBar->addAction(a);
    m_toolBar->addSeparator();
    for (QAction* a : {m_actPrint, m_actExport, m_DataSetRefresh1, m_actWorkTime})
        m_toolBar->addAction(a);
    // Commands other areas fill: hidden or disabled while nobody offers them.
    m_actWorkTime->setEnabled(false);
    // Print is hidden outright when no area offers it, while Work time stays visible but disabled.
    // updateActions later enables either one only when its offer's own enabled test passes.
    m_actPrint->setVisible(offered(ActionSlot::StaffPrint));
    connect(m_actPrint, &QAction::triggered, this,
            [this] { RunGuarded([&] { runOffered(ActionSlot::StaffPrint); }); });
    connect(m_actWorkTime, &QAction::triggered, this,
            [this] { RunGuarded([&] { runOffered(ActionSlot::StaffWorkTime); }); });

    m_splitter = new QSplitter(Qt::Vertical, b);
    m_splitter->setObjectName(QStringLiteral("spStaff"));
    m_splitter->setChildrenCollapsible(false);
    layout->addWidget(m_splitter, 1);

    // The model keeps rows in load order and the proxy sorts them locale-aware and
    // case-insensitively. View rows are therefore proxy rows, which is why the id is always read
    // through m_proxy, as in currentStaffId.
    m_model = new QStandardItemModel(0, ColumnCount, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("Таб №"), QStringLiteral("Сотрудник"),
                                        QStringLiteral("Должность"),
                                        QStringLiteral("Подразделение"), QStringLiteral("Схема")});
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortLocaleAware(true);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_dgStaff = new QTableView(m_splitter);
    m_dgStaff->setObjectName(QStringLiteral("dgStaff"));
    m_dgStaff->setModel(m_proxy);
    m_dgStaff->setItemDelegate(new InvalidStaffDelegate(m_dgStaff));
    m_dgStaff->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at a time, and no in-place editing. Tab key navigation is off so that Tab leaves the
    // grid instead of walking its cells.
    m_dgStaff->setSelectionMode(QAbstractItemView::SingleSelection);
    m_dgStaff->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_dgStaff->setTabKeyNavigation(false);
    m_dgStaff->verticalHeader()->hide();
    m_dgStaff->setWordWrap(false);
    m_dgStaff->horizontalHeader()->setStretchLastSection(true);
    // Starting widths for the first four columns; Схема takes the rest as the stretched last
    // section. A layout restored in FrameInit overrides these widths.
    for (const auto& [column, width] : {std::pair{ColTabNo, 110}, std::pair{ColName, 300},
                                        std::pair{ColOcupate, 180}, std::pair{ColDepart, 180}})
        m_dgStaff->setColumnWidth(column, width);
    m_dgStaff->setToolTip(QStringLiteral("Enter - учетные данные, Esc - скрыть их; "
                                         "щелчок по заголовку - сортировка"));
    // The filter turns Enter on the grid into showing the card, and Esc into hiding it
    // (eventFilter).
    m_dgStaff->installEventFilter(this);

    // Shown only while a narrowing is on; setSelection sets its text and visibility.
    m_lbFilter = new QLabel(b);
    m_lbFilter->setObjectName(QStringLiteral("lbFilter"));
    m_lbFilter->setStyleSheet(QStringLiteral("color: red"));
    m_lbFilter->hide();
    layout->addWidget(m_lbFilter);

    // The card stays hidden until Enter, a double click or Сведения is used. While it is hidden,
    // rowChanged does not read the record.
    m_pcStaff = new QTabWidget(m_splitter);
    m_pcStaff->setObjectName(QStringLiteral("pcStaff"));
    auto* page = new QWidget(m_pcStaff);
    page->setObjectName(QStringLiteral("tsStaff"));
    buildCard(page);
    m_pcStaff->addTab(page, QStringLiteral("Учетные данные"));
    m_pcStaff->hide();
    // Equal stretch, so resizing the window shares the change between the grid and the card.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 1);

    // Turns a member-function pointer into a slot that calls it under RunGuarded, keeping each
    // connect below to one line. The pointer is captured by value.
    auto guarded = [this](void (TfrmStaff::*command)()) {
        return [this, command] { RunGuarded([this, command] { (this->*command)(); }); };
    };
    connect(m_actAdd, &QAction::triggered, this, guarded(&TfrmStaff::actAddExecute));
    connect(m_actEdit, &QAction::triggered, this, guarded(&TfrmStaff::actEditExecute));
    connect(m_actDelete, &QAction::triggered, this, guarded(&TfrmStaff::actDeleteExecute));
    connect(m_actShowAdd, &QAction::triggered, this, guarded(&TfrmStaff::actShowAddExecute));
    connect(m_actFind, &QAction::triggered, this, guarded(&TfrmStaff::actFindExecute));
    connect(m_actSortAZ, &QAction::triggered, this,
            [this] { RunGuarded([this] { actSortExecute(false); }); });
    connect(m_actSortZA, &QAction::triggered, this,
            [this] { RunGuarded([this] { actSortExecute(true); }); });
    connect(m_actExport, &QAction::triggered, this, guarded(&TfrmStaff::actExportExecute));
    // Selection commands run only in Browse. updateActions runs either way, so the enabling and
    // the check state reflect whatever the command changed.
    const auto selection = [this](ActionSlot which) {
        return [this, which] {
            RunGuarded([this, which] {
                if (m_state == EditState::Browse)
                    runOffered(which);
                updateActions();
            });
        };
    };
    connect(m_actFilt, &QAction::triggered, this, selection(ActionSlot::StaffSelectionBuild));
    connect(m_actMakeFilt, &QAction::triggered, this, selection(ActionSlot::StaffSelectionApply));
    connect(m_actFiltDepart, &QAction::triggered, this,
            selection(ActionSlot::StaffSelectionByDepartment));
    // Another area narrows the list (the selections).
    connect(&m_ctx.staffSelection(), &StaffSelection::narrowingRequested, this,
            [this](const StaffSelection::Narrowing& n) {
                // The narrowing's fields go through setSelection, which reopens the list under the
                // new condition.
                RunGuarded([&] { setSelection(n.condition, n.params, n.note, n.canToggle); });
            });
    // What the others see of the list follows its order and selection.
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, [this] { publish(); });
    connect(m_dgStaff->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { publish(); });
    connect(m_DataSetRefresh1, &QAction::triggered, this,
            guarded(&TfrmStaff::DataSetRefresh1Execute));
    connect(m_actPost, &QAction::triggered, this, guarded(&TfrmStaff::actPostExecute));
    connect(m_actCancel, &QAction::triggered, this, guarded(&TfrmStaff::actCancelExecute));
    // The card's buttons trigger the actions, so a click and a shortcut share one guarded handler.
    connect(m_btPost, &QPushButton::clicked, m_actPost, &QAction::trigger);
    connect(m_btCancel, &QPushButton::clicked, m_actCancel, &QAction::trigger);
    connect(m_pnPhoto->loadButton(), &QPushButton::clicked, this, guarded(&TfrmStaff::loadPhoto));
    connect(m_pnPhoto->pasteButton(), &QPushButton::clicked, this, guarded(&TfrmStaff::pastePhoto));
    connect(m_pnPhoto->deleteButton(), &QPushButton::clicked, this,
            guarded(&TfrmStaff::deletePhoto));
    connect(m_btDepart, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { openListEditor(0); }); });
    connect(m_btOcupate, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { openListEditor(1); }); });
    connect(m_btChem, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { openListEditor(2); }); });
    // During openList the selection model's signals are blocked and m_loading is set. rowChanged
    // is therefore not driven by the rebuild; openList calls it once afterwards.
    connect(m_dgStaff->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { RunGuarded([this] { rowChanged(); }); });
    connect(m_dgStaff, &QTableView::doubleClicked, this,
            [this] { RunGuarded([this] { showCard(true); }); });
    // A header click always sorts ascending by that column. The person who was current is then
    // found again, so the cursor follows the person rather than the row number.
    connect(m_dgStaff->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        RunGuarded([this, column] {
            const int keep = currentStaffId();
            m_proxy->sort(column, Qt::AscendingOrder);
            LocateStaff(keep);
        });
    });
    // Moves the cursor to the given person if they are listed; LocateStaff leaves the cursor alone
    // otherwise.
    connect(&m_ctx, &AppContext::positionOnStaff, this,
            [this](int staffId) { RunGuarded([this, staffId] { LocateStaff(staffId); }); });
    // Another database: its fields, lists and staff.
    connect(&m_ctx, &AppContext::databaseChanged, this, [this] {
        // Any edit in progress is dropped without a question, and the user-defined fields are
        // rebuilt for the new database. Lists and staff are read now only if the frame is active,
        // otherwise FrameActivate reads them. openList(0) matches no one, so the cursor goes to
        // the first row.
        RunGuarded([this] {
            m_state = EditState::Browse;
            buildAddFields();
            if (isActive()) {
                openLookups(false);
                openList(0);
            }
        });
    });
    // Another workstation changed the register: read again in front, never over an edit.
    connect(&m_ctx, &AppContext::dataChanged, this, [this](DataKinds kinds) {
        // Only Staff or Passes changes reload the list, keeping the current person by id. Other
        // kinds, or changes arriving while inactive or editing, wait for the next FrameActivate or
        // refresh.
        if (isActive() && m_state == EditState::Browse &&
            kinds.testAnyFlags(DataKind::Staff | DataKind::Passes))
            RunGuarded([this] { openList(currentStaffId()); });
    });
    connect(&m_ctx, &AppContext::lookupsChanged, this,
            [this] { RunGuarded([this] { openLookups(false); }); });
    connect(&m_ctx, &AppContext::schedulesChanged, this,
            [this] { RunGuarded([this] { openLookups(false); }); });
    // Sets the initial enabling for Browse with an empty list.
    updateActions();
}

TfrmStaff::~TfrmStaff() = default;

// Every action is also added to the frame with WidgetWithChildrenShortcut. Its shortcut (Insert,
// F2, Ctrl+S and so on) therefore fires only while focus is inside this frame.
QAction* TfrmStaff::action(const char* name, const QString& text, const QString& hint)
{
    auto* a = new QAction(text, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
    return a;
}

void TfrmStaff::buildCard(QWidget* cardPage)
{
    // Three panels side by side, their widths the operator's: the record, the user-defined
    // fields, the photograph.
    auto* outer = new QHBoxLayout(cardPage);
    outer->setContentsMargins(0, 0, 0, 0);
    m_spCard = new QSplitter(Qt::Horizontal, cardPage);
    m_spCard->setObjectName(QStringLiteral("spCard"));
    m_spCard->setChildrenCollapsible(false);
    outer->addWidget(m_spCard);
    auto* page = new QWidget(m_spCard);
    page->setObjectName(QStringLiteral("pnLeft"));
    m_spCard->addWidget(page);
    auto* left = new QVBoxLayout(page);
    auto* g = new QGridLayout;
    left->addLayout(g);
    auto label = [page](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, page);
        l->setBuddy(buddy);
        return l;
    };
    m_edTabNo = edit("edTabNo", 15, page);
    m_edLastName = edit("edLastName", 50, page);
    m_edFirstName = edit("edFirstName", 50, page);
    m_edPatronomic = edit("edPatronomic", 50, page);
    // Labels go in column 0, fields in column 1 and list-editor buttons in column 2. The name
    // fields span columns 1 and 2 because they have no button.
    g->addWidget(label(QStringLiteral("Таб №"), m_edTabNo), 0, 0);
    g->addWidget(m_edTabNo, 0, 1);
    g->addWidget(label(QStringLiteral("Фамилия"), m_edLastName), 1, 0);
    g->addWidget(m_edLastName, 1, 1, 1, 2);
    g->addWidget(label(QStringLiteral("Имя"), m_edFirstName), 2, 0);
    g->addWidget(m_edFirstName, 2, 1, 1, 2);
    g->addWidget(label(QStringLiteral("Отчество"), m_edPatronomic), 3, 0);
    g->addWidget(m_edPatronomic, 3, 1, 1, 2);
    auto combo = [page](const char* name) {
        auto* c = new QComboBox(page);
        c->setObjectName(QString::fromLatin1(name));
        // The lists are read after the card is first shown: the box follows their longest name.
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return c;
    };
    m_cbDepart = combo("cbDepart");
    m_cbOcupate = combo("cbOcupate");
    m_cbChem = combo("cbChem");
    m_btDepart = button("btDepart", QStringLiteral("..."), page);
    m_btOcupate = button("btOcupate", QStringLiteral("..."), page);
    m_btChem = button("btChem", QStringLiteral("..."), page);
    // The list editors' buttons take no more room than their dots: the names need it.
    for (QPushButton* bt : {m_btDepart, m_btOcupate, m_btChem})
        bt->setFixedWidth(bt->fontMetrics().horizontalAdvance(bt->text()) + 16);
    m_btDepart->setToolTip(QStringLiteral("Подразделения"));
    m_btOcupate->setToolTip(QStringLiteral("Должности"));
    m_btChem->setToolTip(QStringLiteral("Схемы учета"));
    g->addWidget(label(QStringLiteral("Отдел"), m_cbDepart), 4, 0);
    // Department, position and schedule scheme each pair a combo of lookup names with a button
    // that opens the list editor through openListEditor.
    g->addWidget(m_cbDepart, 4, 1);
    g->addWidget(m_btDepart, 4, 2);
    g->addWidget(label(QStringLiteral("Должность"), m_cbOcupate), 5, 0);
    g->addWidget(m_cbOcupate, 5, 1);
    g->addWidget(m_btOcupate, 5, 2);
    g->addWidget(label(QStringLiteral("Схема учета р.времени"), m_cbChem), 6, 0);
    g->addWidget(m_cbChem, 6, 1);
    g->addWidget(m_btChem, 6, 2);
    // loadCard sets today's date when the record has none, and actAddExecute sets today for a new
    // record.
    m_edDateChem = new QDateEdit(page);
    m_edDateChem->setObjectName(QStringLiteral("edDateChem"));
    m_edDateChem->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_edDateChem->setCalendarPopup(true);
    g->addWidget(label(QStringLiteral("Первый день смены"), m_edDateChem), 7, 0);
    g->addWidget(m_edDateChem, 7, 1);
    // Only column 1 stretches, so widening the panel widens the fields while labels and buttons
    // keep their size.
    g->setColumnStretch(1, 1);
    // The list editors live in a library that may not be installed.
    if (!listerInstalled())
        for (QPushButton* bt : {m_btDepart, m_btOcupate, m_btChem}) {
            bt->setEnabled(false);
            // The reason is appended to each disabled button's tooltip.
            bt->setToolTip(bt->toolTip() + QStringLiteral(": редактор списков не установлен"));
        }

    auto* saveRow = new QHBoxLayout;
    m_btPost = button("btPost", QStringLiteral("Сохранить"), page);
    m_btCancel = button("btCancel", QStringLiteral("Отмена"), page);
    saveRow->addWidget(m_btPost);
    saveRow->addWidget(m_btCancel);
    saveRow->addStretch();
    left->addLayout(saveRow);
    left->addStretch();

    // The user-defined fields, scrolled when they do not fit.
    m_sbAddFields = new QScrollArea(m_spCard);
    m_sbAddFields->setObjectName(QStringLiteral("sbAddFields"));
    // widgetResizable lets the panel take the area's width. buildAddFields fixes its minimum
    // height, so the area scrolls once the fields are taller than the view.
    m_sbAddFields->setWidgetResizable(true);
    m_sbAddFields->verticalScrollBar()->setSingleStep(8);
    m_pnAddFields = new QWidget;
    m_pnAddFields->setObjectName(QStringLiteral("pnAddFields"));
    m_sbAddFields->setWidget(m_pnAddFields);
    m_pnAddFields->installEventFilter(this); // the edits follow the panel's width
    m_spCard->addWidget(m_sbAddFields);

    m_pnPhoto = new StaffPhotoPanel(m_spCard);
    m_spCard->addWidget(m_pnPhoto);

    // textEdited fires only on the operator's typing, not on setText, so loading a record does not
    // count as an edit; the combos use activated for the same reason. dateChanged also fires on
    // setDate, which is why loadCard and actAddExecute block the date edit's signals around
    // setDate.
    for (QLineEdit* e : {m_edTabNo, m_edLastName, m_edFirstName, m_edPatronomic}) {
        connect(e, &QLineEdit::textEdited, this, [this] { markEdited(); });
        e->installEventFilter(this);
    }
    for (QComboBox* c : {m_cbDepart, m_cbOcupate, m_cbChem})
        connect(c, &QComboBox::activated, this, [this] { markEdited(); });
    connect(m_edDateChem, &QDateEdit::dateChanged, this, [this] { markEdited(); });

    // Tab order runs top to bottom through the record, then Save and Cancel, then the photo
    // buttons. buildAddFields later chains the user-defined edits in after m_btCancel.
    const QList<QWidget*> order{m_edTabNo,
                                m_edLastName,
                                m_edFirstName,
                                m_edPatronomic,
                                m_cbDepart,
                                m_btDepart,
                                m_cbOcupate,
                                m_btOcupate,
                                m_cbChem,
                                m_btChem,
                                m_edDateChem,
                                m_btPost,
                                m_btCancel,
                                m_pnPhoto->loadButton(),
                                m_pnPhoto->pasteButton(),
                                m_pnPhoto->deleteButton()};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// The old labels, edits, edit list and definitions are dropped before loading. A failed load
// therefore leaves no stale edits and m_addFields null, which loadCard, recordFromCard and
// actAddExecute all check.
void TfrmStaff::buildAddFields()
{
    qDeleteAll(m_pnAddFields->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    m_addEdits.clear();
    m_addFields.reset();
    try {
        m_addFields = std::make_unique<AddFields>(AddFields::load(m_ctx.dm().mainDb()));
    } catch (const StaffError& e) {
        Msg::error(e.text());
        return;
    }
    const QList<AddFields::Definition>& defs = m_addFields->definitions();
    // Rows sit 24 px apart from y = 2. Captions span x 5 to 95, and each edit starts at x = 98 and
    // stops 12 px short of the panel width, with the width taken as at least 200. For example,
    // with a 400 px panel, field 3 sits at y = 74 and its edit is 290 px wide.
    const int width = std::max(m_pnAddFields->width(), 200);
    QWidget* previous = m_btCancel;
    for (int i = 0; i < defs.size(); ++i) {
        auto* caption = new QLabel(defs[i].caption, m_pnAddFields);
        caption->setGeometry(5, 24 * i + 2, 90, 21);
        auto* e = new TAddFldEdit(defs[i].idx, m_pnAddFields);
        e->setObjectName(QStringLiteral("edt%1").arg(i));
        e->setGeometry(98, 24 * i + 2, width - 98 - 12, 21);
        caption->setBuddy(e);
        connect(e, &QLineEdit::textEdited, this, [this] { markEdited(); });
        e->installEventFilter(this);
        QWidget::setTabOrder(previous, e);
        previous = e;
        m_addEdits.append(e);
    }
    // 24 px per field plus 4; with 5 fields the panel needs 124 px, and the scroll area scrolls
    // beyond that.
    m_pnAddFields->setMinimumHeight(24 * int(defs.size()) + 4);
}

// ---- life cycle ----------------------------------------------------------------------------

void TfrmStaff::FrameInit()
{
    // Reads the saved panel sizes here but applies them only when the card is first shown, once it
    // has a real size.
    setTitle(QStringLiteral("Персонал"));
    RunGuarded([this] { buildAddFields(); });
    RunGuarded([this] { loadPanelSizes(); });
    // Without a saved layout the columns keep their own widths: fitting them now would fit
    // a grid that is not laid out yet.
    if (QFile::exists(
            GridLayout::filePath(QString::fromLatin1(kLayoutName), m_dgStaff->objectName())))
        GridHelpers::restoreLayout(QString::fromLatin1(kLayoutName), m_dgStaff);
}

// While browsing, the lookups are re-read with report on, so an empty dictionary warns on each
// activation. The list is then reloaded, keeping the current person.
void TfrmStaff::FrameActivate()
{
    Tframe0::FrameActivate();
    RunGuarded([this] {
        if (m_state != EditState::Browse)
            return; // the record left in edit is still there
        openLookups(true);
        openList(currentStaffId());
    });
}

// leave starts true and is replaced by askLeave's answer, so the frame is only held back while a
// record is in edit and the operator declines.
bool TfrmStaff::FrameCanLeave()
{
    bool leave = true;
    RunGuarded([&] { leave = askLeave(); });
    return leave;
}

void TfrmStaff::FrameDeactivate()
{
    // Whoever brings another frame forward asked first (FrameCanLeave); a record still in edit
    // here waits for the operator's return.
    Tframe0::FrameDeactivate();
    // The grid layout is saved on each deactivation under kLayoutName, for FrameInit to restore.
    GridHelpers::saveLayout(QString::fromLatin1(kLayoutName), m_dgStaff);
    RunGuarded([this] { storePanelSizes(); });
}

// The current id is taken before narrowing, so the person stays current when they pass the new
// condition; otherwise openList falls back to the first row. The label shows "Применен фильтр"
// alone, or followed by a space and the note.
void TfrmStaff::setSelection(const QString& condition, const QVariantList& params,
                             const QString& note, bool canToggle)
{
    const int keep = currentStaffId();
    m_selection = condition;
    m_selectionParams = params;
    m_selectionToggle = canToggle;
    m_lbFilter->setText(note.isEmpty() ? AppliedFilter : AppliedFilter + QLatin1Char(' ') + note);
    m_lbFilter->setVisible(selectionOn());
    openList(keep);
    updateActions();
}

// Reads the Подразделение text of the current view row from the proxy; an empty string when there
// is no current row.
QString TfrmStaff::currentDepart() const
{
    const QModelIndex i = m_dgStaff->currentIndex();
    return i.isValid() ? m_proxy->index(i.row(), ColDepart).data().toString() : QString();
}

QSqlDatabase TfrmStaff::database() const
{
    return m_ctx.dm().mainDb();
}

// The text holds card height, photo width and left width. Any text without exactly three
// comma-separated parts, or with a part that is not a number or is 0 or below, yields the defaults
// as a whole. For example, a 900×600 area gives defaults 300, 300, 300; "250,180,320" is taken as
// it is, and "250,0,320" gives the defaults.
TfrmStaff::PanelSizes TfrmStaff::readPanelSizes(const QString& text, const QSize& area)
{
    // Half the area's height, a third of its width for the photograph and for the record.
    PanelSizes sizes{qMax(1, area.height() / 2), qMax(1, area.width() / 3),
                     qMax(1, area.width() / 3)};
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3)
        return sizes;
    int values[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || values[i] <= 0)
            return sizes;
    }
    return {values[0], values[1], values[2]};
}

void TfrmStaff::loadPanelSizes()
{
    // The text is kept raw because the defaults depend on the area's size, which is known only
    // when the card is shown. Clearing the flag makes the next showCard apply the sizes.
    m_panelText = m_ctx.settings().get(AcsMain::FormsStaff1);
    m_panelSizesApplied = false;
}

void TfrmStaff::applyPanelSizes()
{
    // Applied when the card is first shown: only then are the panels laid out in the area.
    const QSize area = m_splitter->size();
    const PanelSizes sizes = readPanelSizes(m_panelText, area);
    // The grid keeps at least 1 px: with an area 500 high and a card of 300, the grid gets 200;
    // with an area 200 high, height becomes 301 and the grid gets 1. Width works the same way, and
    // the middle user-defined panel takes the remainder, for example 900 − 320 − 180 = 400.
    const int height = qMax(area.height(), sizes.cardHeight + 1);
    m_splitter->setSizes({height - sizes.cardHeight, sizes.cardHeight});
    const int width = qMax(area.width(), sizes.leftWidth + sizes.photoWidth + 1);
    m_spCard->setSizes(
        {sizes.leftWidth, width - sizes.leftWidth - sizes.photoWidth, sizes.photoWidth});
    m_panelSizesApplied = true;
}

void TfrmStaff::storePanelSizes()
{
    if (!m_panelSizesApplied)
        return; // never shown: the kept sizes stay
    // rows[1] is the card's height, and columns[0] and columns[2] are the left and photo widths.
    // They are written as card, photo, left, the order readPanelSizes expects. The middle panel's
    // width is not stored because it takes the remainder.
    const QList<int> rows = m_splitter->sizes(), columns = m_spCard->sizes();
    // A hidden card has no height of its own: the kept one stays.
    if (rows.size() != 2 || columns.size() != 3 || rows[1] <= 0 || columns[0] <= 0 ||
        columns[2] <= 0)
        return;
    m_ctx.settings().set(AcsMain::FormsStaff1,
                         QStringLiteral("%1,%2,%3").arg(rows[1]).arg(columns[2]).arg(columns[0]));
}

// Asks the same question as leaving. Once closing is allowed, FrameDeactivate runs so the grid
// layout and panel sizes are saved before the frame goes.
bool TfrmStaff::FrameCanClose()
{
    bool leave = true;
    RunGuarded([&] { leave = askLeave(); });
    if (!leave)
        return false;
    FrameDeactivate();
    return true;
}

// In Browse there is nothing to lose. Otherwise a "Да" drops the edit through actCancelExecute,
// which reloads the stored record, and lets the frame go.
bool TfrmStaff::askLeave()
{
    if (m_state == EditState::Browse)
        return true;
    // Enter keeps the edit: "Да" throws it away.
    if (!Msg::questionDefaultNo(QStringLiteral("Данные не сохранены.\r\nПродолжать?")))
        return false;
    actCancelExecute();
    return true;
}

// ---- the list ------------------------------------------------------------------------------

void TfrmStaff::openLookups(bool report)
{
    // The three dictionaries are kept in members and refilled into the combos, each keeping its
    // selected id. report is true only from FrameActivate, so refreshes and editor returns stay
    // silent.
    const StaffLookups lookups(m_ctx.dm().mainDb());
    m_departs = lookups.departs();
    m_ocupates = lookups.ocupates();
    m_chems = lookups.chems();
    fillCombo(m_cbDepart, m_departs);
    fillCombo(m_cbOcupate, m_ocupates);
    fillCombo(m_cbChem, m_chems);
    if (!report)
        return;
    if (m_departs.isEmpty())
        Msg::warning(QStringLiteral("Не заполнен справочник Подразделений"));
    if (m_ocupates.isEmpty())
        Msg::warning(QStringLiteral("Не заполнен справочник Должностей"));
    if (m_chems.isEmpty())
        Msg::warning(QStringLiteral("Не заполнен справочник Схем учета"));
}

// Rows are read under the current narrowing condition and its parameters. The invalid set marks
// the people drawn in red.
void TfrmStaff::openList(int staffId)
{
    const Tdm7 dm(m_ctx.dm().mainDb());
    StaffListFilter filter;
    filter.condition = m_selection;
    filter.conditionParams = m_selectionParams;
    const QList<StaffListRow> rows = dm.staffList().rows(filter);
    m_invalid = dm.invalidStaff();
    // While the model is rebuilt, the selection model's signals are blocked and m_loading is set,
    // so rowChanged and publish skip the intermediate states.
    m_loading = true;
    {
        const QSignalBlocker block(m_dgStaff->selectionModel());
        // Each of the five cells of a row carries the id and invalid flag; the tab number is
        // right-aligned.
        m_model->removeRows(0, m_model->rowCount());
        m_model->setRowCount(int(rows.size()));
        for (int r = 0; r < rows.size(); ++r) {
            const StaffListRow& s = rows[r];
            const bool invalid = m_invalid.contains(s.staffId);
            const QStringList texts{s.tabNo, s.staffName, s.ocupate, s.depart, s.chem};
            for (int c = 0; c < ColumnCount; ++c) {
                auto* item = new QStandardItem(texts[c]);
                item->setData(s.staffId, StaffIdRole);
                item->setData(invalid, InvalidRole);
                if (c == ColTabNo)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                m_model->setItem(r, c, item);
            }
        }
    }
    m_loading = false;
    // If the wanted person is absent (deleted, filtered out or id 0), the cursor goes to the first
    // row's name column. rowChanged is then called once explicitly, because the rebuild's own
    // signals were blocked.
    if (!LocateStaff(staffId) && m_proxy->rowCount() > 0)
        m_dgStaff->setCurrentIndex(m_proxy->index(0, ColName));
    rowChanged();
    if (host())
        host()->ShowRecordCount(QStringLiteral("qSTAFF0"), QStringLiteral("STAFF"));
}

// Ids of 0 or below never match. The search walks proxy rows in view order and keeps the current
// column, or Сотрудник when there is none, so the cursor does not jump columns. It returns false
// and leaves the cursor unchanged when the person is not listed.
bool TfrmStaff::LocateStaff(int staffId)
{
    if (staffId <= 0)
        return false;
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        if (m_proxy->index(r, 0).data(StaffIdRole).toInt() == staffId) {
            const int column =
                m_dgStaff->currentIndex().isValid() ? m_dgStaff->currentIndex().column() : ColName;
            const QModelIndex idx = m_proxy->index(r, column);
            m_dgStaff->setCurrentIndex(idx);
            m_dgStaff->scrollTo(idx);
            return true;
        }
    return false;
}

// 0 means no current row. Callers treat only positive ids as a person.
int TfrmStaff::currentStaffId() const
{
    const QModelIndex i = m_dgStaff->currentIndex();
    return i.isValid() ? m_proxy->index(i.row(), 0).data(StaffIdRole).toInt() : 0;
}

// Skipped during a rebuild. The record is read only while the card is part of the frame, even if
// the card is currently scrolled or obscured.
void TfrmStaff::rowChanged()
{
    if (m_loading)
        return;
    // The details are read only while the card is shown.
    if (m_pcStaff->isVisibleTo(this))
        loadCard();
    updateActions();
}

// The panel sizes are applied on the first show after loadPanelSizes. The Сведения check follows
// the visibility, and the record is loaded on show because a hidden card was not kept up to date.
void TfrmStaff::showCard(bool show)
{
    m_pcStaff->setVisible(show);
    if (show && !m_panelSizesApplied)
        applyPanelSizes();
    m_actShowAdd->setChecked(show);
    if (show)
        loadCard();
}

// Refuses outside Browse, so a row change or an outside refresh never overwrites unsaved input. No
// current row, or a record deleted meanwhile, clears the card. m_loading suppresses markEdited
// while the fields are filled. The tab number is trimmed and a missing date becomes today.
void TfrmStaff::loadCard()
{
    if (m_state != EditState::Browse)
        return;
    const int id = currentStaffId();
    const auto record = id > 0 ? StaffRepository(m_ctx.dm().mainDb()).find(id) : std::nullopt;
    if (!record) {
        clearCard();
        return;
    }
    m_record = *record;
    m_loading = true;
    m_edTabNo->setText(m_record.tabNo.trimmed());
    m_edLastName->setText(m_record.lastName);
    m_edFirstName->setText(m_record.firstName);
    m_edPatronomic->setText(m_record.patronymic);
    selectData(m_cbDepart, m_record.depart);
    selectData(m_cbOcupate, m_record.ocupate);
    selectData(m_cbChem, m_record.chem);
    {
        const QSignalBlocker block(m_edDateChem);
        m_edDateChem->setDate(m_record.dateChem.isValid() ? m_record.dateChem
                                                          : QDate::currentDate());
    }
    setPhoto(m_record.photo);
    if (m_addFields) {
        // Values are unpacked from the record's memo. Only as many edits as both lists have are
        // filled, so a mismatch leaves the extra edits untouched.
        const QStringList values = m_addFields->values(m_record.addFields);
        for (int i = 0; i < m_addEdits.size() && i < values.size(); ++i)
            m_addEdits[i]->setText(values[i]);
    }
    m_loading = false;
}

// Resetting m_record sets staffId to 0, which makes markEdited ignore typing and, in Browse,
// photoEditable false.
void TfrmStaff::clearCard()
{
    m_loading = true;
    m_record = StaffRecord();
    for (QLineEdit* e : {m_edTabNo, m_edLastName, m_edFirstName, m_edPatronomic})
        e->clear();
    for (QComboBox* c : {m_cbDepart, m_cbOcupate, m_cbChem}) {
        const QSignalBlocker block(c);
        c->setCurrentIndex(-1);
    }
    setPhoto({});
    for (TAddFldEdit* e : std::as_const(m_addEdits))
        e->clear();
    m_loading = false;
}

// Editability is refreshed every time because the record or the state may have changed since it
// was last set.
void TfrmStaff::setPhoto(const QByteArray& photo)
{
    m_record.photo = photo;
    m_pnPhoto->showPhoto(photo);
    m_pnPhoto->setEditable(photoEditable());
}

// A stored record, or a new one being inserted. With no record (id 0) outside Insert, the photo
// buttons stay off.
bool TfrmStaff::photoEditable() const
{
    return m_record.staffId != 0 || m_state == EditState::Insert;
}

// ---- editing -------------------------------------------------------------------------------

void TfrmStaff::setState(EditState state)
{
    // Every state change reruns updateActions, which also republishes the browsing flag.
    m_state = state;
    updateActions();
}

// True when some area registered a command for the slot in the registry.
bool TfrmStaff::offered(ActionSlot slot)
{
    return AreaRegistry::staffAction(slot) != nullptr;
}

// Registered, and either without an enabled test or with one that passes for the context and the
// current selection.
bool TfrmStaff::enabledOffer(ActionSlot slot) const
{
    const StaffAction* a = AreaRegistry::staffAction(slot);
    return a && (!a->enabled || a->enabled(m_ctx, m_ctx.staffSelection()));
}

// Publishes first, so the command sees the current order, selection and narrowing. Nothing happens
// when the slot is not registered.
void TfrmStaff::runOffered(ActionSlot slot)
{
    const StaffAction* a = AreaRegistry::staffAction(slot);
    if (!a)
        return;
    publish();
    a->run(m_ctx, host(), m_ctx.staffSelection(), this);
}

// Skipped during a rebuild. Listed ids follow the view's order, with the sort column and
// direction. Selected rows are sorted by row, so their ids come in display order whatever order
// they were clicked in. The narrowing is republished without its note.
void TfrmStaff::publish()
{
    if (m_loading)
        return;
    StaffSelection& out = m_ctx.staffSelection();
    QList<int> listed;
    listed.reserve(m_proxy->rowCount());
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        listed << m_proxy->index(r, 0).data(StaffIdRole).toInt();
    out.setListed(listed, m_proxy->sortColumn(), m_proxy->sortOrder() == Qt::DescendingOrder);
    QList<int> selected;
    if (m_dgStaff->selectionModel()) {
        QModelIndexList rows = m_dgStaff->selectionModel()->selectedRows();
        std::sort(rows.begin(), rows.end(),
                  [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
        for (const QModelIndex& i : rows)
            selected << i.data(StaffIdRole).toInt();
    }
    out.setSelected(selected);
    out.setCurrent(currentStaffId(), currentDepart());
    out.setBrowsing(m_state == EditState::Browse);
    out.setNarrowing({m_selection, m_selectionParams, QString(), m_selectionToggle});
}

// Typing on a loaded record in Browse switches to Edit by itself; in Edit or Insert the state
// stays.
void TfrmStaff::markEdited()
{
    if (m_loading || m_state != EditState::Browse)
        return;
    if (m_record.staffId == 0) {
        // Nothing to edit: the typing is undone by the next row.
        return;
    }
    setState(EditState::Edit);
}

// any needs a current row with a positive id. While editing, the grid is disabled so the cursor
// cannot leave the unsaved record, and only Post and Cancel work. Apply selection also needs
// m_selectionToggle. Each call republishes the state.
void TfrmStaff::updateActions()
{
    const bool browsing = m_state == EditState::Browse;
    const bool any = m_proxy->rowCount() > 0 && currentStaffId() > 0;
    m_actAdd->setEnabled(browsing);
    for (QAction* a : {m_actEdit, m_actDelete, m_actSortAZ, m_actSortZA, m_actFind, m_actExport})
        a->setEnabled(browsing && any);
    m_DataSetRefresh1->setEnabled(browsing);
    publish();
    m_actFilt->setEnabled(browsing && enabledOffer(ActionSlot::StaffSelectionBuild));
    m_actFiltDepart->setEnabled(browsing && enabledOffer(ActionSlot::StaffSelectionByDepartment));
    m_actMakeFilt->setEnabled(browsing && enabledOffer(ActionSlot::StaffSelectionApply) &&
                              m_selectionToggle);
    m_actWorkTime->setEnabled(browsing && enabledOffer(ActionSlot::StaffWorkTime));
    m_actPrint->setEnabled(browsing && any && enabledOffer(ActionSlot::StaffPrint));
    m_actMakeFilt->setChecked(selectionOn());
    m_actShowAdd->setEnabled(browsing); // the card stays in view while it is edited
    m_actPost->setEnabled(!browsing);
    m_actCancel->setEnabled(!browsing);
    m_btPost->setEnabled(!browsing);
    m_btCancel->setEnabled(!browsing);
    m_dgStaff->setEnabled(browsing);
    m_pnPhoto->setEditable(photoEditable());
}

// The card is shown first, which may load the current person, and then cleared. Defaults go in
// under m_loading with signals blocked so they are not counted as typing: today's date, the first
// item of each combo (or none if empty), and the default values of the user-defined fields. Then
// Insert is set and focus goes to the tab number.
void TfrmStaff::actAddExecute()
{
    if (m_state != EditState::Browse)
        return;
    if (!m_pcStaff->isVisible())
        showCard(true);
    clearCard();
    m_loading = true;
    m_record.dateChem = QDate::currentDate();
    {
        const QSignalBlocker block(m_edDateChem);
        m_edDateChem->setDate(m_record.dateChem);
    }
    // The first department and position by name and the first scheme.
    for (QComboBox* c : {m_cbDepart, m_cbOcupate, m_cbChem}) {
        const QSignalBlocker block(c);
        c->setCurrentIndex(c->count() > 0 ? 0 : -1);
    }
    if (m_addFields) {
        const QStringList values = m_addFields->values(QString());
        for (int i = 0; i < m_addEdits.size() && i < values.size(); ++i)
            m_addEdits[i]->setText(values[i]);
    }
    m_loading = false;
    setState(EditState::Insert);
    m_edTabNo->setFocus();
}

// Needs a current person. The card is shown and loaded first, then Edit is set and focus goes to
// the last name.
void TfrmStaff::actEditExecute()
{
    if (m_state != EditState::Browse || currentStaffId() <= 0)
        return;
    if (!m_pcStaff->isVisible())
        showCard(true);
    setState(EditState::Edit);
    m_edLastName->setFocus();
}

// Starts from m_record so fields the card does not show carry over. In Insert the id is zeroed so
// the save creates a new person. An empty combo has invalid currentData, which gives 0. The
// user-defined values are packed back into one memo.
StaffRecord TfrmStaff::recordFromCard() const
{
    StaffRecord r = m_record;
    if (m_state == EditState::Insert)
        r.staffId = 0;
    r.tabNo = m_edTabNo->text();
    r.lastName = m_edLastName->text();
    r.firstName = m_edFirstName->text();
    r.patronymic = m_edPatronomic->text();
    r.depart = m_cbDepart->currentData().toInt();
    r.ocupate = m_cbOcupate->currentData().toInt();
    r.chem = m_cbChem->currentData().toInt();
    r.dateChem = m_edDateChem->date();
    if (m_addFields) {
        QStringList values;
        for (TAddFldEdit* e : m_addEdits)
            values << e->text();
        r.addFields = m_addFields->memo(values);
    }
    return r;
}

// On a StaffError the warning is shown and the state is kept. On success, Browse is set before
// openList because loadCard, reached through rowChanged, refuses outside Browse; the list then
// reopens on the returned id, and others are told through staffChanged.
void TfrmStaff::actPostExecute()
{
    if (m_state == EditState::Browse)
        return;
    int id = 0;
    try {
        id = StaffRepository(m_ctx.dm().mainDb()).save(recordFromCard());
    } catch (const StaffError& e) {
        Msg::warning(e.text());
        return; // the record stays in edit
    }
    setState(EditState::Browse);
    openList(id);
    Q_EMIT m_ctx.staffChanged(id);
}

// Browse is set before loadCard for the same reason. The card reverts to the stored record, or is
// cleared when there is none, as after an Insert from an empty list. Focus returns to the grid.
void TfrmStaff::actCancelExecute()
{
    if (m_state == EditState::Browse)
        return;
    setState(EditState::Browse);
    loadCard();
    m_dgStaff->setFocus();
}

// Needs Browse and a current person. The name and the person's loaded passes are read before
// asking. If passes are loaded, requireLink must succeed, otherwise the warning is shown and
// nothing is deleted. The question defaults to No.
void TfrmStaff::actDeleteExecute()
{
    const int id = currentStaffId();
    if (m_state != EditState::Browse || id <= 0)
        return;
    const QString name = StaffListQuery(m_ctx.dm().mainDb()).nameOf(id);
    const StaffDeletion::Loaded loaded = StaffDeletion(m_ctx.dm().mainDb()).loaded(id);
    if (loaded.any()) {
        try {
            StaffDeletion::requireLink();
        } catch (const StaffError& e) {
            Msg::warning(e.text());
            return;
        }
    }
    if (!Msg::questionDefaultNo(StaffDeletion::question(name, loaded)))
        return;
    // The next person takes the current row's place.
    const int row = m_dgStaff->currentIndex().row();
    // Next is the row below, or else the row above, or else 0. For example, deleting row 4 of 10
    // takes row 5's id, the last row 9 takes row 8's, and a single row gives 0, so openList lands
    // on the first row.
    const int next = row + 1 < m_proxy->rowCount()
                         ? m_proxy->index(row + 1, 0).data(StaffIdRole).toInt()
                         : (row > 0 ? m_proxy->index(row - 1, 0).data(StaffIdRole).toInt() : 0);
    // With loaded passes, the deletion runs as a job in the log window over TDMF, with its log.
    // Without them it runs directly with no log. The window is a local whose exec() blocks here.
    if (loaded.any()) {
        // The bans go to the controllers from the log window, as a withdrawal's do.
        TfrmLog window(this);
        window.Prepare();
        window.setExplanation(StaffDeletion::intro());
        TfrmLog* w = &window;
        TDMF* dmf = &m_ctx.dmf();
        window.setWorker([w, dmf, id] {
            SyncWorkers::RunJob(*w, *dmf, [id](TDMF& d, ISyncLog& log) {
                StaffDeletion(d.database()).run(id, d, &log);
            });
        });
        window.exec();
    } else {
        StaffDeletion(m_ctx.dm().mainDb()).run(id, m_ctx.dmf(), nullptr);
    }
    // If the person is still found after the run, the cursor stays on them; otherwise it moves to
    // next. staffChanged is emitted either way.
    openList(StaffRepository(m_ctx.dm().mainDb()).find(id) ? id : next);
    Q_EMIT m_ctx.staffChanged(id);
}

void TfrmStaff::actShowAddExecute()
{
    // Toggles the card; showCard keeps the Сведения check in step.
    showCard(!m_pcStaff->isVisible());
}

// Only in Browse. The shared find dialog gets the grid, the tab-number and name columns, and the
// id role to search and position with.
void TfrmStaff::actFindExecute()
{
    if (m_state != EditState::Browse)
        return;
    TfrmFIND& find = StaffDialogs::find(m_ctx.dm().mainDb());
    find.findStaff(m_dgStaff, ColTabNo, ColName, StaffIdRole);
}

// Sorts by the current cell's column and does nothing without a current cell. The person is then
// found again.
void TfrmStaff::actSortExecute(bool descending)
{
    const QModelIndex current = m_dgStaff->currentIndex();
    if (!current.isValid())
        return;
    const int keep = currentStaffId();
    m_proxy->sort(current.column(), descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    LocateStaff(keep);
}

void TfrmStaff::actExportExecute()
{
    // Exports the grid as displayed, in its current order.
    GridHelpers::exportToSpreadsheet(m_dgStaff, QStringLiteral("Персонал"));
}

// Only in Browse: lookups are re-read silently and the list is reloaded, keeping the current
// person.
void TfrmStaff::DataSetRefresh1Execute()
{
    if (m_state != EditState::Browse)
        return;
    openLookups(false);
    openList(currentStaffId());
}

// ---- the photograph ------------------------------------------------------------------------

void TfrmStaff::loadPhoto()
{
    // Only while the photo is editable. An empty optional from fromFile leaves the photograph as
    // it was.
    if (!photoEditable())
        return;
    // A file that is no picture clears the picture.
    if (const std::optional<QByteArray> photo = StaffPhotoPanel::fromFile())
        replacePhoto(*photo);
}

void TfrmStaff::pastePhoto()
{
    // Same rule as loading from a file: an empty optional leaves the photo unchanged.
    if (!photoEditable())
        return;
    if (const std::optional<QByteArray> photo = StaffPhotoPanel::fromClipboard())
        replacePhoto(*photo);
}

void TfrmStaff::deletePhoto()
{
    // Needs an editable record that has a photo, and the operator's confirmation.
    if (!photoEditable() || m_record.photo.isEmpty())
        return;
    if (!Msg::question(QStringLiteral("Подтвердите удаление фотографии")))
        return;
    replacePhoto({});
}

// Changing the photo of a browsed record starts an edit, so it is stored only by Post together
// with the record, and Cancel reloads the old one.
void TfrmStaff::replacePhoto(const QByteArray& photo)
{
    if (m_state == EditState::Browse)
        setState(EditState::Edit);
    setPhoto(photo);
}

// 0 opens departments, 1 positions, and anything else the schemes. Afterwards the lookups are
// re-read. In Browse the card is reloaded so the combos show the record's values; in an edit,
// fillCombo has already kept each combo's selection.
void TfrmStaff::openListEditor(int which)
{
    if (which == 0)
        ListerOpenList(QStringLiteral("Depart"));
    else if (which == 1)
        ListerOpenList(QStringLiteral("Ocupates"));
    else
        ListerEditChems();
    openLookups(false);
    if (m_state == EditState::Browse)
        loadCard();
    else {
        selectData(m_cbDepart, m_cbDepart->currentData().toInt());
    }
}

// ---- keys ----------------------------------------------------------------------------------

bool TfrmStaff::eventFilter(QObject* watched, QEvent* event)
{
    // On the grid, Enter shows the card and Esc hides it when shown; an Esc with the card hidden
    // goes on to the base. In the card's watched widgets, Esc cancels an edit and Enter in a line
    // edit moves focus on. Returning true consumes the key.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == m_dgStaff) {
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                RunGuarded([this] { showCard(true); });
                return true;
            }
            if (key == Qt::Key_Escape && m_pcStaff->isVisible()) {
                RunGuarded([this] { showCard(false); });
                return true;
            }
        } else if (key == Qt::Key_Escape && m_state != EditState::Browse) {
            RunGuarded([this] { actCancelExecute(); });
            return true;
        } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
                   qobject_cast<QLineEdit*>(watched)) {
            // Enter in a field moves on to the next one.
            focusNextChild();
            return true;
        }
    }
    // When the panel is resized, the edits are stretched to its width, never below 40. For
    // example, a width of 400 gives 290 and a width of 100 gives 40. The event still goes to the
    // base filter.
    if (watched == m_pnAddFields && event->type() == QEvent::Resize) {
        const int width = m_pnAddFields->width();
        for (TAddFldEdit* e : std::as_const(m_addEdits))
            e->setGeometry(98, e->y(), std::max(width - 98 - 12, 40), e->height());
    }
    return Tframe0::eventFilter(watched, event);
}

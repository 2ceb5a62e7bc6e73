/*
 * A modal dialog that edits the access schedules of one device. The first tab lists the device's
 * zones, and a zone can be renamed in its cell. The second tab shows the intervals of the current
 * zone for the chosen weekday. Every handler writes through ZoneStore and then rebuilds the
 * affected table with loadZones or loadIntervals, so the tables always show what is stored.
 * QSignalBlockers and the m_loading flag keep these rebuilds from triggering the edit handlers
 * again. The Copy button opens TTZoneAccForm, which targets other days or other zones depending on
 * the tab shown.
 */
#include "configuration/ui/timzonform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "configuration/timezones.h"
#include "configuration/ui/tzoneaccform.h"
#include "configuration/zonestore.h"

namespace {
// Tries the four formats in order and returns the first match, passed through TimeZones::toMinute.
// For example, "9:30" matches "H:mm" and "09:30:15" matches "HH:mm:ss", while "930" matches none
// and yields an invalid QTime.
QTime parseTime(const QString& text)
{
    // Trimming lets " 09:30 " parse the same as "09:30".
    const QString t = text.trimmed();
    for (const char* format : {"H:mm", "HH:mm", "H:mm:ss", "HH:mm:ss"}) {
        const QTime time = QTime::fromString(t, QString::fromLatin1(format));
        if (time.isValid())
            return TimeZones::toMinute(time);
    }
    // The invalid QTime is what intervalEdited checks to reject the typed text.
    return QTime();
}
} // namespace

// Builds both tabs and the button row, connects the signals, then loads the device name, zones and
// intervals. Each step of that load runs inside RunGuarded.
TTimZonForm::TTimZonForm(const QSqlDatabase& db, int deviceId, QWidget* parent)
    : QDialog(parent), m_db(db), m_deviceId(deviceId)
{
    setObjectName(QStringLiteral("TimZonForm"));
    setWindowTitle(QStringLiteral("Настройка графиков доступа"));
    setProperty("helpContext", 620);
    setModal(true);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcZones"));

    auto* zonesPage = new QWidget;
    zonesPage->setObjectName(QStringLiteral("tsZones"));
    auto* zonesTitle = new QLabel(QStringLiteral("Список графиков доступа"), zonesPage);
    // A single name column; loadZones stores each row's zone number in the item's Qt::UserRole.
    m_dgZones = new QTableWidget(0, 1, zonesPage);
    m_dgZones->setObjectName(QStringLiteral("dgZones"));
    m_dgZones->setHorizontalHeaderLabels({QStringLiteral("Наименование")});
    m_dgZones->horizontalHeader()->setStretchLastSection(true);
    m_dgZones->verticalHeader()->hide();
    m_dgZones->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_dgZones->setSelectionMode(QAbstractItemView::SingleSelection);
    zonesTitle->setBuddy(m_dgZones);
    auto* zl = new QVBoxLayout(zonesPage);
    zl->addWidget(zonesTitle);
    zl->addWidget(m_dgZones);

    auto* intervalsPage = new QWidget;
    intervalsPage->setObjectName(QStringLiteral("tsIntervals"));
    m_lbZone = new QLabel(intervalsPage);
    m_lbZone->setObjectName(QStringLiteral("lbZone"));
    // Button ids are the day numbers 1..TimeZones::Days, so idClicked passes the day straight to
    // selectDay. loadIntervals checks the button through m_days->button(m_day).
    m_days = new QButtonGroup(this);
    m_days->setExclusive(true);
    auto* dayRow = new QHBoxLayout;
    for (int day = 1; day <= TimeZones::Days; ++day) {
        auto* b = new QToolButton(intervalsPage);
        b->setObjectName(QStringLiteral("sbDay%1").arg(day));
        b->setText(ZoneStore::dayName(day));
        b->setCheckable(true);
        b->setProperty("tag", day);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_days->addButton(b, day);
        dayRow->addWidget(b);
    }
    // Columns are begin, end and state (StateColumn = 2). The begin item's Qt::UserRole carries
    // the interval id that the edit handlers pass to ZoneStore.
    m_dgIntervals = new QTableWidget(0, 3, intervalsPage);
    m_dgIntervals->setObjectName(QStringLiteral("dgIntervals"));
    m_dgIntervals->setHorizontalHeaderLabels({QStringLiteral("Начало интервала"),
                                              QStringLiteral("Конец интервала"),
                                              QStringLiteral("Состояние доступа")});
    m_dgIntervals->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_dgIntervals->verticalHeader()->hide();
    m_dgIntervals->setSelectionMode(QAbstractItemView::SingleSelection);
    m_dgIntervals->setToolTip(QStringLiteral("Время вводится как чч:мм; двойной щелчок по "
                                             "состоянию включает или выключает интервал"));
    auto* il = new QVBoxLayout(intervalsPage);
    il->addWidget(m_lbZone);
    il->addLayout(dayRow);
    il->addWidget(m_dgIntervals);

    // Both tab texts start empty. Tab 0 gets the device name from the initial load, and tab 1 gets
    // the zone name on every loadIntervals.
    m_pages->addTab(zonesPage, QString());
    m_pages->addTab(intervalsPage, QString());

    m_btCopy = new QPushButton(QStringLiteral("Копировать"), this);
    m_btCopy->setObjectName(QStringLiteral("btCopy"));
    m_btCopy->setToolTip(QStringLiteral("Копирование временных интервалов"));
    // With autoDefault off, neither button becomes the default when focused.
    m_btCopy->setAutoDefault(false);
    m_btClose = new QPushButton(QStringLiteral("Закрыть"), this);
    m_btClose->setObjectName(QStringLiteral("btClose"));
    m_btClose->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btCopy);
    buttons->addStretch();
    buttons->addWidget(m_btClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(buttons);
    resize(640, 380);

    // zoneRenamed ignores changes made while m_loading is set. loadZones also blocks the table's
    // signals while it fills it.
    connect(m_dgZones, &QTableWidget::itemChanged, this, &TTimZonForm::zoneRenamed);
    // The intervals reload whenever the current zone row moves, except while loadZones is
    // refilling the zone table.
    connect(m_dgZones, &QTableWidget::currentCellChanged, this, [this] {
        if (!m_loading)
            RunGuarded([this] { loadIntervals(); });
    });
    connect(m_dgIntervals, &QTableWidget::itemChanged, this, &TTimZonForm::intervalEdited);
    connect(m_dgIntervals, &QTableWidget::cellDoubleClicked, this,
            &TTimZonForm::intervalDoubleClicked);
    connect(m_days, &QButtonGroup::idClicked, this, [this](int day) { selectDay(day); });
    connect(m_pages, &QTabWidget::currentChanged, this, &TTimZonForm::tabChanged);
    connect(m_btCopy, &QPushButton::clicked, this, &TTimZonForm::copyIntervals);
    connect(m_btClose, &QPushButton::clicked, this, &QDialog::accept);

    // QDate numbers Monday as 1 through Sunday as 7, the same numbering used by the day buttons
    // and ZoneStore::dayName.
    m_day = QDate::currentDate().dayOfWeek(); // Sunday is 7
    // loadZones must run before loadIntervals, because currentZone() reads the zone rows it
    // creates.
    RunGuarded([this] {
        m_pages->setTabText(0, ZoneStore(m_db).deviceName(m_deviceId));
        loadZones();
        loadIntervals();
    });
}

// A missing current row (-1) is treated as row 0. An empty table gives zone 0, because no item
// exists.
int TTimZonForm::currentZone() const
{
    const int row = qMax(0, m_dgZones->currentRow());
    const QTableWidgetItem* item = m_dgZones->item(row, 0);
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

// Scans every row. A zone number that is not listed leaves the selection unchanged. setCurrentCell
// emits currentCellChanged, so the intervals reload through the constructor's handler.
void TTimZonForm::selectZone(int zone)
{
    for (int row = 0; row < m_dgZones->rowCount(); ++row)
        if (m_dgZones->item(row, 0)->data(Qt::UserRole).toInt() == zone)
            m_dgZones->setCurrentCell(row, 0);
}

// A day outside 1..TimeZones::Days is ignored, and m_day keeps its value.
void TTimZonForm::selectDay(int day)
{
    if (day < 1 || day > TimeZones::Days)
        return;
    m_day = day;
    RunGuarded([this] { loadIntervals(); });
}

// Refills the zone table from ZoneStore::zones, which creates the default zones when the device
// has none.
void TTimZonForm::loadZones()
{
    m_loading = true;
    // While blocked, filling the items does not reach zoneRenamed and the cell moves do not reload
    // the intervals.
    const QSignalBlocker block(m_dgZones);
    // Keeps the row index, not the zone number, so the same position is reselected after the
    // refill.
    const int keep = qMax(0, m_dgZones->currentRow());
    const QList<ZoneStore::Zone> zones = ZoneStore(m_db).zones(m_deviceId);
    m_dgZones->setRowCount(int(zones.size()));
    for (int i = 0; i < zones.size(); ++i) {
        auto* item = new QTableWidgetItem(zones[i].name);
        item->setData(Qt::UserRole, zones[i].zone);
        m_dgZones->setItem(i, 0, item);
    }
    // Clamps the kept row to the new size. For example, row 5 with 3 zones becomes row 2. With no
    // zones the index is -1, which leaves no current cell.
    m_dgZones->setCurrentCell(qMin(keep, int(zones.size()) - 1), 0);
    m_loading = false;
}

// Rebuilds the interval table for currentZone() and m_day. It first updates the tab title, the
// label and the checked day button.
void TTimZonForm::loadIntervals()
{
    const int zone = currentZone();
    ZoneStore store(m_db);
    const QString name = store.zoneName(m_deviceId, zone);
    m_pages->setTabText(1, QStringLiteral("Интервалы доступа [ ") + name + QStringLiteral(" ]"));
    m_lbZone->setText(name);
    // Keeps the exclusive day group in step with m_day after selectDay or the initial load.
    if (QAbstractButton* b = m_days->button(m_day))
        b->setChecked(true);
    // ZoneStore::intervals throws for the free zone or a zone number out of range. It creates
    // default intervals when the day has none.
    const QList<ZoneStore::Interval> intervals = store.intervals(m_deviceId, zone, m_day);
    // The blocker keeps the rebuilt cells from reaching intervalEdited.
    const QSignalBlocker block(m_dgIntervals);
    const int keep = qMax(0, m_dgIntervals->currentRow());
    m_dgIntervals->setRowCount(int(intervals.size()));
    const QIcon on = style()->standardIcon(QStyle::SP_DialogApplyButton);
    const QIcon off = style()->standardIcon(QStyle::SP_DialogCancelButton);
    for (int row = 0; row < intervals.size(); ++row) {
        const ZoneStore::Interval& i = intervals[row];
        auto* begin = new QTableWidgetItem(i.begin.toString(QStringLiteral("HH:mm")));
        begin->setData(Qt::UserRole, i.id);
        m_dgIntervals->setItem(row, 0, begin);
        m_dgIntervals->setItem(row, 1,
                               new QTableWidgetItem(i.end.toString(QStringLiteral("HH:mm"))));
        // The icon, the text and the stored flag all follow Interval::active().
        auto* state = new QTableWidgetItem(i.active() ? on : off,
                                           i.active() ? QStringLiteral("Доступ разрешен")
                                                      : QStringLiteral("Нет доступа"));
        // The state cell lacks ItemIsEditable, so a double click on it toggles the interval
        // instead of opening an editor.
        state->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // The stored flag is read back by intervalEdited as wasActive.
        state->setData(Qt::UserRole, i.active());
        m_dgIntervals->setItem(row, StateColumn, state);
    }
    // Restores the previous row, clamped to the new row count, and the previous column. This is
    // skipped when the table is empty.
    if (m_dgIntervals->rowCount() > 0)
        m_dgIntervals->setCurrentCell(qMin(keep, m_dgIntervals->rowCount() - 1),
                                      qMax(0, m_dgIntervals->currentColumn()));
}

// Stores the edited name of the zone held in the item's Qt::UserRole. Changes made during
// loadZones are ignored.
void TTimZonForm::zoneRenamed(QTableWidgetItem* item)
{
    if (m_loading)
        return;
    const int zone = item->data(Qt::UserRole).toInt();
    RunGuarded([&] {
        try {
            // On failure, loadZones puts the stored name back into the cell, and the error is
            // rethrown to RunGuarded.
            ZoneStore(m_db).renameZone(m_deviceId, zone, item->text());
        } catch (...) {
            loadZones();
            throw;
        }
        // Reloading after a successful rename puts the new name into the tab title and the label.
        loadIntervals();
    });
}

// Parses both time cells of the edited row and stores them as one interval. Edits to the state
// column are not handled here.
void TTimZonForm::intervalEdited(QTableWidgetItem* item)
{
    const int row = item->row();
    const QTableWidgetItem* beginItem = m_dgIntervals->item(row, 0);
    const QTableWidgetItem* endItem = m_dgIntervals->item(row, 1);
    if (!beginItem || !endItem || item->column() == StateColumn)
        return;
    const QTime begin = parseTime(beginItem->text());
    QTime end = parseTime(endItem->text());
    // The begin of an inactive interval typed first: its end follows until it is typed.
    const bool wasActive = m_dgIntervals->item(row, StateColumn) &&
                           m_dgIntervals->item(row, StateColumn)->data(Qt::UserRole).toBool();
    // Example: an inactive interval shows 00:00–00:00, and the user types 08:00 as the begin. The
    // end 00:00 would fall before the begin, which setInterval rejects, so the end is raised to
    // 08:00 until the user types it.
    if (item->column() == 0 && !wasActive && begin.isValid() && end.isValid() && end < begin)
        end = begin;
    // The interval id always comes from the begin cell, whichever cell was edited.
    const int id = beginItem->data(Qt::UserRole).toInt();
    RunGuarded([&] {
        try {
            if (!begin.isValid() || !end.isValid())
                throw ConfigurationError(
                    QStringLiteral("Время интервала вводится как чч:мм, например 09:30"));
            // setInterval rejects an end before the begin, and it writes nothing when the times
            // are unchanged.
            ZoneStore(m_db).setInterval(m_deviceId, currentZone(), m_day, id, begin, end);
        } catch (...) {
            // The edit is cancelled: the stored interval is shown again.
            loadIntervals();
            // Rethrown after the reload, so the stored times are back in the cells before the
            // error reaches RunGuarded.
            throw;
        }
        // The reload shows the stored text in HH:mm form; for example, "9:30" is shown as "09:30".
        loadIntervals();
    });
}

// A double click on the state cell toggles that interval. Clicks on the time columns fall through
// to the normal editor.
void TTimZonForm::intervalDoubleClicked(int row, int column)
{
    if (column != StateColumn)
        return;
    const QTableWidgetItem* beginItem = m_dgIntervals->item(row, 0);
    if (!beginItem)
        return;
    const int id = beginItem->data(Qt::UserRole).toInt();
    RunGuarded([&] {
        // ZoneStore::toggleInterval turns an inactive interval into 09:00–18:00 and an active one
        // into 00:00–00:00.
        ZoneStore(m_db).toggleInterval(m_deviceId, currentZone(), m_day, id);
        loadIntervals();
        const int last = m_dgIntervals->rowCount() - 1;
        // Moves the current cell to the next row, or to the one above when on the last row. With
        // rows 0..2, row 0 goes to 1 and row 2 goes to 1; a single row stays at 0.
        m_dgIntervals->setCurrentCell(row < last ? row + 1 : qMax(0, row - 1), StateColumn);
    });
}

// Switching to the intervals tab (index 1) rebuilds it from the store.
void TTimZonForm::tabChanged(int index)
{
    if (index == 1)
        RunGuarded([this] { loadIntervals(); });
}

// The tab shown decides the mode. On tab 1, the current day's intervals are copied to other days
// of the current zone. On tab 0, the current zone's intervals are copied to other zones.
void TTimZonForm::copyIntervals()
{
    RunGuarded([this] {
        // An edit still open in a cell is committed when its editor loses the focus (to the
        // button); the copy then reads what was stored.
        ZoneStore store(m_db);
        const int zone = currentZone();
        const bool days = m_pages->currentIndex() == 1;
        TTZoneAccForm form(days ? TTZoneAccForm::CopyDays : TTZoneAccForm::CopyZones, this);
        if (days) {
            form.setPrompt(QStringLiteral("Выберите дни недели  на которые хотите скопировать "
                                          "интервалы"),
                           QStringLiteral("Копирование с ") + ZoneStore::dayGenitive(m_day));
            // The source day is left out of the list of targets.
            for (int day = 1; day <= TimeZones::Days; ++day)
                if (day != m_day)
                    form.addItem(day, ZoneStore::dayName(day));
        } else {
            form.setPrompt(QStringLiteral("Выберите графики доступа на которые хотите "
                                          "скопировать интервалы"),
                           QStringLiteral("Копирование с ") + store.zoneName(m_deviceId, zone));
            // zones() is called without the free zone, and the source zone is skipped, so only
            // other editable zones are offered.
            for (const ZoneStore::Zone& z : store.zones(m_deviceId))
                if (z.zone != zone)
                    form.addItem(z.zone, z.name);
        }
        // Cancelling copies nothing and leaves the tables as they were.
        if (form.exec() != QDialog::Accepted)
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The destructor restores the cursor on every exit from this scope, including an exception
        // thrown by the copy.
        struct Restore
        {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        if (days)
            store.copyDay(m_deviceId, zone, m_day, form.checkedValues());
        else
            store.copyZone(m_deviceId, zone, form.checkedValues());
        // The reload shows the intervals now stored for the current zone and day.
        loadIntervals();
    });
}

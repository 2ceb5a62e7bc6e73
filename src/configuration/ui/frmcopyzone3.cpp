/*
 * Runs the dialog that applies an access template to a chosen set of people. The constructor fills
 * the staff grid from the caller's list or from AccessTemplates, then loadTemplates fills the
 * combo, which calls showContent for the chosen template's devices, which calls updateSelection
 * for the counter and the OK button. Each combo item carries the template's id as data; each staff
 * row carries the person's id in column 0, and accept hands both to AccessTemplates::apply.
 * ApplyAccessTemplate opens the dialog only when at least one template exists and reports whether
 * anything was copied.
 */
#include "configuration/ui/frmcopyzone3.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/dialogbuttons.h"
#include "app/ui/slotguard.h"
#include "common/messageservice.h"

namespace {
// Both grids are built here as read-only grids that select whole rows; the caller sets the
// selection mode.
QTableWidget* makeGrid(QWidget* parent, const char* name, const QStringList& headers)
{
    auto* grid = new QTableWidget(0, int(headers.size()), parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setHorizontalHeaderLabels(headers);
    // Names stay on one line: the columns take their contents' widths, the last one the rest.
    grid->setWordWrap(false);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    return grid;
}

// The columns as wide as their titles and contents; the width they need all together.
int fitColumns(QTableWidget* grid)
{
    // Sums the frame on both sides, a vertical scroll bar's hinted width and every column's width
    // after fitting; e.g. frame 1, scroll bar 17, columns 200+120+150+100 give 2+17+570 = 589.
    grid->resizeColumnsToContents();
    int width = 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < grid->columnCount(); ++c)
        width += grid->horizontalHeader()->sectionSize(c);
    return width;
}
} // namespace

TfrmCopyZone3::TfrmCopyZone3(const QSqlDatabase& db, const QList<AccessTemplates::StaffRow>& staff,
                             QWidget* parent)
    : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("frmCopyZone3"));
    setWindowTitle(QStringLiteral("Копирование шаблона доступа"));
    setModal(true);

    auto* templLabel = new QLabel(QStringLiteral("Шаблоны допуска"), this);
    m_cbTemplates = new QComboBox(this);
    m_cbTemplates->setObjectName(QStringLiteral("cbTemplates"));
    templLabel->setBuddy(m_cbTemplates);
    m_btDelete = new QPushButton(QStringLiteral("Удалить шаблон"), this);
    m_btDelete->setObjectName(QStringLiteral("btDelete"));
    m_btDelete->setAutoDefault(false);
    m_dgContent = makeGrid(
        this, "dgContent",
        {QStringLiteral("Устройство"), QStringLiteral("График доступа"), QStringLiteral("Права")});
    m_dgContent->setSelectionMode(QAbstractItemView::NoSelection);
    m_dgContent->setFocusPolicy(Qt::NoFocus);

    auto* staffLabel = new QLabel(QStringLiteral("Сотрудники"), this);
    auto* hint = new QLabel(
        QStringLiteral("Выбирите сотрудников для которых будет применен шаблон доступа"), this);
    // The people's ids ride in column 0 of this grid (see the fill below) and are read back by
    // selectedStaff.
    m_dgStaff = makeGrid(this, "dgStaff",
                         {QStringLiteral("Сотрудник"), QStringLiteral("Должность"),
                          QStringLiteral("Подразделение"), QStringLiteral("График")});
    // A click toggles a person's selection.
    m_dgStaff->setSelectionMode(QAbstractItemView::MultiSelection);
    staffLabel->setBuddy(m_dgStaff);
    m_lbSelected = new QLabel(this);
    m_lbSelected->setObjectName(QStringLiteral("lbSelected"));
    m_btSelectAll = new QPushButton(QStringLiteral("Выделить все"), this);
    m_btSelectAll->setObjectName(QStringLiteral("btSelectAll"));
    m_btSelectAll->setAutoDefault(false);
    m_btClearAll = new QPushButton(QStringLiteral("Отменить все"), this);
    m_btClearAll->setObjectName(QStringLiteral("btClearAll"));
    m_btClearAll->setAutoDefault(false);
    // The dialog connects its buttons itself.
    const DialogButtons buttons =
        DialogButtons::make(this, QStringLiteral("ОК"), QStringLiteral("Отмена"), false);
    m_btOK = buttons.ok;
    m_btCancel = buttons.cancel;

    auto* templRow = new QHBoxLayout;
    templRow->addWidget(templLabel);
    templRow->addWidget(m_cbTemplates, 1);
    templRow->addWidget(m_btDelete);
    auto* marks = new QHBoxLayout;
    marks->addWidget(m_btSelectAll);
    marks->addWidget(m_btClearAll);
    marks->addStretch();
    marks->addWidget(m_lbSelected);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(templRow);
    layout->addWidget(m_dgContent, 2);
    layout->addWidget(staffLabel);
    layout->addWidget(hint);
    layout->addWidget(m_dgStaff, 3);
    layout->addLayout(marks);
    layout->addWidget(buttons.box);
    resize(680, 560);
    setTabOrder(m_cbTemplates, m_btDelete);
    setTabOrder(m_btDelete, m_dgStaff);
    setTabOrder(m_dgStaff, m_btSelectAll);
    setTabOrder(m_btSelectAll, m_btClearAll);
    setTabOrder(m_btClearAll, m_btOK);
    setTabOrder(m_btOK, m_btCancel);

    connect(m_cbTemplates, &QComboBox::currentIndexChanged, this,
            [this] { RunGuarded([this] { showContent(); }); });
    connect(m_btDelete, &QPushButton::clicked, this, &TfrmCopyZone3::deleteTemplate);
    connect(m_btSelectAll, &QPushButton::clicked, this, &TfrmCopyZone3::selectAll);
    connect(m_btClearAll, &QPushButton::clicked, this, &TfrmCopyZone3::clearSelection);
    connect(m_btOK, &QPushButton::clicked, this, &TfrmCopyZone3::accept);
    connect(m_btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Every change of the staff selection refreshes the counter and decides whether OK is enabled.
    connect(m_dgStaff->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmCopyZone3::updateSelection);

    // The staff rows are filled before loadTemplates, because loadTemplates ends in
    // updateSelection, which shows the row count; the buttons already exist, since updateSelection
    // enables or disables m_btOK.
    RunGuarded([&] {
        // An empty list from the caller means every person known to AccessTemplates.
        const QList<AccessTemplates::StaffRow> people =
            staff.isEmpty() ? AccessTemplates(m_db).staff() : staff;
        m_dgStaff->setRowCount(int(people.size()));
        for (int row = 0; row < people.size(); ++row) {
            auto* name = new QTableWidgetItem(people[row].name);
            // The id stored here is what selectedStaff returns for this row.
            name->setData(Qt::UserRole, people[row].id);
            m_dgStaff->setItem(row, 0, name);
            m_dgStaff->setItem(row, 1, new QTableWidgetItem(people[row].position));
            m_dgStaff->setItem(row, 2, new QTableWidgetItem(people[row].department));
            m_dgStaff->setItem(row, 3, new QTableWidgetItem(people[row].schedule));
        }
        loadTemplates(0);
    });
    // Wide enough for the names, within the screen (beyond it the grids scroll sideways).
    const int wanted = std::max(fitColumns(m_dgStaff), fitColumns(m_dgContent)) +
                       layout->contentsMargins().left() + layout->contentsMargins().right();
    // Without a screen the limit is the wanted width itself, so min(wanted, limit) is just wanted.
    int limit = wanted;
    if (const QScreen* s = screen())
        limit = s->availableGeometry().width() - 40;
    // The dialog only grows, never narrows below 680: wanted 900 on a 1366-wide screen gives limit
    // 1326 and a width of 900; on an 800-wide screen limit is 760 and the grids scroll for the
    // rest.
    if (width() < std::min(wanted, limit))
        resize(std::min(wanted, limit), height());
    // Sets the counter and OK state whatever the loading above reached.
    updateSelection();
}

bool TfrmCopyZone3::hasTemplates() const
{
    return m_cbTemplates->count() > 0;
}

int TfrmCopyZone3::selectedCount() const
{
    // With whole-row selection each selected person counts once, not once per cell.
    return int(m_dgStaff->selectionModel()->selectedRows().size());
}

void TfrmCopyZone3::selectAll()
{
    m_dgStaff->selectAll();
}

void TfrmCopyZone3::clearSelection()
{
    m_dgStaff->clearSelection();
}

// keepIndex is the position to show after reloading, clamped to the new list.
void TfrmCopyZone3::loadTemplates(int keepIndex)
{
    // Blocking the combo keeps clear, addItem and setCurrentIndex from each firing
    // currentIndexChanged; showContent runs exactly once at the end instead.
    const QSignalBlocker block(m_cbTemplates);
    m_cbTemplates->clear();
    for (const AccessTemplates::Template& t : AccessTemplates(m_db).templates())
        m_cbTemplates->addItem(t.name, t.global);
    if (m_cbTemplates->count() > 0)
        m_cbTemplates->setCurrentIndex(qBound(0, keepIndex, m_cbTemplates->count() - 1));
    showContent();
}

void TfrmCopyZone3::showContent()
{
    // With no template the content grid is emptied and disabled, and delete is disabled.
    const bool any = hasTemplates();
    m_dgContent->setEnabled(any);
    m_btDelete->setEnabled(any);
    const QList<AccessTemplates::ContentRow> rows =
        any ? AccessTemplates(m_db).content(m_cbTemplates->currentData().toInt())
            : QList<AccessTemplates::ContentRow>();
    m_dgContent->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        m_dgContent->setItem(row, 0, new QTableWidgetItem(rows[row].deviceName));
        m_dgContent->setItem(row, 1, new QTableWidgetItem(rows[row].zoneName));
        m_dgContent->setItem(row, 2, new QTableWidgetItem(rows[row].rights));
    }
    fitColumns(m_dgContent);
    // The OK state depends on hasTemplates as well as on the selection, so it is recomputed here.
    updateSelection();
}

void TfrmCopyZone3::updateSelection()
{
    const int selected = selectedCount();
    m_lbSelected->setText(
        QStringLiteral("Выбрано %1 из %2").arg(selected).arg(m_dgStaff->rowCount()));
    // OK needs at least one selected person and a template; e.g. "Выбрано 0 из 12" leaves it
    // disabled.
    m_btOK->setEnabled(selected > 0 && hasTemplates());
}

QList<int> TfrmCopyZone3::selectedStaff() const
{
    // Ids are returned in grid order, read from column 0's UserRole data.
    QList<int> out;
    for (int row = 0; row < m_dgStaff->rowCount(); ++row)
        if (m_dgStaff->selectionModel()->isRowSelected(row, QModelIndex()))
            out << m_dgStaff->item(row, 0)->data(Qt::UserRole).toInt();
    return out;
}

void TfrmCopyZone3::deleteTemplate()
{
    if (!hasTemplates())
        return;
    RunGuarded([this] {
        // The position is taken before removal so the reload reopens at the same place, or at the
        // last template when the removed one was last.
        const int index = m_cbTemplates->currentIndex();
        // Removes without asking for confirmation.
        AccessTemplates(m_db).remove(m_cbTemplates->currentData().toInt());
        loadTemplates(index);
    });
}

void TfrmCopyZone3::accept()
{
    const QList<int> people = selectedStaff();
    // accept is a public slot, so the same conditions that disable OK are checked again here.
    if (people.isEmpty() || !hasTemplates())
        return;
    if (!Msg::question(QStringLiteral("Подтвердите копирование прав для выбранных %1 сотрудников")
                           .arg(people.size())))
        return;
    RunGuarded([&] {
        AccessTemplates::ApplyReport report;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            // The cursor is restored in the catch before rethrowing, so a failing apply does not
            // leave the wait cursor set.
            report = AccessTemplates(m_db).apply(m_cbTemplates->currentData().toInt(), people);
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        // Rights count as copied when at least one person received them, even if others failed.
        m_copied = report.applied > 0;
        // With 5 people and 2 failures the message reads "2 из 5" plus the protocol; 3 were
        // applied, so the dialog still closes; with every person failed it stays open.
        if (!report.failures.isEmpty()) {
            Msg::error(QStringLiteral("Права не скопированы для %1 из %2 сотрудников:\n")
                           .arg(report.failures.size())
                           .arg(people.size()) +
                       report.protocol());
            if (!m_copied)
                return;
        } else {
            Msg::information(QStringLiteral("Права скопированы"));
        }
        QDialog::accept();
    });
}

bool ApplyAccessTemplate(const QSqlDatabase& db, const QList<AccessTemplates::StaffRow>& staff,
                         QWidget* parent)
{
    // Stays false when no template exists or the dialog is cancelled.
    bool copied = false;
    RunGuarded([&] {
        // Checked before building the dialog so it never opens with an empty template combo.
        if (AccessTemplates(db).templates().isEmpty()) {
            Msg::error(QStringLiteral("Нет шаблонов для копирования"));
            return;
        }
        TfrmCopyZone3 dialog(db, staff, parent);
        dialog.exec();
        copied = dialog.copied();
    });
    return copied;
}

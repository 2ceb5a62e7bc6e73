/*
 * The base dialog of the filter selections. A subclass supplies the list through setList and the
 * filter text through chosenFilter. Apply passes that text to the IFilterTarget, and Clear resets
 * the target. Static helpers build and fill the two-column staff grid and read a row's staff id.
 */
#include "events/ui/selectiondialog.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/ui/dialogbuttons.h"
#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "events/filtererror.h"
#include "events/filtertarget.h"
#include "staff/stafflistquery.h"

SelectionDialog::SelectionDialog(IFilterTarget& target, const QString& name, const QString& title,
                                 QWidget* parent)
    : QDialog(parent), m_target(target)
{
    setObjectName(name);
    setWindowTitle(title);
    resize(420, 420);
    auto* v = new QVBoxLayout(this);
    // "Применить" narrows and stays open; "Закрыть" rejects as Esc does.
    DialogButtons buttons = DialogButtons::make(this, QString(), QString(), false);
    QPushButton* apply =
        buttons.add(QStringLiteral("Применить"), "btApply", QDialogButtonBox::ApplyRole);
    QPushButton* clear =
        buttons.add(QStringLiteral("Очистить"), "btClear", QDialogButtonBox::ResetRole);
    QPushButton* close =
        buttons.add(QStringLiteral("Закрыть"), "btClose", QDialogButtonBox::RejectRole);
    // Enter in the dialog triggers Apply.
    apply->setDefault(true);
    v->addWidget(buttons.box);
    connect(apply, &QPushButton::clicked, this, [this] { RunGuarded([&] { Apply(); }); });
    connect(clear, &QPushButton::clicked, this, [this] { RunGuarded([&] { Clear(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void SelectionDialog::setList(QWidget* list)
{
    // Index 0 places the list above the button box added in the constructor, and stretch 1 gives
    // the list the spare height. The cast relies on the layout being the QVBoxLayout made in the
    // constructor.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, list, 1);
    list->setFocus();
}

// When nothing is chosen, the text is empty and the dialog stays open with the target untouched.
// When setFilter throws FilterError, the target is reset to empty and off, a warning is shown, and
// the dialog stays open.
void SelectionDialog::Apply()
{
    const QString text = chosenFilter();
    if (text.isEmpty())
        return;
    try {
        m_target.setFilter(text, true);
    } catch (const FilterError&) {
        m_target.setFilter(QString(), false);
        Msg::warning(FilterError::text());
        return;
    }
    accept();
}

void SelectionDialog::Clear()
{
    // Passes no text and switches the filter off, then closes the dialog.
    m_target.setFilter(QString(), false);
    accept();
}

QTableWidget* SelectionDialog::makeStaffGrid(QWidget* parent)
{
    auto* grid = new QTableWidget(0, 2, parent);
    grid->setObjectName(QStringLiteral("dgStaff"));
    grid->setHorizontalHeaderLabels({QStringLiteral("Таб №"), QStringLiteral("Сотрудник")});
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    return grid;
}

void SelectionDialog::fillStaffGrid(QTableWidget* grid, const QList<StaffListRow>& rows)
{
    // Sorting is off while filling. With sorting on, a row could be re-sorted between the two
    // setItem calls, and the name would land in a different row.
    grid->setSortingEnabled(false);
    grid->setRowCount(0);
    for (const StaffListRow& r : rows) {
        const int row = grid->rowCount();
        grid->insertRow(row);
        auto* tab = new QTableWidgetItem(r.tabNo.trimmed());
        // The id is kept on the number item, so it travels with the row when sorting moves it.
        tab->setData(Qt::UserRole, r.staffId);
        grid->setItem(row, 0, tab);
        grid->setItem(row, 1, new QTableWidgetItem(r.staffName));
    }
    // Sorted by number; a clicked title sorts by its column.
    grid->setSortingEnabled(true);
    grid->sortByColumn(0, Qt::AscendingOrder);
}

int SelectionDialog::staffIdAt(const QTableWidget* grid, int row)
{
    const QTableWidgetItem* tab = grid->item(row, 0);
    // Returns 0 when the row has no number item, for example when the row is out of range.
    return tab ? tab->data(Qt::UserRole).toInt() : 0;
}

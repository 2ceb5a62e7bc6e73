/*
 * A selection dialog that lists the staff in a two-column grid. The name in the chosen row becomes
 * an equality filter on STAFF_Name, which the base dialog then applies to its target. The
 * constructor fills the grid once from the staff list query and selects the first row. A
 * double-click applies the filter the same way the Apply button does.
 */
#include "events/ui/frmstafffilt.h"

#include <QTableWidget>

#include "app/ui/slotguard.h"
#include "events/filtertext.h"
#include "staff/stafflistquery.h"

TfrmStaffFilt::TfrmStaffFilt(const QSqlDatabase& db, IFilterTarget& target, QWidget* parent)
    : SelectionDialog(target, QStringLiteral("frmStaffFilt"),
                      QStringLiteral("Выборка по сотруднику"), parent)
{
    m_dgStaff = makeStaffGrid(this);
    setList(m_dgStaff);
    connect(m_dgStaff, &QTableWidget::doubleClicked, this,
            [this] { RunGuarded([&] { Apply(); }); });
    RunGuarded([&] { fillStaffGrid(m_dgStaff, StaffListQuery(db).rows()); });
    if (m_dgStaff->rowCount() > 0)
        m_dgStaff->selectRow(0);
}

// Selects the row whose kept staff id matches. When no row matches, the current selection stays as
// it was.
void TfrmStaffFilt::selectStaff(int staffId)
{
    for (int r = 0; r < m_dgStaff->rowCount(); ++r)
        if (staffIdAt(m_dgStaff, r) == staffId)
            m_dgStaff->selectRow(r);
}

QString TfrmStaffFilt::chosenFilter() const
{
    const QList<QTableWidgetItem*> sel = m_dgStaff->selectedItems();
    if (sel.isEmpty())
        return {};
    // Column 1 holds the name, so the filter compares names rather than ids.
    return FilterText::equals(QStringLiteral("STAFF_Name"),
                              m_dgStaff->item(sel.first()->row(), 1)->text());
}

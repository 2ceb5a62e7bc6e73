/*
 * Offers three ways to narrow the journal, chosen by radio buttons: all events, one department or
 * one person; kind(), depart() and staffId() give the choice. The department combo is filled from
 * the DEPART list with each item's global as data, and changing it refills the staff grid with
 * that department's persons through StaffListQuery. updateOk runs on every radio toggle, grid
 * selection change and refill, and enables OK only when the checked mode has what it needs.
 */
#include "events/ui/frmjorfilt.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/ui/slotguard.h"
#include "database/lists.h"
#include "events/ui/selectiondialog.h"
#include "staff/stafflistquery.h"

TfrmJorFilt::TfrmJorFilt(const QSqlDatabase& db, int currentDepart, QWidget* parent)
    : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("frmJorFilt"));
    setWindowTitle(QStringLiteral("Упрощенный выборка"));
    resize(460, 420);
    auto* v = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Показывать события"), this);
    group->setObjectName(QStringLiteral("rgShow"));
    auto* gl = new QHBoxLayout(group);
    m_rbAll = new QRadioButton(QStringLiteral("все "), group);
    m_rbAll->setObjectName(QStringLiteral("rbAll"));
    m_rbDepart = new QRadioButton(QStringLiteral("по подразделению"), group);
    m_rbDepart->setObjectName(QStringLiteral("rbDepart"));
    m_rbStaff = new QRadioButton(QStringLiteral("по сотруднику"), group);
    m_rbStaff->setObjectName(QStringLiteral("rbStaff"));
    gl->addWidget(m_rbAll);
    gl->addWidget(m_rbDepart);
    gl->addWidget(m_rbStaff);
    m_rbAll->setChecked(true);
    v->addWidget(group);

    auto* lbDep = new QLabel(QStringLiteral("Подразделения"), this);
    m_cbDepart = new QComboBox(this);
    m_cbDepart->setObjectName(QStringLiteral("cbDepart"));
    lbDep->setBuddy(m_cbDepart);
    v->addWidget(lbDep);
    v->addWidget(m_cbDepart);
    auto* lbStaff = new QLabel(QStringLiteral("Список сотрудников"), this);
    m_dgStaff = SelectionDialog::makeStaffGrid(this);
    lbStaff->setBuddy(m_dgStaff);
    v->addWidget(lbStaff);
    v->addWidget(m_dgStaff, 1);
    auto* lbSearch = new QLabel(QStringLiteral("Сотрудники"), this);
    m_edSearch = new QLineEdit(this);
    m_edSearch->setObjectName(QStringLiteral("edSearch"));
    lbSearch->setBuddy(m_edSearch);
    v->addWidget(lbSearch);
    v->addWidget(m_edSearch);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_btOK = box->button(QDialogButtonBox::Ok);
    m_btOK->setObjectName(QStringLiteral("btOK"));
    box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btCancel"));
    v->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    RunGuarded([&] {
        for (const ListItem& d : Lists(m_db).itemsByCode(QStringLiteral("DEPART")))
            m_cbDepart->addItem(d.name, d.global);
        // The caller's department is preselected when its global is listed, else the first item,
        // or none when the list is empty.
        const int at = m_cbDepart->findData(currentDepart);
        m_cbDepart->setCurrentIndex(at >= 0 ? at : (m_cbDepart->count() > 0 ? 0 : -1));
        // The grid is filled for that department whichever mode is checked.
        fillStaff();
    });
    connect(m_cbDepart, &QComboBox::currentIndexChanged, this,
            [this] { RunGuarded([&] { fillStaff(); }); });
    for (QRadioButton* rb : {m_rbAll, m_rbDepart, m_rbStaff})
        connect(rb, &QRadioButton::toggled, this, &TfrmJorFilt::updateOk);
    connect(m_dgStaff, &QTableWidget::itemSelectionChanged, this, &TfrmJorFilt::updateOk);
    // textEdited fires only for typing, not for text set by code.
    connect(m_edSearch, &QLineEdit::textEdited, this, &TfrmJorFilt::searchStaff);
    updateOk();
}

void TfrmJorFilt::fillStaff()
{
    QList<StaffListRow> rows;
    // No department, as with an empty combo, leaves the grid empty.
    if (const int dep = depart()) {
        StaffListFilter f;
        f.departs = {dep};
        rows = StaffListQuery(m_db).rows(f);
    }
    SelectionDialog::fillStaffGrid(m_dgStaff, rows);
    updateOk();
}

TfrmJorFilt::Kind TfrmJorFilt::kind() const
{
    return m_rbDepart->isChecked() ? ByDepart : (m_rbStaff->isChecked() ? ByStaff : All);
}

int TfrmJorFilt::depart() const
{
    // 0 stands for no department when the combo has no current item.
    return m_cbDepart->currentIndex() >= 0 ? m_cbDepart->currentData().toInt() : 0;
}

int TfrmJorFilt::staffId() const
{
    const QList<QTableWidgetItem*> sel = m_dgStaff->selectedItems();
    // The person of the first selected item's row, or 0 with nothing selected.
    return sel.isEmpty() ? 0 : SelectionDialog::staffIdAt(m_dgStaff, sel.first()->row());
}

void TfrmJorFilt::searchStaff(const QString& text)
{
    // An empty search text keeps the present selection.
    if (text.isEmpty())
        return;
    for (int r = 0; r < m_dgStaff->rowCount(); ++r) {
        QTableWidgetItem* name = m_dgStaff->item(r, 1);
        // Column 1 is matched by prefix, ignoring case; the first match is selected and scrolled
        // into view, and with no match the selection stays.
        if (name && name->text().startsWith(text, Qt::CaseInsensitive)) {
            m_dgStaff->selectRow(r);
            m_dgStaff->scrollToItem(name);
            return;
        }
    }
}

void TfrmJorFilt::updateOk()
{
    // OK is always on for all events; by department it needs a department, by person a selected
    // row with a non-zero id.
    switch (kind()) {
    case All:
        m_btOK->setEnabled(true);
        break;
    case ByDepart:
        m_btOK->setEnabled(depart() != 0);
        break;
    case ByStaff:
        m_btOK->setEnabled(staffId() != 0);
        break;
    }
}

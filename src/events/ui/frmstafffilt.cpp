#include "events/ui/frmstafffilt.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "events/filtererror.h"
#include "events/filtertarget.h"
#include "events/filtertext.h"
#include "staff/stafflistquery.h"

TfrmStaffFilt::TfrmStaffFilt(const QSqlDatabase& db, IFilterTarget& target, QWidget* parent)
    : QDialog(parent), m_target(target)
{
    setObjectName(QStringLiteral("frmStaffFilt"));
    setWindowTitle(QStringLiteral("Выборка по сотруднику"));
    resize(420, 420);
    auto* v = new QVBoxLayout(this);
    m_dgStaff = new QTableWidget(0, 2, this);
    m_dgStaff->setObjectName(QStringLiteral("dgStaff"));
    m_dgStaff->setHorizontalHeaderLabels({QStringLiteral("Таб №"), QStringLiteral("Сотрудник")});
    m_dgStaff->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_dgStaff->setSelectionMode(QAbstractItemView::SingleSelection);
    m_dgStaff->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_dgStaff->horizontalHeader()->setStretchLastSection(true);
    v->addWidget(m_dgStaff, 1);
    auto* h = new QHBoxLayout;
    auto button = [this, h](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        h->addWidget(b);
        return b;
    };
    QPushButton* apply = button("btApply", "Применить");
    QPushButton* clear = button("btClear", "Очистить");
    QPushButton* close = button("btClose", "Закрыть");
    apply->setDefault(true);
    v->addLayout(h);
    connect(apply, &QPushButton::clicked, this, [this] { RunGuarded([&] { Apply(); }); });
    connect(clear, &QPushButton::clicked, this, [this] { RunGuarded([&] { Clear(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_dgStaff, &QTableWidget::doubleClicked, this,
            [this] { RunGuarded([&] { Apply(); }); });

    RunGuarded([&] {
        for (const StaffListRow& r : StaffListQuery(db).rows()) {
            const int row = m_dgStaff->rowCount();
            m_dgStaff->insertRow(row);
            auto* tab = new QTableWidgetItem(r.tabNo.trimmed());
            tab->setData(Qt::UserRole, r.staffId);
            m_dgStaff->setItem(row, 0, tab);
            m_dgStaff->setItem(row, 1, new QTableWidgetItem(r.staffName));
        }
    });
    m_dgStaff->setSortingEnabled(true);
    m_dgStaff->sortByColumn(0, Qt::AscendingOrder);
    if (m_dgStaff->rowCount() > 0)
        m_dgStaff->selectRow(0);
}

void TfrmStaffFilt::selectStaff(int staffId)
{
    for (int r = 0; r < m_dgStaff->rowCount(); ++r)
        if (m_dgStaff->item(r, 0)->data(Qt::UserRole).toInt() == staffId)
            m_dgStaff->selectRow(r);
}

void TfrmStaffFilt::Apply()
{
    const QList<QTableWidgetItem*> sel = m_dgStaff->selectedItems();
    if (sel.isEmpty())
        return;
    const QString name = m_dgStaff->item(sel.first()->row(), 1)->text();
    try {
        m_target.setFilter(FilterText::equals(QStringLiteral("STAFF_Name"), name), true);
    } catch (const FilterError&) {
        m_target.setFilter(QString(), false);
        Msg::warning(FilterError::text());
        return;
    }
    accept();
}

void TfrmStaffFilt::Clear()
{
    m_target.setFilter(QString(), false);
    accept();
}

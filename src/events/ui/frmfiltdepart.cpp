/*
 * Lists the department names for a selection dialog and turns the current one into an equality
 * filter on the target. The list is handed to SelectionDialog through setList, chosenFilter
 * supplies the filter text, and a double click runs Apply.
 */
#include "events/ui/frmfiltdepart.h"

#include <QCollator>
#include <QListWidget>
#include <algorithm>

#include "app/ui/slotguard.h"
#include "database/lists.h"
#include "events/filtertarget.h"
#include "events/filtertext.h"

TfrmFiltDepart::TfrmFiltDepart(const QSqlDatabase& db, IFilterTarget& target, QWidget* parent)
    : SelectionDialog(target, QStringLiteral("frmFiltDepart"),
                      QStringLiteral("Выборка по подразделению"), parent)
{
    m_lbDepart = new QListWidget(this);
    m_lbDepart->setObjectName(QStringLiteral("lbDepart"));
    setList(m_lbDepart);
    connect(m_lbDepart, &QListWidget::itemDoubleClicked, this,
            [this] { RunGuarded([&] { Apply(); }); });
    RunGuarded([&] {
        QStringList names;
        // Names come from the DEPART list, sorted by Russian rules without regard to case.
        for (const ListItem& d : Lists(db).itemsByCode(QStringLiteral("DEPART")))
            names << d.name;
        QCollator collator(QLocale(QLocale::Russian));
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(names.begin(), names.end(), collator);
        m_lbDepart->addItems(names);
    });
    // The first name is current when any were read.
    if (m_lbDepart->count() > 0)
        m_lbDepart->setCurrentRow(0);
}

void TfrmFiltDepart::selectDepart(const QString& name)
{
    const QList<QListWidgetItem*> found = m_lbDepart->findItems(name, Qt::MatchExactly);
    // A name not in the list leaves the current row as it was.
    if (!found.isEmpty())
        m_lbDepart->setCurrentItem(found.first());
}

QString TfrmFiltDepart::chosenFilter() const
{
    const QListWidgetItem* item = m_lbDepart->currentItem();
    // No current item gives an empty filter.
    if (!item)
        return {};
    // The journal names the department DEP_NAME, the staff lists DEPART.
    const QString field = m_target.filterFields().find(QStringLiteral("DEP_NAME"))
                              ? QStringLiteral("DEP_NAME")
                              : QStringLiteral("DEPART");
    return FilterText::equals(field, item->text());
}

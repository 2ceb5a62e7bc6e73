#include "events/ui/frmfiltdepart.h"

#include <QCollator>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "database/lists.h"
#include "events/filtererror.h"
#include "events/filtertarget.h"
#include "events/filtertext.h"

TfrmFiltDepart::TfrmFiltDepart(const QSqlDatabase& db, IFilterTarget& target, QWidget* parent)
    : QDialog(parent), m_target(target)
{
    setObjectName(QStringLiteral("frmFiltDepart"));
    setWindowTitle(QStringLiteral("Выборка по подразделению"));
    resize(360, 380);
    auto* v = new QVBoxLayout(this);
    m_lbDepart = new QListWidget(this);
    m_lbDepart->setObjectName(QStringLiteral("lbDepart"));
    v->addWidget(m_lbDepart, 1);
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
    connect(m_lbDepart, &QListWidget::itemDoubleClicked, this,
            [this] { RunGuarded([&] { Apply(); }); });

    RunGuarded([&] {
        QStringList names;
        for (const ListItem& d : Lists(db).itemsByCode(QStringLiteral("DEPART")))
            names << d.name;
        QCollator collator(QLocale(QLocale::Russian));
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(names.begin(), names.end(), collator);
        m_lbDepart->addItems(names);
    });
    if (m_lbDepart->count() > 0)
        m_lbDepart->setCurrentRow(0);
}

void TfrmFiltDepart::selectDepart(const QString& name)
{
    const QList<QListWidgetItem*> found = m_lbDepart->findItems(name, Qt::MatchExactly);
    if (!found.isEmpty())
        m_lbDepart->setCurrentItem(found.first());
}

void TfrmFiltDepart::Apply()
{
    QListWidgetItem* item = m_lbDepart->currentItem();
    if (!item)
        return;
    // The journal names the department DEP_NAME, the staff lists DEPART.
    const QString field = m_target.filterFields().find(QStringLiteral("DEP_NAME"))
                              ? QStringLiteral("DEP_NAME")
                              : QStringLiteral("DEPART");
    try {
        m_target.setFilter(FilterText::equals(field, item->text()), true);
    } catch (const FilterError&) {
        m_target.setFilter(QString(), false);
        Msg::warning(FilterError::text());
        return;
    }
    accept();
}

void TfrmFiltDepart::Clear()
{
    m_target.setFilter(QString(), false);
    accept();
}

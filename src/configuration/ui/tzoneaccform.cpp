/*
 * A check-list dialog for choosing zones or days. The caller fills it with setPrompt and addItem,
 * runs exec, and then reads checkedValues in the copy modes or choice in ChooseZone. itemChanged
 * keeps ChooseZone to a single checked item. m_updating stops itemChanged from reacting while the
 * code itself changes check states. updateOk enables OK only while at least one item is checked.
 * forZoneChoice and chooseZone build and run the ChooseZone variant from the database.
 */
#include "configuration/ui/tzoneaccform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/ui/dialogbuttons.h"
#include "app/ui/slotguard.h"
#include "app/ui/windowtitlefit.h"
#include "configuration/zonestore.h"

TTZoneAccForm::TTZoneAccForm(Mode mode, QWidget* parent) : QDialog(parent), m_mode(mode)
{
    setObjectName(QStringLiteral("TZoneAccForm"));
    setWindowTitle(QStringLiteral("Выбор графика доступа"));
    setModal(true);

    m_lbPrompt = new QLabel(this);
    m_lbPrompt->setObjectName(QStringLiteral("lbPrompt"));
    m_lbPrompt->setWordWrap(true);
    m_lbSource = new QLabel(this);
    m_lbSource->setObjectName(QStringLiteral("lbSource"));
    QFont bold = m_lbSource->font();
    bold.setBold(true);
    m_lbSource->setFont(bold);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("clbList"));
    m_lbPrompt->setBuddy(m_list);

    m_btSelectAll = new QPushButton(QStringLiteral("Выделить все"), this);
    m_btSelectAll->setObjectName(QStringLiteral("btSelectAll"));
    m_btClearAll = new QPushButton(QStringLiteral("Отменить все"), this);
    m_btClearAll->setObjectName(QStringLiteral("btClearAll"));
    // The dialog connects its buttons itself.
    const DialogButtons buttons =
        DialogButtons::make(this, QStringLiteral("ОК"), QStringLiteral("Отмена"), false);
    // Only the OK and Cancel buttons are kept from DialogButtons; the buttons are connected below.
    m_btOK = buttons.ok;
    m_btCancel = buttons.cancel;
    // Select all and clear all are hidden in ChooseZone, where only one item may be checked.
    const bool several = mode != ChooseZone;
    m_btSelectAll->setVisible(several);
    m_btClearAll->setVisible(several);

    auto* marks = new QHBoxLayout;
    marks->addWidget(m_btSelectAll);
    marks->addWidget(m_btClearAll);
    marks->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lbPrompt);
    layout->addWidget(m_lbSource);
    layout->addWidget(m_list, 1);
    layout->addLayout(marks);
    layout->addWidget(buttons.box);
    resize(380, 340);
    FitWindowTitle(this);

    connect(m_list, &QListWidget::itemChanged, this, &TTZoneAccForm::itemChanged);
    connect(m_btSelectAll, &QPushButton::clicked, this, [this] { setAll(true); });
    connect(m_btClearAll, &QPushButton::clicked, this, [this] { setAll(false); });
    connect(m_btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btCancel, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(m_list, m_btSelectAll);
    setTabOrder(m_btSelectAll, m_btClearAll);
    setTabOrder(m_btClearAll, m_btOK);
    setTabOrder(m_btOK, m_btCancel);
    // The list is still empty here, so OK starts disabled.
    updateOk();
}

void TTZoneAccForm::setPrompt(const QString& prompt, const QString& source)
{
    m_lbPrompt->setText(prompt);
    m_lbSource->setText(source);
    // The bold source line is hidden when no source text is given.
    m_lbSource->setVisible(!source.isEmpty());
}

void TTZoneAccForm::addItem(int value, const QString& text, bool checked)
{
    // Blocked so that setting the check state does not run itemChanged; updateOk is called
    // directly instead.
    const QSignalBlocker block(m_list);
    auto* item = new QListWidgetItem(text, m_list);
    item->setData(Qt::UserRole, value);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    // The first item added as checked becomes the current item, so the list opens on it.
    if (checked && !m_list->currentItem())
        m_list->setCurrentItem(item);
    updateOk();
}

// Returns the Qt::UserRole values of the checked items, in list order.
QList<int> TTZoneAccForm::checkedValues() const
{
    QList<int> out;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            out << m_list->item(i)->data(Qt::UserRole).toInt();
    return out;
}

void TTZoneAccForm::itemChanged(QListWidgetItem* item)
{
    if (m_updating)
        return;
    // One zone per right: checking one unchecks the others.
    if (m_mode == ChooseZone && item->checkState() == Qt::Checked) {
        m_updating = true;
        for (int i = 0; i < m_list->count(); ++i)
            if (m_list->item(i) != item)
                m_list->item(i)->setCheckState(Qt::Unchecked);
        m_updating = false;
    }
    updateOk();
}

// m_updating keeps itemChanged from running once per item; OK is updated a single time at the end.
void TTZoneAccForm::setAll(bool checked)
{
    m_updating = true;
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    m_updating = false;
    updateOk();
}

void TTZoneAccForm::updateOk()
{
    m_btOK->setEnabled(!checkedValues().isEmpty());
}

// Calls zones(deviceId, true), so the free zone is offered as well. Only the item whose number
// equals currentZone starts checked.
std::unique_ptr<TTZoneAccForm> TTZoneAccForm::forZoneChoice(const QSqlDatabase& db, int deviceId,
                                                            int currentZone, QWidget* parent)
{
    auto form = std::make_unique<TTZoneAccForm>(ChooseZone, parent);
    ZoneStore store(db);
    form->setPrompt(QStringLiteral("Выберите график доступа"), store.deviceName(deviceId));
    for (const ZoneStore::Zone& z : store.zones(deviceId, true))
        form->addItem(z.zone, z.name, z.zone == currentZone);
    return form;
}

// Returns the first checked item, or nullopt when none is checked.
std::optional<TTZoneAccForm::Choice> TTZoneAccForm::choice() const
{
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            return Choice{m_list->item(i)->data(Qt::UserRole).toInt(), m_list->item(i)->text()};
    return std::nullopt;
}

// chosen is only set after OK, so a cancel, or an exception caught by RunGuarded, returns nullopt.
// The form is destroyed when its unique_ptr goes out of scope.
std::optional<TTZoneAccForm::Choice> TTZoneAccForm::chooseZone(const QSqlDatabase& db, int deviceId,
                                                               int currentZone, QWidget* parent)
{
    std::optional<Choice> chosen;
    RunGuarded([&] {
        const std::unique_ptr<TTZoneAccForm> form =
            forZoneChoice(db, deviceId, currentZone, parent);
        if (form->exec() == QDialog::Accepted)
            chosen = form->choice();
    });
    return chosen;
}

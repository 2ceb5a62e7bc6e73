/*
 * Lets the operator choose the pages to print: the whole document, the current page, or a from..to
 * range. The range spin boxes are enabled only when the range is chosen. The constructor clamps
 * its inputs, and accept() turns the choice into first and last, closing with OK only for a valid
 * choice.
 */
#include "common/ui/frmpagerange.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/messageservice.h"

// Page counts below 1 count as 1, and the current page is held within 1..pages. For example, pages
// 0 with current 5 gives 1 and 1.
TfrmPageRange::TfrmPageRange(int pages, int current, QWidget* parent)
    : QDialog(parent), m_pages(qMax(1, pages)), m_current(qBound(1, current, qMax(1, pages)))
{
    setObjectName(QStringLiteral("TfrmPageRange"));
    setWindowTitle(QStringLiteral("Диапазон печати"));
    auto* box = new QGroupBox(this);
    m_rbAll = new QRadioButton(QStringLiteral("Весь документ"), box);
    m_rbAll->setObjectName(QStringLiteral("rbAll"));
    m_rbCurrent = new QRadioButton(QStringLiteral("Текущую страницу"), box);
    m_rbCurrent->setObjectName(QStringLiteral("rbCurrent"));
    m_rbRange = new QRadioButton(QStringLiteral("Диапазон страниц с "), box);
    m_rbRange->setObjectName(QStringLiteral("rbRange"));
    // Both spin boxes keep to 1..m_pages, so neither can leave the document; only their order is
    // left for accept() to check.
    auto spin = [&](const char* name, int value) {
        auto* s = new QSpinBox(box);
        s->setObjectName(QLatin1String(name));
        s->setRange(1, m_pages);
        s->setValue(value);
        return s;
    };
    m_edFrom = spin("edFrom", 1);
    m_edTo = spin("edTo", m_pages);
    auto* range = new QHBoxLayout;
    range->addWidget(m_rbRange);
    range->addWidget(m_edFrom);
    range->addWidget(new QLabel(QStringLiteral("по"), box));
    range->addWidget(m_edTo);
    range->addStretch();
    auto* v = new QVBoxLayout(box);
    v->addWidget(m_rbAll);
    v->addWidget(m_rbCurrent);
    v->addLayout(range);
    m_rbAll->setChecked(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btCancel"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmPageRange::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmPageRange::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(buttons);

    // toggled fires for the button turning on and for the one turning off, so the spin boxes
    // follow every change of choice.
    for (QRadioButton* rb : {m_rbAll, m_rbCurrent, m_rbRange})
        connect(rb, &QRadioButton::toggled, this, &TfrmPageRange::updateEnabling);
    setTabOrder(m_rbAll, m_rbCurrent);
    setTabOrder(m_rbCurrent, m_rbRange);
    setTabOrder(m_rbRange, m_edFrom);
    setTabOrder(m_edFrom, m_edTo);
    // rbAll was checked before these connections existed, so this direct call sets the spin boxes'
    // starting state (disabled).
    updateEnabling();
}

void TfrmPageRange::updateEnabling()
{
    m_edFrom->setEnabled(m_rbRange->isChecked());
    m_edTo->setEnabled(m_rbRange->isChecked());
}

void TfrmPageRange::accept()
{
    if (m_rbAll->isChecked()) {
        m_first = 1;
        m_last = m_pages;
    } else if (m_rbCurrent->isChecked()) {
        m_first = m_last = m_current;
    } else {
        // From 5 to 3 is refused. Returning before QDialog::accept() keeps the dialog open and
        // leaves first and last unchanged.
        if (m_edFrom->value() > m_edTo->value()) {
            Msg::error(QStringLiteral("Начальная страница диапазона д.б. не больше конечной"));
            m_edFrom->setFocus();
            return;
        }
        m_first = m_edFrom->value();
        m_last = m_edTo->value();
    }
    QDialog::accept();
}

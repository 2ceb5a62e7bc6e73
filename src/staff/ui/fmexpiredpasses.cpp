/*
 * Builds the modal question about expired passes: a list of the people affected, three modes as
 * button ids 0 to 2, and a day count. The caller fills the list with setStaff, then ask preloads
 * the current mode and days and writes the operator's choice back through the same references.
 */
#include "staff/ui/fmexpiredpasses.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/ui/windowtitlefit.h"
TfmExpiredPasses::TfmExpiredPasses(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("fmExpiredPasses"));
    setWindowTitle(QStringLiteral("Просроченные пропуска"));
    auto* box = new QGroupBox(QStringLiteral("Выберите режим"), this);
    box->setObjectName(QStringLiteral("rgMode"));
    m_rgMode = new QButtonGroup(this);
    // Button ids follow this order: 0 leaves everything, 1 bans and sends to the hardware, 2
    // extends by the days below.
    const QStringList captions = {
        QStringLiteral("Оставить как есть"),
        QStringLiteral("Запретить доступ и  переслать в аппаратуру"),
        QStringLiteral("Продлить всем доступ на (дней)                          "
                       "начиная с сегодняшнего")};
    auto* v = new QVBoxLayout(box);
    for (int i = 0; i < captions.size(); ++i) {
        auto* rb = new QRadioButton(captions[i], box);
        rb->setObjectName(QStringLiteral("rbMode%1").arg(i));
        m_rgMode->addButton(rb, i);
        v->addWidget(rb);
    }
    m_rgMode->button(0)->setChecked(true);
    m_seDays = new QSpinBox(box);
    m_seDays->setObjectName(QStringLiteral("seDays"));
    // The range is 0 to 365 days, and a preset outside it is clamped by the spin box on setValue.
    m_seDays->setRange(0, 365);
    m_seDays->setValue(30);
    v->addWidget(m_seDays);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("Есть сотрудники с просроченными пропусками"), this);
    text->setObjectName(QStringLiteral("lbText"));
    layout->addWidget(text);
    m_lbStaff = new QListWidget(this);
    m_lbStaff->setObjectName(QStringLiteral("lbStaff"));
    // The list is for reading only, with no selection and no focus.
    m_lbStaff->setSelectionMode(QAbstractItemView::NoSelection);
    m_lbStaff->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_lbStaff, 1);
    layout->addWidget(box);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);
    FitWindowTitle(this);
}

void TfmExpiredPasses::setStaff(const QStringList& people)
{
    m_lbStaff->clear();
    m_lbStaff->addItems(people);
}

void TfmExpiredPasses::ask(int& mode, int& days)
{
    // A mode outside 0..2 is clamped so that button() never returns null. For example, 5 marks the
    // extend button and -1 marks the first.
    m_rgMode->button(qBound(0, mode, 2))->setChecked(true);
    m_seDays->setValue(days);
    // Esc leaves everything as it is, whatever mode was marked.
    if (exec() != QDialog::Accepted) {
        mode = 0;
        return;
    }
    // One button is always checked in the exclusive group, so checkedId is a real mode here.
    mode = m_rgMode->checkedId();
    days = m_seDays->value();
}

#include "staff/ui/frmnewcards1.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/ui/dialogbuttons.h"

TfrmNewCards1::TfrmNewCards1(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmNewCards1"));
    setWindowTitle(QStringLiteral("Несоответствие прав доступа"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(
        QStringLiteral("Обнаружено несоответствие прав доступа сотрудника и пропуска"), this);
    text->setObjectName(QStringLiteral("lbText"));
    layout->addWidget(text);
    m_lbLines = new QListWidget(this);
    m_lbLines->setObjectName(QStringLiteral("lbLines"));
    // The lines are laid out in columns by blanks.
    m_lbLines->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(m_lbLines, 1);
    auto* group = new QGroupBox(QStringLiteral("Ваши действия"), this);
    group->setObjectName(QStringLiteral("rgActions"));
    auto* g = new QVBoxLayout(group);
    m_rbStaff = new QRadioButton(QStringLiteral("Изменить права сотрудника"), group);
    m_rbStaff->setObjectName(QStringLiteral("rbStaffRights"));
    m_rbPass = new QRadioButton(QStringLiteral("Изменить права пропуска"), group);
    m_rbPass->setObjectName(QStringLiteral("rbPassRights"));
    g->addWidget(m_rbStaff);
    g->addWidget(m_rbPass);
    layout->addWidget(group);
    const DialogButtons buttons = DialogButtons::make(this);
    m_btOK = buttons.ok;
    layout->addWidget(buttons.box);

    connect(m_rbStaff, &QRadioButton::toggled, this, [this] { m_btOK->setEnabled(true); });
    connect(m_rbPass, &QRadioButton::toggled, this, [this] { m_btOK->setEnabled(true); });
    resize(460, 300);
}

std::optional<PassAssignment::Resolve> TfrmNewCards1::ask(const QStringList& lines)
{
    m_lbLines->clear();
    m_lbLines->addItems(lines);
    // No choice until the operator makes one.
    for (QRadioButton* r : {m_rbStaff, m_rbPass}) {
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
    m_btOK->setEnabled(false);
    m_rbStaff->setFocus();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    if (m_rbStaff->isChecked())
        return PassAssignment::Resolve::StaffRights;
    if (m_rbPass->isChecked())
        return PassAssignment::Resolve::PassRights;
    return std::nullopt;
}

/*
 * Asks the operator how to settle a difference between a person's access rights and those of the
 * pass being given to that person. ask fills the list with the lines it is given, widens the list
 * to fit them, clears both choices and shows the dialog modally. It returns which side's rights to
 * change, or nothing when the dialog is cancelled.
 */
#include "staff/ui/frmnewcards1.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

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

    // Either button toggling enables OK, so OK stays disabled only until the first choice after
    // ask resets them.
    connect(m_rbStaff, &QRadioButton::toggled, this, [this] { m_btOK->setEnabled(true); });
    connect(m_rbPass, &QRadioButton::toggled, this, [this] { m_btOK->setEnabled(true); });
    resize(460, 300);
}

std::optional<PassAssignment::Resolve> TfrmNewCards1::ask(const QStringList& lines)
{
    m_lbLines->clear();
    m_lbLines->addItems(lines);
    fitLines(lines);
    // No choice until the operator makes one.
    for (QRadioButton* r : {m_rbStaff, m_rbPass}) {
        // A checked auto-exclusive radio button cannot be unchecked directly, so exclusivity is
        // switched off while each button is cleared and then switched back on.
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
    // Reached only if the dialog was accepted with neither button checked.
    return std::nullopt;
}

void TfrmNewCards1::fitLines(const QStringList& lines)
{
    // The lines are columns laid out by blanks: the list is as wide as the longest line, within
    // the screen (beyond it the list scrolls sideways).
    const QFontMetrics metrics(m_lbLines->font());
    int longest = 0;
    for (const QString& line : lines)
        longest = std::max(longest, metrics.horizontalAdvance(line));
    // Example: a longest line of 500 pixels, a 1-pixel frame and a 17-pixel scroll bar give 500 +
    // 2 + 17 + 16 = 535. On a screen 1280 wide the limit is 1200, so the list gets 535 as its
    // minimum width.
    const int wanted = longest + 2 * m_lbLines->frameWidth() +
                       m_lbLines->verticalScrollBar()->sizeHint().width() + 16;
    int limit = wanted;
    if (const QScreen* s = screen())
        limit = s->availableGeometry().width() - 80;
    m_lbLines->setMinimumWidth(std::min(wanted, limit));
    // The dialog only grows, and only in width, when the new minimum no longer fits; its height is
    // kept.
    if (width() < minimumSizeHint().width())
        resize(minimumSizeHint().width(), height());
}

/*
 * Builds a navy title bar with a bold white label over a scrolling body that derived frames fill.
 * It also gives the base life-cycle calls: activation sets a flag and signals, leaving and closing
 * are always allowed, and the other calls do nothing. Derived frames override these to add their
 * own checks and work.
 */
#include "common/ui/frame0.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

Tframe0::Tframe0(QWidget* parent) : QFrame(parent)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    m_pnlTittle = new QWidget(this);
    m_pnlTittle->setObjectName(QStringLiteral("pnlTittle"));
    m_pnlTittle->setAutoFillBackground(true);
    QPalette pal = m_pnlTittle->palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 128));
    pal.setColor(QPalette::WindowText, Qt::white);
    m_pnlTittle->setPalette(pal);
    auto* h = new QHBoxLayout(m_pnlTittle);
    h->setContentsMargins(8, 3, 8, 3);
    m_lblTittle = new QLabel(m_pnlTittle);
    m_lblTittle->setObjectName(QStringLiteral("lblTittle"));
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPointSize(11);
    m_lblTittle->setFont(f);
    m_lblTittle->setPalette(pal);
    h->addWidget(m_lblTittle);
    v->addWidget(m_pnlTittle);

    // On a screen too low for the frame its body scrolls; the title bar stays in place.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scBody"));
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget lets the body fill the whole scroll area when there is room, so scrolling
    // only starts when the content is larger.
    scroll->setWidgetResizable(true);
    m_body = new QWidget(scroll);
    m_body->setObjectName(QStringLiteral("pnlBody"));
    scroll->setWidget(m_body);
    // Stretch 1 gives all spare height to the body, and the title bar keeps its own height.
    v->addWidget(scroll, 1);
}

QString Tframe0::title() const
{
    return m_lblTittle->text();
}

void Tframe0::setTitle(const QString& text)
{
    m_lblTittle->setText(text);
}

void Tframe0::FrameInit()
{
    // A frame that named itself while it was built keeps its own title.
    if (title().isEmpty())
        setTitle(QStringLiteral("main INIT"));
}

void Tframe0::FrameActivate()
{
    // The flag changes before the signal, so a slot reading isActive() sees the new state.
    m_active = true;
    Q_EMIT activeChanged(true);
}

void Tframe0::FrameDeactivate()
{
    m_active = false;
    Q_EMIT activeChanged(false);
}

bool Tframe0::FrameCanLeave()
{
    return true;
}

bool Tframe0::FrameCanClose()
{
    return true;
}

void Tframe0::FrameDone() {}

void Tframe0::DriverLinkChanged(bool) {}

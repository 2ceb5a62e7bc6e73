/*
 * Keeps the "Операции" menu actions in step with the buttons or actions of the frame in front.
 * bind looks up each declared item and its control. It connects the item's trigger to run and
 * watches the control, through an event filter or its changed signal. Every change calls refresh,
 * which sets all items again from allows, and run asks allows again at the moment of the click.
 * unbind is called by bind and by release for the frame in front; it drops the connections and
 * filters and disables the items.
 */
#include "shell/ui/menufollower.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>

#include "common/ui/frame0.h"

MenuFollower::MenuFollower(ItemLookup items, RuleCheck rules, QObject* parent)
    : QObject(parent), m_items(std::move(items)), m_rules(std::move(rules))
{
}

void MenuFollower::bind(Tframe0* frame, const QList<AreaMenuItem>& items)
{
    // The previous frame's items are disabled and unhooked before the new ones bind, so calling
    // bind twice on the same frame does not double its connections.
    unbind();
    m_frame = frame;
    for (const AreaMenuItem& declared : items) {
        if (declared.follows.isEmpty())
            continue;
        QAction* item = m_items(declared.objectName);
        // A button is looked for first; an action with that object name is used only when no
        // button matches.
        QObject* control = frame->findChild<QAbstractButton*>(declared.follows);
        if (!control)
            control = frame->findChild<QAction*>(declared.follows);
        // A declared item whose menu action or control is not found is left unbound.
        if (!item || !control)
            continue;
        // The lambda holds the binding's index into m_bindings, not the binding, and checks the
        // index against the list's size before using it.
        const int index = int(m_bindings.size());
        m_bindings.append({item, control, declared});
        // One connection per binding: the item runs its control once.
        m_connections << connect(item, &QAction::triggered, this, [this, index] {
            // A copy: what the control runs may take the frame from the front.
            if (index < m_bindings.size())
                run(Binding(m_bindings[index]));
        });
        // A widget says nothing of its enabled state or its properties but by events.
        control->installEventFilter(this);
        if (auto* action = qobject_cast<QAction*>(control))
            m_connections << connect(action, &QAction::changed, this, &MenuFollower::refresh);
    }
    refresh();
}

void MenuFollower::release(Tframe0* frame)
{
    if (frame == m_frame)
        unbind();
}

void MenuFollower::unbind()
{
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    for (const Binding& b : std::as_const(m_bindings)) {
        if (b.control)
            b.control->removeEventFilter(this);
        if (b.item)
            b.item->setEnabled(false);
    }
    m_bindings.clear();
    m_frame.clear();
}

bool MenuFollower::allows(const Binding& b) const
{
    // An item is allowed only when all of these hold: its control still exists, its rule passes,
    // any declared whenProperty equals whenValue, and the control is enabled. A control that is
    // neither a button nor an action never allows.
    if (!b.control || !m_rules(b.declared.rule))
        return false;
    if (!b.declared.whenProperty.isEmpty() &&
        b.control->property(b.declared.whenProperty.constData()) != b.declared.whenValue)
        return false;
    if (auto* button = qobject_cast<QAbstractButton*>(b.control))
        return button->isEnabled();
    if (auto* action = qobject_cast<QAction*>(b.control))
        return action->isEnabled();
    return false;
}

void MenuFollower::run(Binding b)
{
    // The state of the moment decides, not the one the item was last given.
    if (!allows(b))
        return;
    if (auto* button = qobject_cast<QAbstractButton*>(b.control))
        button->click();
    else if (auto* action = qobject_cast<QAction*>(b.control))
        action->trigger();
}

void MenuFollower::refresh()
{
    for (const Binding& b : std::as_const(m_bindings))
        if (b.item)
            b.item->setEnabled(allows(b));
}

bool MenuFollower::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::DynamicPropertyChange)
        refresh();
    // The event is passed on and never consumed, so the control still handles it.
    return QObject::eventFilter(watched, event);
}

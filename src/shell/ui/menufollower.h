#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

#include "app/ui/areadescriptor.h"

class QAction;
class Tframe0;

// The "Операции" items that stand for a control of their area's frame (AreaMenuItem::follows).
// While the frame is in front an item runs its control and is enabled as the control is and as
// the item's rule allows; when the frame leaves, the items are let go and disabled.
class MenuFollower : public QObject
{
    Q_OBJECT
public:
    using ItemLookup = std::function<QAction*(const QString& objectName)>;
    using RuleCheck = std::function<bool(MenuItemRule rule)>;

    MenuFollower(ItemLookup items, RuleCheck rules, QObject* parent = nullptr);

    // The frame came in front: its declared items follow its controls; the previous frame's
    // items are let go.
    void bind(Tframe0* frame, const QList<AreaMenuItem>& items);
    // The frame left the front: its items are let go and disabled.
    void release(Tframe0* frame);
    // Sets every bound item's enabled state again (the connection or the database changed).
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Binding
    {
        QPointer<QAction> item;
        QPointer<QObject> control;
        AreaMenuItem declared;
    };
    bool allows(const Binding& binding) const;
    void run(Binding binding);
    void unbind();

    ItemLookup m_items;
    RuleCheck m_rules;
    QPointer<Tframe0> m_frame;
    QList<Binding> m_bindings;
    QList<QMetaObject::Connection> m_connections;
};

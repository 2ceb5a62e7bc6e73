#pragma once

#include <QObject>
#include <QQueue>
#include <QTimer>
#include <functional>

class QWidget;

// Answers modal dialogs while a modal loop runs: whenever a visible modal widget appears, the
// next scripted action is applied to it (fill fields, click a button...). Each action runs once.
class ModalDriver : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void(QWidget* dialog)>;

    ModalDriver();
    void then(Action action) { m_actions.enqueue(std::move(action)); }
    int pending() const { return m_actions.size(); }
    int handled() const { return m_handled; }

    // Common actions on the login dialog (edName, edPassword, btOK, btCancel).
    static Action login(const QString& name, const QString& password, QString* seenName = nullptr);
    static Action cancel();

private:
    void poll();

    QTimer m_timer;
    QQueue<Action> m_actions;
    QWidget* m_last = nullptr;
    int m_handled = 0;
};

/*
 * Polls every 10 ms for the active modal widget and gives each newly seen visible one the next
 * queued action, deferred to a zero-time timer whose context is that dialog. m_last stops a dialog
 * still on screen from taking a second action; it is cleared when no modal is visible or after the
 * action has run.
 */
#include "support/modaldriver.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

ModalDriver::ModalDriver()
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
    m_timer.start();
}

void ModalDriver::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
        m_last = nullptr;
        return;
    }
    // With nothing queued, m_last is left unchanged, so an action queued later still reaches a
    // dialog that is already showing.
    if (modal == m_last || m_actions.isEmpty())
        return;
    m_last = modal;
    Action a = m_actions.dequeue();
    ++m_handled;
    // Run after the dialog finished showing (focus and default button are set on show).
    QTimer::singleShot(0, modal, [this, a, modal] {
        a(modal);
        // The same dialog may be shown again (a refused login): treat its next showing as new.
        m_last = nullptr;
    });
}

ModalDriver::Action ModalDriver::login(const QString& name, const QString& password,
                                       QString* seenName)
{
    // Missing fields or a missing button are skipped without error; seenName receives the name
    // field's text before it is overwritten.
    return [=](QWidget* dialog) {
        auto* edName = dialog->findChild<QLineEdit*>(QStringLiteral("edName"));
        auto* edPassword = dialog->findChild<QLineEdit*>(QStringLiteral("edPassword"));
        if (seenName && edName)
            *seenName = edName->text();
        if (edName)
            edName->setText(name);
        if (edPassword)
            edPassword->setText(password);
        if (auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("btOK")))
            ok->click();
    };
}

ModalDriver::Action ModalDriver::cancel()
{
    return [](QWidget* dialog) {
        if (auto* b = dialog->findChild<QPushButton*>(QStringLiteral("btCancel")))
            b->click();
    };
}

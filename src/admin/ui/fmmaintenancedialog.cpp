/*
 * Supplies the shared button row of the maintenance dialogs and routes its buttons. Начать runs
 * the subclass's start() through RunGuarded, Отменить rejects, and Помощь passes the dialog's help
 * context to one process-wide handler. Начать starts disabled until the subclass calls
 * setStartEnabled.
 */
#include "admin/ui/fmmaintenancedialog.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include "app/ui/slotguard.h"

namespace {
std::function<void(int)>& helpHandler()
{
    // A function-local static holds the one handler shared by every dialog; it stays empty until
    // setHelpHandler installs one.
    static std::function<void(int)> handler;
    return handler;
}
} // namespace

TfmMaintenanceDialog::TfmMaintenanceDialog(int helpContext, QWidget* parent) : QDialog(parent)
{
    setProperty("helpContext", helpContext);
    m_btStart = new QPushButton(QStringLiteral("Начать"), this);
    m_btStart->setObjectName(QStringLiteral("btStart"));
    m_btStart->setDefault(true);
    m_btStart->setEnabled(false);
    m_btCancel = new QPushButton(QStringLiteral("Отменить"), this);
    m_btCancel->setObjectName(QStringLiteral("btCancel"));
    m_btHelp = new QPushButton(QStringLiteral("Помощь"), this);
    m_btHelp->setObjectName(QStringLiteral("btHelp"));
    m_buttons = new QDialogButtonBox(this);
    m_buttons->addButton(m_btStart, QDialogButtonBox::AcceptRole);
    m_buttons->addButton(m_btCancel, QDialogButtonBox::RejectRole);
    m_buttons->addButton(m_btHelp, QDialogButtonBox::HelpRole);
    // A click does not accept by itself: start() decides, either by calling accept() or by leaving
    // the dialog open.
    connect(m_btStart, &QPushButton::clicked, this, [this] { RunGuarded([this] { start(); }); });
    connect(m_btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The context is captured by value and the handler is looked up at click time, so a handler
    // installed after the dialog was built is still used.
    connect(m_btHelp, &QPushButton::clicked, this, [helpContext] {
        if (helpHandler())
            helpHandler()(helpContext);
    });
}

void TfmMaintenanceDialog::setHelpHandler(std::function<void(int)> handler)
{
    helpHandler() = std::move(handler);
}

void TfmMaintenanceDialog::setStartEnabled(bool on)
{
    m_btStart->setEnabled(on);
}

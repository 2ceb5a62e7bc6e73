#pragma once

#include <QDialog>
#include <functional>

class QDialogButtonBox;
class QPushButton;

// The frame of the archive and restore dialogs: "Начать" (enabled once the fields allow it),
// "Отменить" and "Помощь"; Esc cancels. The subclass decides in start() whether to accept.
class TfmMaintenanceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TfmMaintenanceDialog(int helpContext, QWidget* parent = nullptr);

    // Who shows a help page (installed by the main window); nothing happens without one.
    static void setHelpHandler(std::function<void(int context)> handler);

protected:
    // The row of buttons, to be put at the bottom of the subclass's layout.
    QDialogButtonBox* buttonRow() const { return m_buttons; }
    void setStartEnabled(bool on);
    virtual void start() = 0;

private:
    QDialogButtonBox* m_buttons;
    QPushButton* m_btStart;
    QPushButton* m_btCancel;
    QPushButton* m_btHelp;
};

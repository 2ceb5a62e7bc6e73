#pragma once

#include <QDialog>

#include "app/newpasswordprompt.h"

class QLabel;
class QLineEdit;
class QPushButton;

// A new password for an operator whose password is empty, typed twice.
class TfmNewPassword : public QDialog, public INewPasswordPrompt
{
    Q_OBJECT
public:
    explicit TfmNewPassword(QWidget* parent = nullptr);

    bool ask(const QString& operatorName, QString& password) override;

protected:
    void accept() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void updateState();

    QLabel* m_lbText;
    QLineEdit* m_edNewPassword;
    QLineEdit* m_edRepeatPassword;
    QPushButton* m_btOK;
};

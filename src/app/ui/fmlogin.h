#pragma once

#include <QDialog>

#include "app/loginprompt.h"

class QLineEdit;
class QPushButton;

// The login dialog; also used to add an operator and to change a name or password.
class TfmLogin : public QDialog, public ILoginPrompt
{
    Q_OBJECT
public:
    explicit TfmLogin(const QString& caption = QStringLiteral("Регистрация пользователя"),
                      QWidget* parent = nullptr);

    QString name() const;
    QString password() const;
    void setValues(const QString& name, const QString& password);
    void setNameEditable(bool on);
    // Shown in an empty password field (changing a name keeps the password when left empty).
    void setPasswordPlaceholder(const QString& text);

    bool ask(QString& name, QString& password) override;
    void focusName() override { m_focusName = true; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void updateState();

    QLineEdit* m_edName;
    QLineEdit* m_edPassword;
    QPushButton* m_btOK;
    QPushButton* m_btCancel;
    bool m_focusName = false;
};

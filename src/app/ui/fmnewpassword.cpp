/*
 * Asks twice for a new password for an operator who has none. ask() puts the operator's name into
 * the message, clears both fields, runs the dialog modally and hands back the first field's text
 * only when the dialog was accepted. OK stays disabled until both fields hold text, because
 * updateState runs on every edit. accept() then checks that the two match; on a mismatch it
 * reports it, clears the repetition and keeps the dialog open. Both fields are cleared again after
 * exec, so the typed password does not stay in the widgets.
 */
#include "app/ui/fmnewpassword.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/dialogbuttons.h"
#include "common/messageservice.h"

TfmNewPassword::TfmNewPassword(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("fmNewPassword"));
    setWindowTitle(QStringLiteral("Новый пароль"));
    setModal(true);

    m_lbText = new QLabel(this);
    m_lbText->setObjectName(QStringLiteral("lbText"));
    m_lbText->setWordWrap(true);
    m_edNewPassword = new QLineEdit(this);
    m_edNewPassword->setObjectName(QStringLiteral("edNewPassword"));
    m_edRepeatPassword = new QLineEdit(this);
    m_edRepeatPassword->setObjectName(QStringLiteral("edRepeatPassword"));
    for (QLineEdit* ed : {m_edNewPassword, m_edRepeatPassword}) {
        ed->setEchoMode(QLineEdit::Password);
        ed->setMaxLength(64);
        // The filter sees key presses from both fields, but eventFilter acts only on Enter in the
        // first one.
        ed->installEventFilter(this);
        connect(ed, &QLineEdit::textChanged, this, &TfmNewPassword::updateState);
    }

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Новый пароль"), m_edNewPassword);
    form->addRow(QStringLiteral("&Повторите пароль"), m_edRepeatPassword);
    const DialogButtons buttons = DialogButtons::make(this, QStringLiteral("Применить"),
                                                      QStringLiteral("Отменить"));
    m_btOK = buttons.ok;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lbText);
    layout->addLayout(form);
    layout->addWidget(buttons.box);
    // A fixed-size layout keeps the dialog at its size hint; the label's 360-pixel minimum sets
    // how wide the wrapped message runs.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_lbText->setMinimumWidth(360);
    // Run once here so that OK starts disabled while both fields are empty.
    updateState();
}

bool TfmNewPassword::ask(const QString& operatorName, QString& password)
{
    m_lbText->setText(QStringLiteral("У пользователя \"%1\" нет пароля. Задайте пароль, "
                                     "без него вход в систему невозможен.")
                          .arg(operatorName));
    m_edNewPassword->clear();
    m_edRepeatPassword->clear();
    m_edNewPassword->setFocus();
    const bool ok = exec() == QDialog::Accepted;
    if (ok)
        password = m_edNewPassword->text();
    m_edNewPassword->clear();
    m_edRepeatPassword->clear();
    return ok;
}

void TfmNewPassword::accept()
{
    if (m_edNewPassword->text() != m_edRepeatPassword->text()) {
        Msg::error(QStringLiteral("Пароли не совпадают"));
        m_edRepeatPassword->clear();
        m_edRepeatPassword->setFocus();
        return;
    }
    QDialog::accept();
}

bool TfmNewPassword::eventFilter(QObject* watched, QEvent* e)
{
    // Enter in the first field moves on to the repetition.
    if (watched == m_edNewPassword && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // With the first field empty, Enter falls through to the dialog's normal handling instead
        // of moving focus.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !m_edNewPassword->text().isEmpty()) {
            m_edRepeatPassword->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TfmNewPassword::updateState()
{
    m_btOK->setEnabled(!m_edNewPassword->text().isEmpty() &&
                       !m_edRepeatPassword->text().isEmpty());
}

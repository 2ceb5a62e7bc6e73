/*
 * Login dialog for an operator name and password. Its state follows the name: while the name is
 * blank, the password is cleared and disabled, OK is disabled, and cancel is the default button.
 * updateState applies this on each name change, on key release in either field, and on show. ask
 * fills the fields, runs the dialog modally, hands back both texts and then clears the password.
 * An event filter on the fields moves between them with Page Up/Down and Enter.
 */
#include "app/ui/fmlogin.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "app/startupstate.h"
#include "app/ui/windowtitlefit.h"

TfmLogin::TfmLogin(const QString& caption, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("fmLogin"));
    setWindowTitle(caption);
    setModal(true);

    auto* lblName = new QLabel(QStringLiteral("Имя"), this);
    auto* lblPassword = new QLabel(QStringLiteral("Пароль"), this);
    m_edName = new QLineEdit(this);
    m_edName->setObjectName(QStringLiteral("edName"));
    m_edName->setMaxLength(50);
    m_edPassword = new QLineEdit(this);
    m_edPassword->setObjectName(QStringLiteral("edPassword"));
    m_edPassword->setEchoMode(QLineEdit::Password);
    m_edPassword->setMaxLength(64);
    lblName->setBuddy(m_edName);
    lblPassword->setBuddy(m_edPassword);

    m_btOK = new QPushButton(QStringLiteral("Применить"), this);
    m_btOK->setObjectName(QStringLiteral("btOK"));
    m_btCancel = new QPushButton(QStringLiteral("Отменить"), this);
    m_btCancel->setObjectName(QStringLiteral("btCancel"));
    connect(m_btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(lblName, 0, 0);
    grid->addWidget(m_edName, 0, 1);
    grid->addWidget(lblPassword, 1, 0);
    grid->addWidget(m_edPassword, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btOK);
    buttons->addWidget(m_btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // Nothing in it grows: the dialog is as big as its content and its title, and cannot be
    // stretched into empty space.
    setMinimumWidth(320);
    FitWindowTitle(this);
    // The width is the larger of the current minimum width and the layout's hint. For example, a
    // hint of 280 with the minimum of 320 gives a width of 320.
    setFixedSize(std::max(minimumWidth(), sizeHint().width()), sizeHint().height());

    m_edName->installEventFilter(this);
    m_edPassword->installEventFilter(this);
    connect(m_edName, &QLineEdit::textChanged, this, &TfmLogin::updateState);
}

QString TfmLogin::name() const
{
    return m_edName->text();
}

QString TfmLogin::password() const
{
    return m_edPassword->text();
}

void TfmLogin::setValues(const QString& name, const QString& password)
{
    m_edName->setText(name);
    m_edPassword->setText(password);
}

void TfmLogin::setNameEditable(bool on)
{
    m_edName->setEnabled(on);
}

void TfmLogin::setPasswordPlaceholder(const QString& text)
{
    m_edPassword->setPlaceholderText(text);
}

bool TfmLogin::ask(QString& name, QString& password)
{
    setValues(name, password);
    const bool ok = exec() == QDialog::Accepted;
    name = m_edName->text();
    password = m_edPassword->text();
    // The dialog does not keep the password after returning; only the caller's copy holds it.
    m_edPassword->clear();
    return ok;
}

void TfmLogin::updateState()
{
    const bool hasName = !IsBlank(m_edName->text());
    if (!hasName)
        m_edPassword->clear();
    m_edPassword->setEnabled(hasName);
    m_btOK->setEnabled(hasName);
    // Swapping the default button lets a plain Enter reach cancel while OK is disabled.
    m_btOK->setDefault(hasName);
    m_btCancel->setDefault(!hasName);
}

void TfmLogin::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The dialog is centred on the primary screen only when it has no visible parent; otherwise
    // Qt's own placement stays.
    if (!parentWidget() || !parentWidget()->isVisible()) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    updateState();
    // Focus goes to the name field when the flag asks for it or the name is blank, provided the
    // field is enabled; otherwise it goes to the password. The flag holds for one show only.
    if (m_focusName || IsBlank(m_edName->text()) || !m_edName->isEnabled()) {
        if (m_edName->isEnabled() && (m_focusName || IsBlank(m_edName->text())))
            m_edName->setFocus();
        else
            m_edPassword->setFocus();
    } else {
        m_edPassword->setFocus();
    }
    m_focusName = false;
}

bool TfmLogin::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && (watched == m_edName || watched == m_edPassword)) {
        auto* ke = static_cast<QKeyEvent*>(e);
        switch (ke->key()) {
        case Qt::Key_PageUp:
            focusPreviousChild();
            return true;
        case Qt::Key_PageDown:
            focusNextChild();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter in the name field moves on; in the password field it applies.
            if (watched == m_edName && m_edPassword->isEnabled()) {
                m_edPassword->setFocus();
                return true;
            }
            if (m_btOK->isEnabled())
                m_btOK->click();
            // Enter in either field is always consumed, so QDialog's default-button handling never
            // receives it from these fields.
            return true;
        default:
            break;
        }
    }
    if (e->type() == QEvent::KeyRelease && (watched == m_edName || watched == m_edPassword))
        updateState();
    return QDialog::eventFilter(watched, e);
}

/*
 * A group box holds the driver connection settings: the computer name with a menu of computers
 * used before, the driver's COM port, the reader's COM port, and two action buttons. init loads
 * the recent list, the computer name and the port; refresh updates the reader port and the connect
 * button. ServConnect drops any present link and connects to the driver on the chosen computer and
 * port. It writes the outcome to the state, the settings, the status line and the host, and on
 * success puts the computer first in the recent list. FindDeskReader polls for the reader and
 * stores its port.
 */
#include "admin/ui/driverportpanel.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

#include "admin/ui/fradminmain.h"
#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/startupstate.h"
#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "common/ui/busyscope.h"
#include "common/ui/framehost.h"
#include "controllers/cardreader.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"

namespace {

// The cap includes the newly connected computer.
constexpr int kMaxRecentComputers = 8;

QPushButton* button(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QComboBox* portBox(const char* name, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    // The items are COM1 to COM4, with data 1 to 4; nothing is selected at first.
    for (int i = 1; i <= 4; ++i)
        c->addItem(QStringLiteral("COM%1").arg(i), i);
    c->setCurrentIndex(-1);
    return c;
}

int portIndex(int port)
{
    // Maps port 3 to index 2. Any port outside 1..4, e.g. 0 or 7, gives -1, which means no
    // selection.
    return port >= 1 && port <= 4 ? port - 1 : -1;
}

// The stored port is shown whatever its number: a port beyond COM4 gets its own item.
void selectPort(QComboBox* box, int port)
{
    // For example, port 7 adds "COM7" with data 7 at index 4. Later calls find that item through
    // findData instead of adding another.
    if (port < 1) {
        box->setCurrentIndex(-1);
        return;
    }
    int index = box->findData(port);
    if (index < 0) {
        box->addItem(QStringLiteral("COM%1").arg(port), port);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

} // namespace

DriverPortPanel::DriverPortPanel(TfrAdminMain& frame, AppContext& context, QWidget* parent)
    : QGroupBox(QStringLiteral(" Установки "), parent), m_frame(frame), m_ctx(context)
{
    setObjectName(QStringLiteral("gbSettings"));
    auto* sGrid = new QGridLayout(this);
    sGrid->addWidget(new QLabel(QStringLiteral("Имя компьютера c аппаратурой :"), this), 0, 0);
    // The computers used before stand in for a browser of the network.
    m_edNetComp = new QLineEdit(this);
    m_edNetComp->setObjectName(QStringLiteral("edNetComp"));
    // Up to 255 characters.
    m_edNetComp->setMaxLength(255);
    m_edNetComp->setToolTip(QStringLiteral("Имя или адрес компьютера (host или host:port); "
                                           "пусто - этот компьютер"));
    m_btNetComp = new QToolButton(this);
    m_btNetComp->setObjectName(QStringLiteral("btNetComp"));
    m_btNetComp->setText(QStringLiteral("..."));
    m_btNetComp->setToolTip(QStringLiteral("Компьютеры, с которыми уже было соединение"));
    m_btNetComp->setPopupMode(QToolButton::InstantPopup);
    // The menu is a child of the tool button, which opens it at once on a press.
    m_mnNetComp = new QMenu(m_btNetComp);
    m_mnNetComp->setObjectName(QStringLiteral("mnNetComp"));
    m_btNetComp->setMenu(m_mnNetComp);
    auto* computerRow = new QHBoxLayout;
    computerRow->addWidget(m_edNetComp, 1);
    computerRow->addWidget(m_btNetComp);
    sGrid->addLayout(computerRow, 0, 1);
    sGrid->addWidget(new QLabel(QStringLiteral("COM-порт компьютера с аппаратурой:"), this), 1, 0);
    m_cbComPort = portBox("cbComPort", this);
    sGrid->addWidget(m_cbComPort, 1, 1);
    m_btConnect = button("btConnect", QStringLiteral("Подключиться к драйверу системы"), this);
    m_btConnect->setToolTip(QStringLiteral("Попытка соединиться с драйвером системы, запускаемом "
                                           "на компьютере с аппаратурой"));
    sGrid->addWidget(m_btConnect, 2, 0, 1, 2);
    sGrid->addWidget(new QLabel(QStringLiteral("COM-порт с контрольным считывателем"), this), 3, 0);
    m_cbReaderPort = portBox("cbReaderPort", this);
    sGrid->addWidget(m_cbReaderPort, 3, 1);
    m_btFindReader =
        button("btFindReader", QStringLiteral("Опросить контрольный считыватель"), this);
    sGrid->addWidget(m_btFindReader, 4, 0, 1, 2);
    sGrid->setRowStretch(5, 1);

    connect(m_btConnect, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ServConnect(); }); });
    connect(m_btFindReader, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { FindDeskReader(); }); });
    // activated fires only on the user's choice, not on setCurrentIndex calls from code.
    connect(m_cbComPort, &QComboBox::activated, this, &DriverPortPanel::comPortChosen);
    connect(m_cbReaderPort, &QComboBox::activated, this, &DriverPortPanel::readerPortChosen);
    connect(m_edNetComp, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The state takes the trimmed text at each edit; the settings change only after a
        // successful connect.
        if (m_frame.host())
            m_ctx.state().NameNetComp = text.trimmed();
    });
    // Enter in the field, or a computer picked from those used before, connects at once.
    connect(m_edNetComp, &QLineEdit::returnPressed, this,
            [this] { RunGuarded([this] { computerEntered(); }); });
    connect(m_mnNetComp, &QMenu::triggered, this, [this](QAction* a) {
        // Picking a computer fills the field and the state first, so computerEntered connects to
        // that computer.
        m_edNetComp->setText(a->text());
        m_ctx.state().NameNetComp = a->text();
        RunGuarded([this] { computerEntered(); });
    });
}

QList<QWidget*> DriverPortPanel::tabOrder() const
{
    return {m_edNetComp, m_btNetComp, m_cbComPort, m_btConnect, m_cbReaderPort, m_btFindReader};
}

void DriverPortPanel::init()
{
    setRecentComputers(m_ctx.settings().recentComputers());
    m_edNetComp->setText(m_ctx.state().NameNetComp);
    // The stored driver port is shown even when it lies beyond COM4.
    selectPort(m_cbComPort, m_ctx.state().ComPortNum);
}

void DriverPortPanel::refresh()
{
    m_cbReaderPort->setCurrentIndex(portIndex(m_ctx.settings().deskReaderPort()));
    // Connect is enabled when the state already holds a port or the box has a selection.
    m_btConnect->setEnabled(m_ctx.state().ComPortNum != 0 || m_cbComPort->currentIndex() >= 0);
}

void DriverPortPanel::comPortChosen(int index)
{
    m_btConnect->setEnabled(index >= 0);
}

void DriverPortPanel::readerPortChosen(int index)
{
    // The reader box never gets extra items, so index 0..3 maps to COM1..COM4.
    if (m_frame.host() && index >= 0)
        m_ctx.settings().setDeskReaderPort(index + 1);
}

void DriverPortPanel::computerEntered()
{
    // Enter with no port chosen only shows the message; nothing connects.
    if (m_cbComPort->currentIndex() < 0) {
        Msg::information(QStringLiteral("Не выбран COM-порт"));
        return;
    }
    ServConnect();
}

void DriverPortPanel::rememberComputer(const QString& name)
{
    // A blank name is not added to the list.
    if (IsBlank(name))
        return;
    QStringList recent;
    // The new name goes first and earlier entries follow in menu order, skipping one equal to it
    // (case ignored) and any containing ';'. For example, a menu [B, a, C] and the name "A" give
    // [A, B, C].
    recent << name.trimmed();
    for (QAction* a : m_mnNetComp->actions()) {
        if (recent.size() >= kMaxRecentComputers)
            break;
        const QString item = a->text();
        if (item.compare(name.trimmed(), Qt::CaseInsensitive) != 0 && !item.contains(';'))
            recent << item;
    }
    m_ctx.settings().setRecentComputers(recent);
    setRecentComputers(recent);
}

void DriverPortPanel::setRecentComputers(const QStringList& names)
{
    m_mnNetComp->clear();
    for (const QString& name : names)
        m_mnNetComp->addAction(name);
    // With no computers used before, the menu button is disabled.
    m_btNetComp->setEnabled(!names.isEmpty());
}

void DriverPortPanel::ServConnect()
{
    IFrameHost* host = m_frame.host();
    if (!host)
        return;
    // With no selection currentData() is invalid, so port is 0 and the message appears.
    const int port = m_cbComPort->currentData().toInt();
    if (port < 1 || port > 255) {
        Msg::information(QStringLiteral("Не выбран COM-порт"));
        return;
    }
    StartupState& s = m_ctx.state();
    AppSettings& ini = m_ctx.settings();
    const QString computer = m_edNetComp->text().trimmed();
    // The name goes to the state before the busy check, so it is stored even when the connect is
    // refused.
    s.NameNetComp = computer;

    // A command of the present link is still waiting: it is not cut off under it.
    if (m_ctx.driverBusy()) {
        Msg::information(DriverGateway::busyText());
        return;
    }
    int rc = 0;
    {
        BusyScope busy(host, true);
        QWidget* body = m_frame.body();
        body->setEnabled(false);
        // The scope guard enables the body again however the block is left.
        const auto enable = qScopeGuard([body] { body->setEnabled(true); });
        host->setStatusText(2, QStringLiteral("Поиск компьютера..."));
        // Any present link is dropped before the new one is made.
        if (s.DriverConnected || DriverIsConnected())
            DisconnectDriver();
        rc = ConnectDriver(computer, port);
        // A failed connect clears the computer from the field, the state and the settings; the
        // stored COM port is left as it was.
        if (rc != 0) {
            s.DriverConnected = false;
            host->setStatusText(2, QStringLiteral("Нет соединения с драйвером"));
            m_edNetComp->clear();
            s.NameNetComp.clear();
            ini.setNameNetComp(QString());
            host->ConnectOrNot(false);
        } else {
            ini.setNameNetComp(computer);
            s.DriverConnected = true;
            s.ComPortNum = port;
            host->setStatusText(2, QStringLiteral("Есть соединение с драйвером"));
            host->ConnectOrNot(true);
            ini.setComPortNum(port);
            rememberComputer(computer);
        }
    }
    // The error is shown after the busy scope has ended and the body is enabled again.
    if (rc != 0)
        Msg::error(DriverErrorText(rc));
}

void DriverPortPanel::FindDeskReader()
{
    if (!m_frame.host())
        return;
    int port = 0;
    {
        BusyScope busy(m_frame.host());
        port = FindReader(0);
    }
    // A port of 0 or one beyond COM4 leaves the box empty, but that port is still written to the
    // settings.
    m_cbReaderPort->setCurrentIndex(portIndex(port));
    m_ctx.settings().setDeskReaderPort(port);
    if (port == 0)
        Msg::information(QStringLiteral("Контрольный считыватель не обнаружен"));
    else
        Msg::information(QStringLiteral("Контрольный считыватель подключен к порту COM") +
                         QString::number(port));
}

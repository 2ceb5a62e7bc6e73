/*
 * Brings up the main window in two calls that must come in order. create prepares the state,
 * places the window, connects the driver and checks the database; its false ends the program. show
 * then opens the main connection. Only when that succeeds does it replay the spool, open the start
 * subsystem and start the link's timer. workBegin reads only the state that create filled.
 */
#include "shell/ui/startupsequence.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <stdexcept>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/regional.h"
#include "app/startupstate.h"
#include "common/apphome.h"
#include "common/messageservice.h"
#include "controllers/dmf.h"
#include "controllers/stringlistlog.h"
#include "shell/ui/driverlinkcontroller.h"
#include "shell/ui/frmmain.h"

StartupSequence::StartupSequence(TfrmMain& window, AppContext& context, DriverLinkController& link)
    : m_window(window), m_ctx(context), m_link(link)
{
}

void StartupSequence::placeWindow()
{
    const QRect g = m_ctx.settings().mainGeometry();
    if (g.isNull()) {
        // Without a window manager "maximised" means nothing: fill the screen ourselves too.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            m_window.setGeometry(screen->availableGeometry());
        m_window.setWindowState(m_window.windowState() | Qt::WindowMaximized);
    } else
        m_window.setGeometry(g);
    m_window.statusBar()->setVisible(m_ctx.settings().statusBarVisible());
}

bool StartupSequence::create()
{
    StartupState& s = m_ctx.state();
    AppSettings& settings = m_ctx.settings();
    // Regional settings are applied before the window is placed or anything is shown.
    Regional::apply();
    placeWindow();

    // The state is reset to a known start: no subsystem open, the database taken as available and
    // no operator. The settings supply the alias, the network name and the port.
    s.ProgramDir = AppHome::programDir();
    s.CurrentSubsystem = 0;
    s.DbAvailable = true;
    s.OperatorName.clear();
    s.OperatorGlobal = 0;
    s.AliasName = settings.aliasName();
    s.NameNetComp = settings.nameNetComp();
    s.ComPortNum = settings.comPortNum();
    // A malformed port number is only reported; start-up goes on, and the driver connection below
    // is still attempted.
    const QString badPort = settings.comPortNumMalformed();
    if (!badPort.isEmpty())
        Msg::error(QStringLiteral("Номер COM-порта драйвера в ACSMAIN.INI ([DComConnect] "
                                  "ComPortNum=%1) недопустим: ожидается число от 0 до 255.\r\n"
                                  "Порт не выбран, соединение с драйвером не устанавливается.")
                       .arg(badPort));

    const bool connectFailed = !m_link.connectAtStart();
    s.TimeUpdate = settings.timeUpdate();

    // The driver failure is handed to the data module before CheckDM77, whose answer decides
    // whether start-up goes on.
    m_ctx.dm().setDriverConnectFailed(connectFailed);
    if (!m_ctx.dm().CheckDM77())
        return false;

    m_window.BeOrNotBD(s.DbAvailable);
    m_window.UpdateNavigation(); // the directory items follow the operator's rights
    return true;
}

void StartupSequence::show()
{
    try {
        m_ctx.dm().ConnectMainDatabase();
    } catch (const std::exception& e) {
        Msg::error(QString::fromStdString(e.what()));
        // When the main database cannot be opened, the message is shown and the rest of show is
        // skipped. There is no spool replay and no start subsystem, and the link's timer is not
        // started.
        return;
    }
    replaySpool();
    workBegin();
    m_link.timer()->start();
}

void StartupSequence::replaySpool()
{
    // Journals read from the controllers by a run that was interrupted before storing them.
    if (!m_ctx.state().DbAvailable || !m_ctx.dm().mainDb().isOpen())
        return;
    StringListLog log;
    m_ctx.dmf().ReplaySpool(&log);
    // The replay's messages are shown together in one box, joined with CRLF; nothing is shown when
    // the log stays empty.
    if (!log.lines().isEmpty())
        Msg::information(log.lines().join(QStringLiteral("\r\n")));
}

void StartupSequence::workBegin()
{
    const StartupState& s = m_ctx.state();
    m_window.setStatusText(1, QStringLiteral("ПОЛЬЗОВАТЕЛЬ: ") + s.OperatorName);
    m_window.setStarting(true);
    // The guard clears the starting flag on every return below, and also when a call throws.
    const auto done = qScopeGuard([this] { m_window.setStarting(false); });
    // Without a database the administration area opens in place of the operator's start subsystem.
    if (!s.DbAvailable) {
        m_window.openSubsystem(TagAdmin);
        return;
    }
    if (s.StartSubsystem == 0)
        return;
    QToolButton* b = m_window.sideButton(s.StartSubsystem);
    if (!b)
        return;
    // A disabled side button is not clicked; instead the operator is told the subsystem cannot be
    // used, named by the button's object name.
    if (b->isEnabled()) {
        b->click();
    } else {
        Msg::information(QStringLiteral("Нет соединения с драйвером") + QStringLiteral("\r\n") +
                         QStringLiteral("Работа с подсистемой") + QLatin1Char(' ') +
                         QLatin1Char('"') + b->objectName() + QLatin1Char('"') + QLatin1Char(' ') +
                         QStringLiteral("невозможна"));
    }
}

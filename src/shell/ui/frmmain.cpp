#include "shell/ui/frmmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "common/apphome.h"
#include "common/messageservice.h"
#include "controllers/engine.h"
#include "shell/dmscd77.h"
#include "shell/regional.h"
#include "shell/ui/fmexpiredpasses.h"
#include "shell/ui/fmlogin.h"

namespace {
struct SideButton
{
    int tag;
    QStyle::StandardPixmap icon;
    const char* name;
    const char* caption;
    const char* task;
};

// Top to bottom as the left panel shows them.
const SideButton kSideButtons[] = {
    {TagStaff, QStyle::SP_DirHomeIcon, "sbStaff", "Персонал", "Персонал"},
    {TagDevice, QStyle::SP_DriveNetIcon, "sbGroup", "Доступ в помещения", "Доступ в помещения"},
    {TagReports, QStyle::SP_FileDialogDetailedView, "sbJornal", "Отчеты", "Отчеты"},
    {TagConfig, QStyle::SP_ComputerIcon, "sbConfig", "Конфигуратор", "Конфигуратор"},
    {TagMonitor, QStyle::SP_MediaPlay, "sbMonitor", "Управление аппаратурой", "Управление"},
    {TagAdmin, QStyle::SP_DriveHDIcon, "sbAdmin", "Работа с БД", "Работа с Базами Данных"},
    {TagPasses, QStyle::SP_FileDialogContentsView, "sbPropusk", "Шаблоны пропусков.",
     "Создание шаблонов пропусков"},
    {TagTimesheet, QStyle::SP_FileDialogListView, "sbTimesheet", "Табельный учет",
     "Табельный учет"},
};
} // namespace

TfrmMain::TfrmMain(AppSettings& settings, StartupState& state, TdmSCD77& dm, QWidget* splash,
                   QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_state(state), m_dm(dm), m_splash(splash)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Arvena-S-77"));
    buildUi();
    m_login = new TfmLogin(QStringLiteral("Регистрация пользователя"), this);
    m_expired = new TfmExpiredPasses(this);
    m_dm.setLoginPrompt(m_login);
    m_dm.setExpiredPassPrompt(m_expired);
}

TfrmMain::~TfrmMain()
{
    m_dm.setLoginPrompt(nullptr);
    m_dm.setExpiredPassPrompt(nullptr);
}

void TfrmMain::buildUi()
{
    auto* central = new QWidget(this);
    auto* h = new QHBoxLayout(central);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);

    auto* left = new QFrame(central);
    left->setObjectName(QStringLiteral("pnlLeft"));
    left->setAutoFillBackground(true);
    QPalette pal = left->palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 128));
    pal.setColor(QPalette::WindowText, Qt::white);
    left->setPalette(pal);
    left->setFixedWidth(120);
    auto* v = new QVBoxLayout(left);
    v->setContentsMargins(6, 10, 6, 10);
    v->setSpacing(4);

    auto* menuTasks = new QMenu(QStringLiteral("&Задачи"), this);
    for (const SideButton& b : kSideButtons) {
        auto* button = new QToolButton(left);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setProperty("tag", b.tag);
        button->setFixedSize(48, 48);
        button->setIcon(style()->standardIcon(b.icon));
        button->setIconSize(QSize(32, 32));
        button->setCheckable(true);
        button->setAutoExclusive(true);
        auto* label = new QLabel(QString::fromUtf8(b.caption), left);
        label->setObjectName(QStringLiteral("lb") + QString::fromLatin1(b.name).mid(2));
        label->setProperty("tag", b.tag);
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        v->addWidget(button, 0, Qt::AlignHCenter);
        v->addWidget(label);
        connect(button, &QToolButton::clicked, this, [this, tag = b.tag] { openSubsystem(tag); });
        QAction* task = menuTasks->addAction(QString::fromUtf8(b.task), this,
                                             [this, tag = b.tag] { openSubsystem(tag); });
        if (b.tag == TagConfig)
            m_actConfigTask = task;
        if (b.tag == TagMonitor)
            m_actMonitorTask = task;
    }
    v->addStretch();

    m_client = new QStackedWidget(central);
    m_client->setObjectName(QStringLiteral("pnlClient"));
    h->addWidget(left);
    h->addWidget(m_client, 1);
    setCentralWidget(central);

    auto* menuFile = menuBar()->addMenu(QStringLiteral("&Файл"));
    menuFile->addAction(QStringLiteral("Выход"), this, &QWidget::close);
    menuBar()->addMenu(menuTasks);
    auto* menuDirs = menuBar()->addMenu(QStringLiteral("С&правочники"));
    for (const char* item : {"Перечень должностей", "Перечень подразделений", "Графики работы",
                             "Дополнительные данные"}) {
        QAction* a = menuDirs->addAction(QString::fromUtf8(item));
        a->setEnabled(false);
        m_directoryActions << a;
    }

    const int widths[4] = {200, 170, 200, 50};
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        m_panels[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(m_panels[i], i == 3 ? 1 : 0);
    }

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &TfrmMain::Timer1Timer);
}

QString TfrmMain::statusText(int panel) const
{
    return (panel >= 1 && panel <= 4) ? m_panels[panel - 1]->text() : QString();
}

void TfrmMain::setStatusText(int panel, const QString& text)
{
    if (panel >= 1 && panel <= 4)
        m_panels[panel - 1]->setText(text);
}

QToolButton* TfrmMain::sideButton(int tag) const
{
    for (QToolButton* b : findChildren<QToolButton*>())
        if (b->property("tag").toInt() == tag)
            return b;
    return nullptr;
}

void TfrmMain::setHardwareEnabled(bool connected)
{
    for (int tag : {TagConfig, TagMonitor}) {
        if (QToolButton* b = sideButton(tag)) {
            b->setEnabled(connected);
            b->setToolTip(connected ? QString() : QStringLiteral("Нет связи с аппаратурой"));
        }
        for (QLabel* l : findChildren<QLabel*>())
            if (l->property("tag").toInt() == tag)
                l->setEnabled(connected);
    }
    if (m_actConfigTask)
        m_actConfigTask->setEnabled(connected);
    if (m_actMonitorTask)
        m_actMonitorTask->setEnabled(connected);
}

bool TfrmMain::FormCreate()
{
    StartupState& s = m_state;
    Regional::apply();
    const QRect g = m_settings.mainGeometry();
    if (g.isNull()) {
        // Without a window manager "maximised" means nothing: fill the screen ourselves too.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            setGeometry(screen->availableGeometry());
        setWindowState(windowState() | Qt::WindowMaximized);
    } else
        setGeometry(g);
    statusBar()->setVisible(m_settings.statusBarVisible());

    s.ProgramDir = AppHome::programDir();
    s.CurrentSubsystem = 0;
    s.DbAvailable = true;
    s.OperatorName.clear();
    s.OperatorGlobal = 0;
    s.AliasName = m_settings.aliasName();
    s.NameNetComp = m_settings.nameNetComp();
    s.ComPortNum = m_settings.comPortNum();

    s.DriverConnected = false;
    bool connectFailed = false;
    if (s.ComPortNum != 0) {
        const int r = ConnectDriver(s.NameNetComp, s.ComPortNum);
        if (r != 0) {
            connectFailed = true;
            Msg::error(DriverErrorText(r));
        } else {
            s.DriverConnected = true;
        }
    }
    setStatusText(2, s.DriverConnected ? QStringLiteral("Есть соединение с драйвером")
                                       : QStringLiteral("Нет соединения с драйвером"));
    if (s.DriverConnected) {
        if (m_settings.sendTime())
            sendTimeToControllers();
    } else {
        Msg::information(QStringLiteral("Нет соединения с драйвером системы"));
    }
    s.TimeUpdate = m_settings.timeUpdate();
    setHardwareEnabled(s.DriverConnected);

    m_dm.setDriverConnectFailed(connectFailed);
    if (!m_dm.CheckDM77())
        return false;

    const bool mainOpen = m_dm.mainDb().isOpen();
    const bool dirs = (s.right(TagAdmin) || s.right(TagStaff)) && mainOpen;
    for (int i = 0; i < m_directoryActions.size(); ++i)
        m_directoryActions[i]->setEnabled(i < 3 ? dirs : (s.right(TagAdmin) && mainOpen));
    return true;
}

void TfrmMain::FormShow()
{
    try {
        m_dm.ConnectMainDatabase();
    } catch (const std::exception& e) {
        Msg::error(QString::fromStdString(e.what()));
        return;
    }
    WorkBegin();
    m_timer->start();
}

void TfrmMain::WorkBegin()
{
    setStatusText(1, QStringLiteral("ПОЛЬЗОВАТЕЛЬ: ") + m_state.OperatorName);
    m_starting = true;
    const auto done = qScopeGuard([this] { m_starting = false; });
    if (!m_state.DbAvailable) {
        openSubsystem(TagAdmin);
        return;
    }
    if (m_state.StartSubsystem == 0)
        return;
    QToolButton* b = sideButton(m_state.StartSubsystem);
    if (!b)
        return;
    if (b->isEnabled()) {
        b->click();
    } else {
        Msg::information(QStringLiteral("Нет соединения с драйвером") + QStringLiteral("\r\n") +
                         QStringLiteral("Работа с подсистемой") + QLatin1Char(' ') +
                         QLatin1Char('"') + b->objectName() + QLatin1Char('"') + QLatin1Char(' ') +
                         QStringLiteral("невозможна"));
    }
}

void TfrmMain::openSubsystem(int tag)
{
    if (!m_state.right(tag)) {
        Msg::information(m_state.DbDamaged
                             ? QStringLiteral("Нет доступа - БД повреждена")
                             : QStringLiteral("У Вас НЕТ ДОСТУПА к данной подсистеме"));
        return;
    }
    m_state.CurrentSubsystem = tag == TagPasses ? 7 : tag;
    // Work areas join the window as they are built; until then the button says so plainly
    // (but not when the start-up opens the operator's last subsystem).
    if (!m_starting) {
        for (const SideButton& b : kSideButtons)
            if (b.tag == tag)
                Msg::information(
                    QStringLiteral("Раздел \"%1\" в этой версии программы ещё не установлен.")
                        .arg(QString::fromUtf8(b.caption)));
    }
}

void TfrmMain::sendTimeToControllers()
{
    // The monitor sends the time; until it is open the gateway is asked directly.
    SendTime();
}

void TfrmMain::Timer1Timer()
{
    if (m_firstTick) {
        m_firstTick = false;
        if (m_splash) {
            m_splash->hide();
            m_splash->deleteLater();
        }
        m_timer->setInterval(60 * 60 * 1000);
    }
    m_settings.setSynchronizeTime(true);
    if (m_state.DriverConnected)
        sendTimeToControllers();
    else
        Msg::information(QStringLiteral("Нет соединения с драйвером системы"));
}

void TfrmMain::BusyOn()
{
    setStatusText(3, QStringLiteral("Работаю..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TfrmMain::BusyOff()
{
    setStatusText(3, QString());
    QApplication::restoreOverrideCursor();
}

void TfrmMain::closeEvent(QCloseEvent* e)
{
    if (!(windowState() & Qt::WindowMinimized))
        m_settings.setMainPlacement(isMaximized(), geometry());
    m_settings.setStatusBarVisible(statusBar()->isVisible());
    if (m_state.DbAvailable)
        m_dm.UpdateStartInfo(true);
    if (m_state.DriverConnected) {
        DisconnectDriver();
        m_state.DriverConnected = false;
    }
    m_timer->stop();
    e->accept();
}

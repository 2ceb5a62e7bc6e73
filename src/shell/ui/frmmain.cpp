#include "shell/ui/frmmain.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "common/apphome.h"
#include "common/messageservice.h"
#include "common/ui/busyindicator.h"
#include "common/ui/frame0.h"
#include "common/ui/frameregistry.h"
#include "common/ui/frmpreview.h"
#include "common/ui/reportengine.h"
#include "common/ui/reportprintersetup.h"
#include "controllers/dmf.h"
#include "controllers/engine.h"
#include "controllers/stringlistlog.h"
#include "controllers/ui/progress.h"
#include "database/dberror.h"
#include "app/dmscd77.h"
#include "app/librarycall.h"
#include "app/operators.h"
#include "app/passcodeofday.h"
#include "app/regional.h"
#include "shell/ui/consoleexpiredsync.h"
#include "shell/ui/fmabout.h"
#include "shell/ui/fmexpiredpasses.h"
#include "app/ui/fmlogin.h"
#include "shell/ui/helpbrowser.h"
#include "shell/ui/operatorlistreport.h"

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

// The "&Задачи" menu lists the subsystems by tag.
const int kTaskOrder[] = {TagAdmin,   TagConfig, TagMonitor,   TagStaff,
                          TagReports, TagDevice, TagTimesheet, TagPasses};

const SideButton* sideButtonInfo(int tag)
{
    for (const SideButton& b : kSideButtons)
        if (b.tag == tag)
            return &b;
    return nullptr;
}

// The side button of a frame's tag: the pass-template frame carries 7, its button 8.
int buttonTagOfFrame(int frameTag)
{
    if (frameTag == 7)
        return TagPasses;
    return frameTag >= 1 && frameTag <= 8 ? frameTag : 0;
}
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
    m_dmf = std::make_unique<TDMF>();
    m_expiredSync = std::make_unique<ConsoleExpiredSync>(*m_dmf, m_dm, this);
    m_dm.setExpiredPassSync(m_expiredSync.get());
}

TfrmMain::~TfrmMain()
{
    m_dm.setLoginPrompt(nullptr);
    m_dm.setExpiredPassPrompt(nullptr);
    m_dm.setExpiredPassSync(nullptr);
    // Frames go before the window's services they may still call.
    for (auto& entry : m_frames)
        delete entry.second;
    m_frames.clear();
}

QAction* TfrmMain::addItem(QMenu* menu, const char* name, const QString& text)
{
    QAction* a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

QToolButton* TfrmMain::menuButton(QToolBar* bar, const char* name, const QString& text, QMenu* menu)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setMenu(menu);
    b->setAutoRaise(true);
    bar->addWidget(b);
    return b;
}

void TfrmMain::buildUi()
{
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Top bar: the menu tool bar over the navigation tool bar.
    m_top = new QWidget(central);
    m_top->setObjectName(QStringLiteral("pnlTop"));
    auto* topLayout = new QVBoxLayout(m_top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    m_menuBar = new QToolBar(QStringLiteral("menu"), m_top);
    m_menuBar->setObjectName(QStringLiteral("menu"));
    m_navBar = new QToolBar(QStringLiteral("Навигация"), m_top);
    m_navBar->setObjectName(QStringLiteral("Навигация"));
    m_navBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_navBar->setIconSize(QSize(20, 20));
    topLayout->addWidget(m_menuBar);
    topLayout->addWidget(m_navBar);
    m_top->installEventFilter(this);
    outer->addWidget(m_top);

    auto* middle = new QWidget(central);
    auto* h = new QHBoxLayout(middle);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);

    auto* left = new QFrame(middle);
    left->setObjectName(QStringLiteral("pnlLeft"));
    left->setAutoFillBackground(true);
    QPalette pal = left->palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 128));
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 170));
    left->setPalette(pal);
    left->setFixedWidth(120);
    left->setMinimumHeight(0);
    auto* v = new QVBoxLayout(left);
    v->setContentsMargins(6, 4, 6, 6);
    v->setSpacing(2);
    m_busy = new BusyIndicator(left);
    m_busy->setObjectName(QStringLiteral("Animate1"));
    m_busy->setFixedHeight(46);
    v->addWidget(m_busy);
    auto* line = new QFrame(left);
    line->setFrameShape(QFrame::HLine);
    line->setPalette(pal);
    v->addWidget(line);

    for (const SideButton& b : kSideButtons) {
        auto* button = new QToolButton(left);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setProperty("tag", b.tag);
        button->setFixedSize(44, 44);
        button->setIcon(style()->standardIcon(b.icon));
        button->setIconSize(QSize(30, 30));
        button->setCheckable(true);
        auto* label = new QLabel(QString::fromUtf8(b.caption), left);
        label->setObjectName(QStringLiteral("lb") + QString::fromLatin1(b.name).mid(2));
        label->setProperty("tag", b.tag);
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        label->installEventFilter(this); // a click on the label opens the subsystem too
        v->addWidget(button, 0, Qt::AlignHCenter);
        v->addWidget(label);
        connect(button, &QToolButton::clicked, this, [this, tag = b.tag] { openSubsystem(tag); });
    }
    v->addStretch();

    m_client = new QStackedWidget(middle);
    m_client->setObjectName(QStringLiteral("pnlClient"));
    m_client->setFrameShape(QFrame::StyledPanel);
    // On a low screen the side buttons scroll rather than push the status bar off it.
    auto* leftScroll = new QScrollArea(middle);
    m_left = leftScroll;
    leftScroll->setObjectName(QStringLiteral("scLeft"));
    leftScroll->setFrameShape(QFrame::NoFrame);
    leftScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    leftScroll->setWidgetResizable(true);
    leftScroll->setWidget(left);
    leftScroll->setFixedWidth(left->width() + leftScroll->verticalScrollBar()->sizeHint().width());
    leftScroll->setPalette(pal);
    leftScroll->setAutoFillBackground(true);
    h->addWidget(leftScroll);
    // Work areas fill the client area; on a screen too low for one it scrolls instead of
    // pushing the status bar off the screen.
    auto* clientScroll = new QScrollArea(middle);
    clientScroll->setObjectName(QStringLiteral("scClient"));
    clientScroll->setFrameShape(QFrame::NoFrame);
    clientScroll->setWidgetResizable(true);
    clientScroll->setWidget(m_client);
    h->addWidget(clientScroll, 1);
    outer->addWidget(middle, 1);
    setCentralWidget(central);
    menuBar()->hide(); // the menus hang from the "menu" tool bar

    buildMenus();

    const int widths[4] = {200, 170, 200, 50};
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        m_panels[i]->setMinimumWidth(widths[i]);
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        statusBar()->addWidget(m_panels[i], i == 3 ? 1 : 0);
    }

    auto* help = new QAction(this);
    help->setObjectName(QStringLiteral("acContextHelp"));
    help->setShortcut(QKeySequence::HelpContents);
    help->setShortcutContext(Qt::ApplicationShortcut);
    connect(help, &QAction::triggered, this, &TfrmMain::showContextHelp);
    addAction(help);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &TfrmMain::Timer1Timer);
    UpdateNavigation();
}

void TfrmMain::buildMenus()
{
    auto* mnFile = new QMenu(QStringLiteral("&Файл"), this);
    mnFile->setObjectName(QStringLiteral("mnFile"));
    connect(addItem(mnFile, "miPrintOperators", QStringLiteral("Список пользователей...")),
            &QAction::triggered, this, &TfrmMain::printOperatorList);
    mnFile->addSeparator();
    connect(addItem(mnFile, "miExit", QStringLiteral("Выход")), &QAction::triggered, this,
            &QWidget::close);

    m_mnAdmin = new QMenu(QStringLiteral("&Работа с БД"), this);
    m_mnAdmin->setObjectName(QStringLiteral("mnAdmin"));
    const char* adminItems[][2] = {{"miNewDB", "Создать новую БД"},
                                   {"miChangeDB", "Перейти к другой БД"},
                                   {"miReindex", "Обновить индексы"},
                                   {"miCheckStruct", "Проверить структуру БД"},
                                   {"miCheckIntegrity", "Проверить целостность БД"},
                                   {"miBackup", "Резервное копирование"},
                                   {"miArchive", "Создать архив"},
                                   {"miRestore", "Восстановить из архива"}};
    for (auto& item : adminItems)
        addItem(m_mnAdmin, item[0], QString::fromUtf8(item[1]))->setEnabled(false);

    m_mnConfig = new QMenu(QStringLiteral("&Конфигурация"), this);
    m_mnConfig->setObjectName(QStringLiteral("mnConfig"));
    addItem(m_mnConfig, "miAutoConfig", QStringLiteral("Автоконфигурация"));

    m_mnControl = new QMenu(QStringLiteral("&Управление"), this);
    m_mnControl->setObjectName(QStringLiteral("mnControl"));
    const char* controlItems[][2] = {{"miMonitorOn", "Включить мониторинг"},
                                     {"miMonitorOff", "Отключить мониторинг"},
                                     {"miPollAll", "Опросить все контроллеры"},
                                     {"miPollOne", "Опросить контроллер"},
                                     {"miSendTime", "Послать время контроллерам"}};
    for (auto& item : controlItems)
        addItem(m_mnControl, item[0], QString::fromUtf8(item[1]));

    auto* mnObjects = new QMenu(QStringLiteral("Объекты"), this);
    mnObjects->setObjectName(QStringLiteral("mnObjects"));
    QAction* miConnect =
        addItem(mnObjects, "miConnect", QStringLiteral("Установить связь с объектами"));
    QAction* miDisconnect =
        addItem(mnObjects, "miDisconnect", QStringLiteral("Разорвать связь с объектами"));
    miConnect->setCheckable(true);
    miDisconnect->setCheckable(true);
    connect(miConnect, &QAction::triggered, this, &TfrmMain::connectObjects);
    connect(miDisconnect, &QAction::triggered, this, &TfrmMain::disconnectObjects);

    auto* mnTasks = new QMenu(QStringLiteral("&Задачи"), this);
    mnTasks->setObjectName(QStringLiteral("mnTasks"));
    for (int tag : kTaskOrder) {
        const SideButton* b = sideButtonInfo(tag);
        QAction* a = mnTasks->addAction(QString::fromUtf8(b->task));
        a->setObjectName(QStringLiteral("miTask%1").arg(tag));
        a->setProperty("tag", tag);
        connect(a, &QAction::triggered, this, [this, tag] { openSubsystem(tag); });
    }

    auto* mnDirs = new QMenu(QStringLiteral("С&правочники"), this);
    mnDirs->setObjectName(QStringLiteral("mnDirs"));
    QAction* miPosts = addItem(mnDirs, "miPosts", QStringLiteral("Перечень должностей"));
    QAction* miDeparts = addItem(mnDirs, "miDeparts", QStringLiteral("Перечень подразделений"));
    QAction* miChems = addItem(mnDirs, "miChems", QStringLiteral("Графики работы"));
    QAction* miFields = addItem(mnDirs, "miFields", QStringLiteral("Дополнительные данные"));
    miPosts->setProperty("tag", 1);
    miDeparts->setProperty("tag", 0);
    connect(miPosts, &QAction::triggered, this, [this] { openDirectoryList(1); });
    connect(miDeparts, &QAction::triggered, this, [this] { openDirectoryList(0); });
    connect(miChems, &QAction::triggered, this, &TfrmMain::editSchedules);
    connect(miFields, &QAction::triggered, this, &TfrmMain::editAdditionalFields);

    auto* mnHelp = new QMenu(QStringLiteral("&Справка"), this);
    mnHelp->setObjectName(QStringLiteral("mnHelp"));
    connect(addItem(mnHelp, "miHelp", QStringLiteral("Вызов справки")), &QAction::triggered, this,
            [this] { ShowHelpContents(this); });
    connect(addItem(mnHelp, "miHelpSearch", QStringLiteral("Поиск по справке...")),
            &QAction::triggered, this, [this] { ShowHelpSearch(this); });
    mnHelp->addSeparator();
    connect(addItem(mnHelp, "miHomePage", QStringLiteral("Домашняя страница Arvena")),
            &QAction::triggered, this, [] { OpenMakerHomePage(); });
    connect(addItem(mnHelp, "miMail", QStringLiteral("Отправить письмо в Arvena")),
            &QAction::triggered, this, [] { OpenMakerMail(); });
    mnHelp->addSeparator();
    connect(addItem(mnHelp, "miAbout", QStringLiteral("О программе")), &QAction::triggered, this,
            [this] { ShowAbout(m_dm.mainDb(), this); });

    menuButton(m_menuBar, "tbFile", QStringLiteral("&Файл"), mnFile);
    m_tbOperations = menuButton(m_menuBar, "tbOperations", QStringLiteral("Операции"), nullptr);
    menuButton(m_menuBar, "tbTasks", QStringLiteral("&Задачи"), mnTasks);
    menuButton(m_menuBar, "tbDirs", QStringLiteral("С&правочники"), mnDirs);
    menuButton(m_menuBar, "tbHelp", QStringLiteral("&Справка"), mnHelp);
    m_tbObjects = menuButton(m_menuBar, "tbObjects", QStringLiteral("Объекты"), mnObjects);
    m_menuBar->actions().last()->setVisible(false);
    // The hidden menu's items still answer their shortcuts.
    addActions(mnObjects->actions());

    // Navigation.
    m_priorMenu = new QMenu(this);
    m_priorMenu->setObjectName(QStringLiteral("pmPrior"));
    m_nextMenu = new QMenu(this);
    m_nextMenu->setObjectName(QStringLiteral("pmNext"));
    auto navButton = [this](const char* name, const QString& text, const QString& hint,
                            QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(m_navBar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setIcon(style()->standardIcon(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        m_navBar->addWidget(b);
        return b;
    };
    m_tbPrior = navButton("tbPrior", QStringLiteral("Предыдущая"),
                          QStringLiteral("Предыдущая страница"), QStyle::SP_ArrowBack);
    m_tbPrior->setMenu(m_priorMenu);
    m_tbPrior->setPopupMode(QToolButton::MenuButtonPopup);
    m_tbNext = navButton("tbNext", QStringLiteral("Следующая"),
                         QStringLiteral("Показать следующий раздел"), QStyle::SP_ArrowForward);
    m_tbNext->setMenu(m_nextMenu);
    m_tbNext->setPopupMode(QToolButton::MenuButtonPopup);
    m_tbFrameClose = navButton("tbFrameClose", QStringLiteral("Закрыть"),
                               QStringLiteral("Закрыть раздел"), QStyle::SP_DialogCloseButton);
    m_cbHistory = new QComboBox(m_navBar);
    m_cbHistory->setObjectName(QStringLiteral("cbHistory"));
    m_navBar->addWidget(m_cbHistory);
    m_tbExit =
        navButton("tbExit", QStringLiteral("Выход"),
                  QStringLiteral("Закрыть все и закончить работу"), QStyle::SP_DialogCancelButton);

    auto goToItem = [this](QAction* a) { goToFrame(a->property("index").toInt()); };
    connect(m_priorMenu, &QMenu::triggered, this, goToItem);
    connect(m_nextMenu, &QMenu::triggered, this, goToItem);
    connect(m_tbPrior, &QToolButton::clicked, this, [this] {
        if (!m_priorMenu->actions().isEmpty())
            goToFrame(m_priorMenu->actions().first()->property("index").toInt());
    });
    connect(m_tbNext, &QToolButton::clicked, this, [this] {
        if (!m_nextMenu->actions().isEmpty())
            goToFrame(m_nextMenu->actions().first()->property("index").toInt());
    });
    connect(m_tbFrameClose, &QToolButton::clicked, this, &TfrmMain::closeCurrentFrame);
    connect(m_tbExit, &QToolButton::clicked, this, &QWidget::close);
    connect(m_cbHistory, &QComboBox::activated, this, [this](int item) {
        if (m_updatingHistory)
            return;
        auto* frame = m_cbHistory->itemData(item).value<QObject*>();
        for (int i = 0; i < m_frames.size(); ++i)
            if (m_frames[i].second == frame) {
                goToFrame(i);
                return;
            }
    });
}

void TfrmMain::resizeBars()
{
    // Both bars take the top bar's width less 27 pixels; the history box takes what the four
    // buttons leave.
    const int w = qMax(0, m_top->width() - 27);
    m_menuBar->setFixedWidth(w);
    m_navBar->setFixedWidth(w);
    int buttons = 0;
    for (QToolButton* b : {m_tbPrior, m_tbNext, m_tbFrameClose, m_tbExit})
        buttons += b->sizeHint().width();
    m_cbHistory->setFixedWidth(qMax(80, w - buttons - 40));
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_top && event->type() == QEvent::Resize)
        resizeBars();
    if (event->type() == QEvent::MouseButtonRelease) {
        if (auto* label = qobject_cast<QLabel*>(watched);
            label && label->property("tag").isValid()) {
            if (label->isEnabled())
                openSubsystem(label->property("tag").toInt());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::showContextHelp()
{
    // A control's own context counts only inside the current frame; otherwise the frame's.
    int context = 0;
    Tframe0* current = frameAt(m_current);
    QWidget* focus = QApplication::focusWidget();
    if (focus && current && current->isAncestorOf(focus))
        context = focus->property("helpContext").toInt();
    if (context == 0 && current)
        context = current->helpContext();
    if (context == 0 && current)
        context = current->tag();
    ShowHelpContext(context, this);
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
    for (const SideButton& b : kSideButtons)
        if (b.tag == tag)
            return findChild<QToolButton*>(QString::fromLatin1(b.name));
    return nullptr;
}

QAction* TfrmMain::menuAction(const QString& objectName) const
{
    return findChild<QAction*>(objectName);
}

Tframe0* TfrmMain::frameAt(int index) const
{
    return index >= 0 && index < m_frames.size() ? m_frames[index].second : nullptr;
}

void TfrmMain::pressSideButton(int tag)
{
    for (const SideButton& b : kSideButtons)
        if (QToolButton* button = findChild<QToolButton*>(QString::fromLatin1(b.name)))
            button->setChecked(b.tag == tag);
}

void TfrmMain::openSubsystem(int tag)
{
    setStatusText(4, QString());
    if (!m_state.right(tag)) {
        // Nothing opened: the button the operator pressed goes back up.
        pressSideButton(m_current >= 0 ? buttonTagOfFrame(m_state.CurrentSubsystem) : 0);
        Msg::information(m_state.DbDamaged
                             ? QStringLiteral("Нет доступа - БД повреждена")
                             : QStringLiteral("У Вас НЕТ ДОСТУПА к данной подсистеме"));
        return;
    }
    BusyOn();
    const auto after = qScopeGuard([this] {
        m_tbFrameClose->setEnabled(!m_frames.isEmpty());
        m_tbPrior->setEnabled(m_current > 0);
        BusyOff();
    });
    m_lastTag = tag;
    if (tag == TagTimesheet) {
        RunTimesheet();
        return;
    }
    if (const FrameInfo* info = FrameRegistry::bySubsystem(tag)) {
        ShowFrame(info->className, info->frameName);
        return;
    }
    // Work areas join the window as they are built; until then the button says so plainly
    // (but not when the start-up opens the operator's last subsystem).
    pressSideButton(m_current >= 0 ? buttonTagOfFrame(m_state.CurrentSubsystem) : 0);
    if (!m_starting) {
        if (const SideButton* b = sideButtonInfo(tag))
            Msg::information(
                QStringLiteral("Раздел \"%1\" в этой версии программы ещё не установлен.")
                    .arg(QString::fromUtf8(b->caption)));
    }
}

Tframe0* TfrmMain::ShowFrame(const QString& frameName)
{
    const FrameInfo* info = FrameRegistry::byName(frameName);
    return info ? ShowFrame(info->className, info->frameName) : nullptr;
}

Tframe0* TfrmMain::ShowFrame(const QString& className, const QString& frameName)
{
    BusyOn();
    const auto done = qScopeGuard([this] { BusyOff(); });
    int found = -1;
    for (int i = 0; i < m_frames.size(); ++i)
        if (m_frames[i].first.compare(frameName, Qt::CaseInsensitive) == 0)
            found = i;
    const FrameInfo* info = FrameRegistry::byName(frameName);
    if (found < 0 && (!info || info->className != className))
        return nullptr;
    if (Tframe0* current = frameAt(m_current))
        current->FrameDeactivate();

    Tframe0* frame = nullptr;
    if (found < 0) {
        frame = CreateFrame(*info);
        ++m_current;
    } else {
        frame = m_frames[found].second;
        // The frame moves to just after the current one.
        const int target =
            found < m_current ? m_current : qMin(m_current + 1, int(m_frames.size()) - 1);
        m_frames.move(found, target);
        m_current = target;
    }
    m_client->setCurrentWidget(frame);
    frame->FrameActivate();
    m_state.CurrentSubsystem = frame->tag();
    UpdateNavigation();
    return frame;
}

Tframe0* TfrmMain::CreateFrame(const FrameInfo& info)
{
    Tframe0* frame = info.create(m_client);
    frame->setHost(this);
    frame->FrameInit();
    frame->setObjectName(info.frameName);
    m_client->addWidget(frame);
    frame->show();
    const int at = m_current + 1; // right after the current entry
    m_frames.insert(qBound(0, at, int(m_frames.size())), {info.frameName, frame});
    return frame;
}

void TfrmMain::UpdateNavigation()
{
    m_priorMenu->clear();
    m_nextMenu->clear();
    m_updatingHistory = true;
    m_cbHistory->clear();
    for (int i = int(m_frames.size()) - 1; i >= 0; --i) {
        Tframe0* frame = m_frames[i].second;
        m_cbHistory->addItem(frame->title(), QVariant::fromValue<QObject*>(frame));
        if (i < m_current) {
            QAction* a = m_priorMenu->addAction(frame->title());
            a->setProperty("index", i);
        } else if (i > m_current) {
            QAction* a = new QAction(frame->title(), m_nextMenu);
            a->setProperty("index", i);
            const auto existing = m_nextMenu->actions();
            m_nextMenu->insertAction(existing.isEmpty() ? nullptr : existing.first(), a);
        }
    }
    if (Tframe0* current = frameAt(m_current))
        m_cbHistory->setCurrentIndex(m_cbHistory->findData(QVariant::fromValue<QObject*>(current)));
    m_updatingHistory = false;

    QMenu* operations = nullptr;
    switch (m_state.CurrentSubsystem) {
    case TagAdmin:
        operations = m_mnAdmin;
        break;
    case TagConfig:
        operations = m_mnConfig;
        break;
    case TagMonitor:
        operations = m_mnControl;
        break;
    default:
        break;
    }
    m_tbOperations->setMenu(operations);
    for (QAction* a : m_menuBar->actions())
        if (m_menuBar->widgetForAction(a) == m_tbOperations)
            a->setVisible(operations != nullptr);

    pressSideButton(m_current >= 0 ? buttonTagOfFrame(m_state.CurrentSubsystem) : 0);
    updateDirectoryItems();
    m_tbPrior->setEnabled(!m_priorMenu->actions().isEmpty());
    m_tbNext->setEnabled(!m_nextMenu->actions().isEmpty());
    m_tbFrameClose->setEnabled(!m_frames.isEmpty());
}

void TfrmMain::goToFrame(int index)
{
    if (index < 0 || index >= m_frames.size())
        return;
    if (Tframe0* current = frameAt(m_current); current && index != m_current)
        current->FrameDeactivate();
    m_current = index;
    Tframe0* frame = m_frames[index].second;
    m_client->setCurrentWidget(frame);
    m_state.CurrentSubsystem = frame->tag();
    frame->FrameActivate();
    UpdateNavigation();
}

void TfrmMain::destroyFrame(Tframe0* frame)
{
    int index = -1;
    for (int i = 0; i < m_frames.size(); ++i)
        if (m_frames[i].second == frame)
            index = i;
    if (index < 0)
        return;
    if (frame->isActive())
        frame->FrameDeactivate();
    frame->FrameDone();
    m_frames.removeAt(index);
    m_client->removeWidget(frame);
    frame->hide();
    frame->deleteLater();
    if (index < m_current || m_current >= m_frames.size())
        --m_current;
}

void TfrmMain::closeCurrentFrame()
{
    setStatusText(4, QString());
    Tframe0* frame = frameAt(m_current);
    if (!frame || !frame->FrameCanClose())
        return;
    const int closed = m_current;
    destroyFrame(frame);
    // The first frame's place goes to the new first; any other's to the one before it.
    m_current = -1;
    if (!m_frames.isEmpty()) {
        goToFrame(closed == 0 ? 0 : closed - 1); // rebuilds the navigation
    } else {
        m_state.CurrentSubsystem = 0;
        UpdateNavigation();
    }
}

bool TfrmMain::closeAllFrames()
{
    if (m_frames.isEmpty())
        m_state.CurrentSubsystem = 0;
    // The current subsystem stays as it was: it is stored as the operator's next start.
    while (!m_frames.isEmpty()) {
        Tframe0* frame = m_frames.last().second;
        if (!frame->FrameCanClose()) {
            // The refusing frame keeps its place and is shown.
            if (m_client->currentWidget() != frame || m_state.CurrentSubsystem != frame->tag()) {
                m_current = -1; // the frames before it are gone
                goToFrame(int(m_frames.size()) - 1);
            }
            UpdateNavigation();
            return false;
        }
        destroyFrame(frame);
    }
    m_current = -1;
    UpdateNavigation();
    return true;
}

TDMF& TfrmMain::dmf()
{
    // The main connection is opened again after a change of database: always hand out the
    // current one.
    m_dmf->setDatabase(m_dm.mainDb());
    return *m_dmf;
}

void TfrmMain::replaySpool()
{
    // Journals read from the controllers by a run that was interrupted before storing them.
    if (!m_state.DbAvailable || !m_dm.mainDb().isOpen())
        return;
    StringListLog log;
    dmf().ReplaySpool(&log);
    if (!log.lines().isEmpty())
        Msg::information(log.lines().join(QStringLiteral("\r\n")));
}

void TfrmMain::BusyOn()
{
    if (m_busyDepth++ == 0) {
        m_busy->start();
        setStatusText(3, QStringLiteral("Работаю..."));
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
}

void TfrmMain::BusyOff()
{
    if (m_busyDepth == 0)
        return;
    if (--m_busyDepth == 0) {
        m_busy->stop();
        setStatusText(3, QString());
        QApplication::restoreOverrideCursor();
    }
}

void TfrmMain::setShellEnabled(bool enabled)
{
    m_left->setEnabled(enabled);
    m_top->setEnabled(enabled);
}

void TfrmMain::ShowRecordCount(QAbstractItemModel* model)
{
    if (!model)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A model that fetches lazily is walked to its end to count every record.
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    QApplication::restoreOverrideCursor();
    const QString name = model->objectName();
    QString suffix = QStringLiteral(":Сотрудников");
    if (name.compare(QLatin1String("qEVENTS"), Qt::CaseInsensitive) == 0)
        suffix = QStringLiteral(":Событий");
    else if (name.compare(QLatin1String("qDEV_Card1"), Qt::CaseInsensitive) == 0)
        suffix = QStringLiteral(":Сотрудников имеющих доступ");
    setStatusText(4, QString::number(model->rowCount()) + suffix);
}

void TfrmMain::OpenStaffAt(int staffId)
{
    if (!m_state.right(TagStaff)) {
        Msg::information(QStringLiteral("Доступ закрыт"));
        return;
    }
    const FrameInfo* info = FrameRegistry::bySubsystem(TagStaff);
    if (!info) {
        openSubsystem(TagStaff); // says the work area is not installed
        return;
    }
    if (Tframe0* frame = ShowFrame(info->className, info->frameName))
        QMetaObject::invokeMethod(frame, "LocateStaff", Q_ARG(int, staffId));
}

QString TfrmMain::PassCodeOfDay(int staffId, const QDate& date, bool last)
{
    return ::PassCodeOfDay(m_dm.mainDb(), staffId, date, last);
}

void TfrmMain::ShowReportPreview(ReportEngine* report)
{
    if (!report)
        return;
    ShowProgress(QStringLiteral("Подготовка данных для отчета"), 1000);
    const auto closeProgress = qScopeGuard([] { CloseProgress(); });
    auto* frame = qobject_cast<TfrmPreview*>(ShowFrame(QStringLiteral("FrmPreview")));
    if (!frame)
        return;
    frame->setReport(nullptr);
    if (!ReportPrinterSetup::apply(*frame->printer(), *report)) {
        closeCurrentFrame(); // said "Не удалось найти принтер"
        return;
    }
    report->prepare();
    StepProgress(1000);
    frame->setReport(report);
    UpdateNavigation(); // the title names the report now
}

void TfrmMain::ConnectOrNot(bool connected)
{
    for (const char* name : {"miAutoConfig", "miMonitorOn", "miPollAll", "miPollOne", "miSendTime"})
        if (QAction* a = menuAction(QString::fromLatin1(name)))
            a->setEnabled(connected);
    m_state.DriverConnected = connected;
    setHardwareEnabled(connected);
    if (QAction* a = menuAction(QStringLiteral("miConnect")))
        a->setChecked(connected);
    if (QAction* a = menuAction(QStringLiteral("miDisconnect")))
        a->setChecked(!connected);
    setStatusText(2, connected ? QStringLiteral("Есть соединение с драйвером")
                               : QStringLiteral("Нет соединения с драйвером"));
}

void TfrmMain::BeOrNotBD(bool available)
{
    for (const char* name :
         {"miReindex", "miCheckStruct", "miCheckIntegrity", "miBackup", "miArchive", "miRestore"})
        if (QAction* a = menuAction(QString::fromLatin1(name)))
            a->setEnabled(available);
}

void TfrmMain::connectObjects()
{
    const int r = ConnectDriver(m_state.NameNetComp, m_state.ComPortNum);
    if (r != 0)
        Msg::error(DriverErrorText(r));
    ConnectOrNot(r == 0);
}

void TfrmMain::disconnectObjects()
{
    DisconnectDriver();
    ConnectOrNot(false);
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
        if (QAction* a = menuAction(QStringLiteral("miTask%1").arg(tag)))
            a->setEnabled(connected);
    }
}

void TfrmMain::updateDirectoryItems()
{
    // Follows the operator's rights: after the login and after every change of database.
    const bool mainOpen = m_state.DbAvailable && m_dm.mainDb().isOpen();
    const bool dirs = (m_state.right(TagAdmin) || m_state.right(TagStaff)) && mainOpen;
    for (const char* name : {"miPosts", "miDeparts", "miChems"})
        menuAction(QString::fromLatin1(name))->setEnabled(dirs);
    menuAction(QStringLiteral("miFields"))->setEnabled(m_state.right(TagAdmin) && mainOpen);
}

void TfrmMain::refreshLookups()
{
    // The staff work area keeps look-up lists of posts, departments and fields.
    for (auto& entry : m_frames)
        if (entry.second->metaObject()->indexOfMethod("RefreshLookups()") >= 0)
            QMetaObject::invokeMethod(entry.second, "RefreshLookups");
}

void TfrmMain::openDirectoryList(int tag)
{
    if (!(m_state.right(TagAdmin) || m_state.right(TagStaff))) {
        Msg::information(QStringLiteral("У Вас недостаточно прав для работы со справочниками!"));
        return;
    }
    ListerOpenList(tag == 1 ? QStringLiteral("Ocupates") : QStringLiteral("DEPART"));
    refreshLookups();
}

void TfrmMain::editSchedules()
{
    if (!(m_state.right(TagAdmin) || m_state.right(TagStaff))) {
        Msg::information(QStringLiteral("У Вас недостаточно прав для работы со справочниками!"));
        return;
    }
    ListerEditChems();
    // Schedules show in the staff and room-access grids.
    for (auto& entry : m_frames)
        if ((entry.second->tag() == TagStaff || entry.second->tag() == TagDevice) &&
            entry.second->metaObject()->indexOfMethod("ReopenData()") >= 0)
            QMetaObject::invokeMethod(entry.second, "ReopenData");
    refreshLookups();
}

void TfrmMain::editAdditionalFields()
{
    if (!m_state.right(TagAdmin)) {
        Msg::information(QStringLiteral("У Вас Недостаточно ПРАВ для работы!"));
        return;
    }
    if (ListerEditFields(m_lastObject))
        refreshLookups();
}

void TfrmMain::RunTimesheet()
{
    const auto release = qScopeGuard([this] {
        if (QToolButton* b = sideButton(TagTimesheet))
            b->setChecked(false);
        pressSideButton(m_current >= 0 ? buttonTagOfFrame(m_state.CurrentSubsystem) : 0);
    });
    const QRect g = geometry();
    const QIcon icon = windowIcon();
    ::RunTimesheet(AppHome::programDir(), this, g.top(), g.left(), g.width(), g.height(),
                   const_cast<QIcon*>(&icon));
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
    ConnectOrNot(s.DriverConnected);
    if (s.DriverConnected) {
        if (m_settings.sendTime())
            sendTimeToControllers();
    } else {
        Msg::information(QStringLiteral("Нет соединения с драйвером системы"));
    }
    s.TimeUpdate = m_settings.timeUpdate();

    m_dm.setDriverConnectFailed(connectFailed);
    if (!m_dm.CheckDM77())
        return false;

    BeOrNotBD(s.DbAvailable);
    updateDirectoryItems();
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
    replaySpool();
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

void TfrmMain::closeEvent(QCloseEvent* e)
{
    // Every frame must agree; one that refuses keeps the window open.
    if (!closeAllFrames()) {
        e->ignore();
        return;
    }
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

void TfrmMain::printOperatorList()
{
    // Operators and their rights are the administrator's business.
    if (!m_state.right(TagAdmin) || !m_state.DbAvailable || !m_dm.mainDb().isOpen()) {
        Msg::information(QStringLiteral("У Вас НЕТ ДОСТУПА к данной подсистеме"));
        return;
    }
    QList<OperatorRecord> list;
    try {
        Operators ops(m_dm.mainDb());
        ops.GetZNList();
        list = ops.list();
    } catch (const DbError&) {
        Msg::error(QStringLiteral("Список пользователей недоступен"));
        return;
    }
    m_operatorReport = std::make_unique<ReportEngine>();
    OperatorListReport::fill(*m_operatorReport, list, m_settings.ownerName());
    ShowReportPreview(m_operatorReport.get());
}

#include "shell/ui/frmmain.h"

#include "app/helpsettings.h"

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
#include <algorithm>
#include <stdexcept>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/operators.h"
#include "app/recordcount.h"
#include "app/regional.h"
#include "app/startupstate.h"
#include "app/ui/arearegistry.h"
#include "app/ui/fmlogin.h"
#include "app/ui/slotguard.h"
#include "common/apphome.h"
#include "common/messageservice.h"
#include "common/ui/busyindicator.h"
#include "common/ui/frame0.h"
#include "common/ui/frmpreview.h"
#include "common/ui/reportengine.h"
#include "common/ui/reportprintersetup.h"
#include "controllers/dmf.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"
#include "controllers/stringlistlog.h"
#include "controllers/ui/progress.h"
#include "database/dberror.h"
#include "admin/ui/fmmaintenancedialog.h"
#include "monitor/sendtimeenv.h"
#include "shell/ui/consoleexpiredsync.h"
#include "shell/ui/fmabout.h"
#include "shell/ui/fmexpiredpasses.h"
#include "shell/ui/helpbrowser.h"
#include "shell/ui/operatorlistreport.h"

namespace {
// The area of each side-button tag (the latest registration of a tag shadows earlier ones).
std::vector<const AreaDescriptor*> areasByTag()
{
    std::vector<const AreaDescriptor*> r;
    for (const AreaDescriptor* d : AreaRegistry::all())
        if (d->tag != 0 && AreaRegistry::byTag(d->tag) == d)
            r.push_back(d);
    return r;
}

// The areas that give the "Операции" menus: the latest of each menu name.
std::vector<const AreaDescriptor*> operationsOwners()
{
    std::vector<const AreaDescriptor*> r;
    const auto all = AreaRegistry::all();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i]->operations.items.isEmpty())
            continue;
        bool later = false;
        for (std::size_t j = i + 1; j < all.size() && !later; ++j)
            later = all[j]->operations.objectName == all[i]->operations.objectName;
        if (!later)
            r.push_back(all[i]);
    }
    return r;
}
} // namespace

TfrmMain::TfrmMain(AppContext& context, QWidget* splash, QWidget* parent)
    : QMainWindow(parent), m_ctx(context), m_settings(context.settings()), m_state(context.state()),
      m_dm(context.dm()), m_splash(splash)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Arvena-S-77"));
    buildUi();
    m_login = new TfmLogin(QStringLiteral("Регистрация пользователя"), this);
    m_expired = new TfmExpiredPasses(this);
    m_dm.setLoginPrompt(m_login);
    m_dm.setExpiredPassPrompt(m_expired);
    m_expiredSync = std::make_unique<ConsoleExpiredSync>(m_ctx.dmf(), m_dm, this);
    m_dm.setExpiredPassSync(m_expiredSync.get());
    connect(&m_ctx, &AppContext::openStaffAt, this, &TfrmMain::answerOpenStaffAt);
    // A lost link shows at once, and so does its return (the gateway makes it again itself).
    connect(&m_ctx.gateway(), &DriverGateway::linkStateChanged, this,
            [this](bool up) { ConnectOrNot(up); });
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

QAction* TfrmMain::addItem(QMenu* menu, const QString& name, const QString& text)
{
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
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
    // Both bars take the top bar's width less 27 pixels, by the layout: nothing is fixed, so
    // the window shrinks as freely as it grows.
    topLayout->setContentsMargins(0, 0, 27, 0);
    topLayout->setSpacing(0);
    m_menuBar = new QToolBar(QStringLiteral("menu"), m_top);
    m_menuBar->setObjectName(QStringLiteral("menu"));
    m_navBar = new QToolBar(QStringLiteral("Навигация"), m_top);
    m_navBar->setObjectName(QStringLiteral("Навигация"));
    m_navBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_navBar->setIconSize(QSize(20, 20));
    topLayout->addWidget(m_menuBar);
    topLayout->addWidget(m_navBar);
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

    std::vector<const AreaDescriptor*> side;
    for (const AreaDescriptor* d : areasByTag())
        if (d->hasSideButton())
            side.push_back(d);
    std::stable_sort(side.begin(), side.end(),
                     [](auto* a, auto* b) { return a->sideOrder < b->sideOrder; });
    for (const AreaDescriptor* b : side) {
        auto* button = new QToolButton(left);
        button->setObjectName(b->buttonName);
        button->setProperty("tag", b->tag);
        button->setFixedSize(44, 44);
        button->setIcon(style()->standardIcon(b->icon));
        button->setIconSize(QSize(30, 30));
        button->setCheckable(true);
        m_sideButtons.insert(b->tag, button);
        auto* label = new QLabel(b->buttonLabel, left);
        label->setObjectName(QStringLiteral("lb") + b->buttonName.mid(2));
        label->setProperty("tag", b->tag);
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        label->installEventFilter(this); // a click on the label opens the subsystem too
        v->addWidget(button, 0, Qt::AlignHCenter);
        v->addWidget(label);
        connect(button, &QToolButton::clicked, this, [this, tag = b->tag] { openSubsystem(tag); });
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
    // pushing the status bar off the screen: each frame scrolls its body under its own title
    // bar, which stays in place.
    h->addWidget(m_client, 1);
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
    // "Помощь" of the maintenance dialogs opens the same help.
    TfmMaintenanceDialog::setHelpHandler([window = QPointer<TfrmMain>(this)](int context) {
        if (window)
            ShowHelpContext(context, window);
    });

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] { RunGuarded([this] { Timer1Timer(); }); });
    UpdateNavigation();
}

void TfrmMain::buildMenus()
{
    auto* mnFile = new QMenu(QStringLiteral("&Файл"), this);
    mnFile->setObjectName(QStringLiteral("mnFile"));
    connect(addItem(mnFile, QStringLiteral("miPrintOperators"),
                    QStringLiteral("Список пользователей...")),
            &QAction::triggered, this, [this] { RunGuarded([this] { printOperatorList(); }); });
    mnFile->addSeparator();
    connect(addItem(mnFile, QStringLiteral("miExit"), QStringLiteral("Выход")), &QAction::triggered,
            this, &QWidget::close);

    // The "Операции" menus of the areas, by the tag their frames carry.
    for (const AreaDescriptor* d : operationsOwners()) {
        auto* menu = new QMenu(d->operations.title, this);
        menu->setObjectName(d->operations.objectName);
        for (const AreaMenuItem& item : d->operations.items)
            addItem(menu, item.objectName, item.text)->setEnabled(item.startsEnabled);
        m_operations.insert(d->effectiveFrameTag(), menu);
    }

    auto* mnObjects = new QMenu(QStringLiteral("Объекты"), this);
    mnObjects->setObjectName(QStringLiteral("mnObjects"));
    QAction* miConnect = addItem(mnObjects, QStringLiteral("miConnect"),
                                 QStringLiteral("Установить связь с объектами"));
    QAction* miDisconnect = addItem(mnObjects, QStringLiteral("miDisconnect"),
                                    QStringLiteral("Разорвать связь с объектами"));
    miConnect->setCheckable(true);
    miDisconnect->setCheckable(true);
    connect(miConnect, &QAction::triggered, this,
            [this] { RunGuarded([this] { connectObjects(); }); });
    connect(miDisconnect, &QAction::triggered, this,
            [this] { RunGuarded([this] { disconnectObjects(); }); });

    auto* mnTasks = new QMenu(QStringLiteral("&Задачи"), this);
    mnTasks->setObjectName(QStringLiteral("mnTasks"));
    // The subsystems by tag.
    std::vector<const AreaDescriptor*> tasks;
    for (const AreaDescriptor* d : areasByTag())
        if (!d->taskText.isEmpty())
            tasks.push_back(d);
    std::stable_sort(tasks.begin(), tasks.end(), [](auto* a, auto* b) { return a->tag < b->tag; });
    for (const AreaDescriptor* d : tasks) {
        const int tag = d->tag;
        QAction* a = mnTasks->addAction(d->taskText);
        a->setObjectName(QStringLiteral("miTask%1").arg(tag));
        a->setProperty("tag", tag);
        connect(a, &QAction::triggered, this, [this, tag] { openSubsystem(tag); });
    }

    auto* mnDirs = new QMenu(QStringLiteral("С&правочники"), this);
    mnDirs->setObjectName(QStringLiteral("mnDirs"));
    std::vector<const DirectoryEntry*> dirs;
    for (const AreaDescriptor* d : AreaRegistry::all())
        for (const DirectoryEntry& e : d->directories)
            dirs.push_back(&e);
    std::stable_sort(dirs.begin(), dirs.end(),
                     [](auto* a, auto* b) { return a->order < b->order; });
    for (const DirectoryEntry* e : dirs) {
        QAction* a = addItem(mnDirs, e->objectName, e->text);
        if (e->tag >= 0)
            a->setProperty("tag", e->tag);
        m_directoryItems.append({a, e});
        connect(a, &QAction::triggered, this, [this, name = e->objectName] { runDirectory(name); });
    }

    auto* mnHelp = new QMenu(QStringLiteral("&Справка"), this);
    mnHelp->setObjectName(QStringLiteral("mnHelp"));
    connect(addItem(mnHelp, QStringLiteral("miHelp"), QStringLiteral("Вызов справки")),
            &QAction::triggered, this, [this] { ShowHelpContents(this); });
    connect(addItem(mnHelp, QStringLiteral("miHelpSearch"), QStringLiteral("Поиск по справке...")),
            &QAction::triggered, this, [this] { ShowHelpSearch(this); });
    mnHelp->addSeparator();
    connect(
        addItem(mnHelp, QStringLiteral("miHomePage"), QStringLiteral("Домашняя страница Arvena")),
        &QAction::triggered, this, [] { OpenMakerHomePage(); });
    connect(addItem(mnHelp, QStringLiteral("miMail"), QStringLiteral("Отправить письмо в Arvena")),
            &QAction::triggered, this, [] { OpenMakerMail(); });
    // The maker's addresses are deployment values: without one its item has nothing to open.
    const auto enableMakerItems = [this] {
        menuAction(QStringLiteral("miHomePage"))->setEnabled(!MakerHomePageUrl().isEmpty());
        menuAction(QStringLiteral("miMail"))->setEnabled(!MakerMailUrl().isEmpty());
    };
    enableMakerItems();
    connect(mnHelp, &QMenu::aboutToShow, this, enableMakerItems);
    mnHelp->addSeparator();
    connect(addItem(mnHelp, QStringLiteral("miAbout"), QStringLiteral("О программе")),
            &QAction::triggered, this, [this] { ShowAbout(m_dm.mainDb(), this); });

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
    // The history box takes what the buttons leave, however long the titles in it.
    m_cbHistory->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_cbHistory->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cbHistory->setMinimumContentsLength(8);
    m_cbHistory->setMinimumWidth(80);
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

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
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
    return m_sideButtons.value(tag, nullptr);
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
    for (auto it = m_sideButtons.cbegin(); it != m_sideButtons.cend(); ++it)
        it.value()->setChecked(it.key() == tag);
}

int TfrmMain::currentButtonTag() const
{
    // The pass-template frame carries 7, its button 8.
    return m_current >= 0 ? AreaRegistry::buttonTagOfFrame(m_state.CurrentSubsystem) : 0;
}

bool TfrmMain::refusedWhileDriverBusy()
{
    if (!DriverGateway::current().isBusy())
        return false;
    Msg::information(DriverGateway::busyText());
    return true;
}

void TfrmMain::openSubsystem(int tag)
{
    RunGuarded([&] {
        if (refusedWhileDriverBusy()) {
            pressSideButton(currentButtonTag());
            return;
        }
        setStatusText(4, QString());
        const AreaDescriptor* area = AreaRegistry::byTag(tag);
        if (!area)
            return;
        if (!m_state.right(area->effectiveRight())) {
            // Nothing opened: the button the operator pressed goes back up. A damaged database
            // took the right of every area that needs a healthy one.
            pressSideButton(currentButtonTag());
            Msg::information(m_state.DbDamaged && area->needsHealthyDatabase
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
        if (area->launch) {
            launch(*area);
            return;
        }
        if (area->create) {
            ShowFrame(area->className, area->frameName);
            return;
        }
        // Work areas join the window as they are built; until then the button says so plainly
        // (but not when the start-up opens the operator's last subsystem).
        pressSideButton(currentButtonTag());
        if (!m_starting)
            Msg::information(
                QStringLiteral("Раздел \"%1\" в этой версии программы ещё не установлен.")
                    .arg(area->buttonLabel));
    });
}

void TfrmMain::launch(const AreaDescriptor& area)
{
    // The library's button is released when the call returns, however it ends.
    const auto release = qScopeGuard([this, tag = area.tag] {
        if (QToolButton* b = sideButton(tag))
            b->setChecked(false);
        pressSideButton(currentButtonTag());
    });
    area.launch(m_ctx, this);
}

Tframe0* TfrmMain::ShowFrame(const QString& frameName)
{
    const AreaDescriptor* area = AreaRegistry::byFrameName(frameName);
    return area ? ShowFrame(area->className, area->frameName) : nullptr;
}

Tframe0* TfrmMain::ShowFrame(const QString& className, const QString& frameName)
{
    if (refusedWhileDriverBusy())
        return nullptr;
    BusyOn();
    const auto done = qScopeGuard([this] { BusyOff(); });
    int found = -1;
    for (int i = 0; i < m_frames.size(); ++i)
        if (m_frames[i].first.compare(frameName, Qt::CaseInsensitive) == 0)
            found = i;
    const AreaDescriptor* area = AreaRegistry::byFrameName(frameName);
    if (found < 0 && (!area || !area->create || area->className != className))
        return nullptr;
    if (Tframe0* current = frameAt(m_current))
        current->FrameDeactivate();

    Tframe0* frame = nullptr;
    if (found < 0) {
        frame = CreateFrame(*area);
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

Tframe0* TfrmMain::CreateFrame(const AreaDescriptor& area)
{
    Tframe0* frame = area.create(m_client, m_ctx);
    frame->setHost(this);
    if (area.helpContext != 0 && frame->helpContext() == 0)
        frame->setHelpContext(area.helpContext);
    frame->FrameInit();
    frame->setObjectName(area.frameName);
    m_client->addWidget(frame);
    frame->show();
    const int at = m_current + 1; // right after the current entry
    m_frames.insert(qBound(0, at, int(m_frames.size())), {area.frameName, frame});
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

    QMenu* operations = m_operations.value(m_state.CurrentSubsystem, nullptr);
    m_tbOperations->setMenu(operations);
    for (QAction* a : m_menuBar->actions())
        if (m_menuBar->widgetForAction(a) == m_tbOperations)
            a->setVisible(operations != nullptr);

    pressSideButton(currentButtonTag());
    updateDirectoryItems();
    m_tbPrior->setEnabled(!m_priorMenu->actions().isEmpty());
    m_tbNext->setEnabled(!m_nextMenu->actions().isEmpty());
    m_tbFrameClose->setEnabled(!m_frames.isEmpty());
}

void TfrmMain::goToFrame(int index)
{
    if (index < 0 || index >= m_frames.size())
        return;
    if (refusedWhileDriverBusy())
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
    RunGuarded([this] {
        if (refusedWhileDriverBusy())
            return;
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
    });
}

Tframe0* TfrmMain::closeFrames(const std::function<FrameWalk(Tframe0*)>& how,
                               const std::function<bool(Tframe0*)>& askRefused)
{
    Tframe0* refused = nullptr;
    for (int i = int(m_frames.size()) - 1; i >= 0 && !refused; --i) {
        if (i >= m_frames.size())
            continue; // a callback closed frames itself
        Tframe0* frame = m_frames[i].second;
        switch (how(frame)) {
        case FrameWalk::Skip:
            break;
        case FrameWalk::Discard:
            destroyFrame(frame);
            break;
        case FrameWalk::AskOnly:
            if (!frame->FrameCanClose() && askRefused && !askRefused(frame))
                i = -1; // the walk ends here
            break;
        case FrameWalk::Close:
            if (frame->FrameCanClose())
                destroyFrame(frame);
            else
                refused = frame;
            break;
        }
    }
    if (refused) {
        // The refusing frame keeps its place and is shown.
        int index = -1;
        for (int i = 0; i < m_frames.size(); ++i)
            if (m_frames[i].second == refused)
                index = i;
        if (m_client->currentWidget() != refused || m_state.CurrentSubsystem != refused->tag()) {
            if (Tframe0* current = frameAt(m_current); current && !current->isActive())
                m_current = -1; // nothing in front to deactivate
            goToFrame(index);
        }
    }
    if (m_current >= m_frames.size())
        m_current = int(m_frames.size()) - 1;
    UpdateNavigation();
    return refused;
}

bool TfrmMain::closeAllFrames()
{
    if (m_frames.isEmpty())
        m_state.CurrentSubsystem = 0;
    // The current subsystem stays as it was: it is stored as the operator's next start.
    if (closeFrames([](Tframe0*) { return FrameWalk::Close; }))
        return false;
    m_current = -1;
    UpdateNavigation();
    return true;
}

void TfrmMain::replaySpool()
{
    // Journals read from the controllers by a run that was interrupted before storing them.
    if (!m_state.DbAvailable || !m_dm.mainDb().isOpen())
        return;
    StringListLog log;
    m_ctx.dmf().ReplaySpool(&log);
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

void TfrmMain::ShowRecordCount(const QString& dataSetName, const QString& table,
                               const QList<QPair<QString, QVariant>>& filter)
{
    setStatusText(4, QString());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    const qint64 count = m_ctx.countRecords(table, filter);
    setStatusText(4, RecordCountText(dataSetName, count));
}

void TfrmMain::answerOpenStaffAt(int staffId)
{
    RunGuarded([&] {
        if (!m_state.right(TagStaff)) {
            Msg::information(QStringLiteral("Доступ закрыт"));
            return;
        }
        const AreaDescriptor* area = AreaRegistry::byTag(TagStaff);
        if (!area || !area->create) {
            openSubsystem(TagStaff); // says the work area is not installed
            return;
        }
        if (ShowFrame(area->className, area->frameName))
            Q_EMIT m_ctx.positionOnStaff(staffId);
    });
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
    // Without a printer the report is still shown and can be saved as PDF; "Печать" says why
    // it cannot print.
    ReportPrinterSetup::applyForPreview(*frame->printer(), *report);
    report->prepare();
    StepProgress(1000);
    frame->setReport(report);
    UpdateNavigation(); // the title names the report now
}

void TfrmMain::ConnectOrNot(bool connected)
{
    for (const AreaDescriptor* d : AreaRegistry::all())
        for (const AreaMenuItem& item : d->operations.items)
            if (item.rule == MenuItemRule::Driver)
                if (QAction* a = menuAction(item.objectName))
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
    for (const AreaDescriptor* d : AreaRegistry::all())
        for (const AreaMenuItem& item : d->operations.items)
            if (item.rule == MenuItemRule::Database)
                if (QAction* a = menuAction(item.objectName))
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
    if (refusedWhileDriverBusy())
        return;
    DisconnectDriver();
    ConnectOrNot(false);
}

void TfrmMain::setHardwareEnabled(bool connected)
{
    for (const AreaDescriptor* d : areasByTag()) {
        if (!d->needsDriver)
            continue;
        if (QToolButton* b = sideButton(d->tag)) {
            b->setEnabled(connected);
            b->setToolTip(connected ? QString() : QStringLiteral("Нет связи с аппаратурой"));
        }
        for (QLabel* l : findChildren<QLabel*>())
            if (l->property("tag").toInt() == d->tag)
                l->setEnabled(connected);
        if (QAction* a = menuAction(QStringLiteral("miTask%1").arg(d->tag)))
            a->setEnabled(connected);
    }
}

void TfrmMain::updateDirectoryItems()
{
    // Follows the operator's rights: after the login and after every change of database.
    for (const auto& [action, entry] : std::as_const(m_directoryItems))
        action->setEnabled(!entry->enabled || entry->enabled(m_ctx));
}

void TfrmMain::runDirectory(const QString& objectName)
{
    RunGuarded([&] {
        for (const auto& [action, entry] : std::as_const(m_directoryItems))
            if (entry->objectName == objectName && entry->run) {
                entry->run(m_ctx, *this, this);
                return;
            }
    });
}

void TfrmMain::openDirectoryList(int tag)
{
    runDirectory(tag == 1 ? QStringLiteral("miPosts") : QStringLiteral("miDeparts"));
}

void TfrmMain::editSchedules()
{
    runDirectory(QStringLiteral("miChems"));
}

void TfrmMain::editAdditionalFields()
{
    runDirectory(QStringLiteral("miFields"));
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
    const QString badPort = m_settings.comPortNumMalformed();
    if (!badPort.isEmpty())
        Msg::error(QStringLiteral("Номер COM-порта драйвера в ACSMAIN.INI ([DComConnect] "
                                  "ComPortNum=%1) недопустим: ожидается число от 0 до 255.\r\n"
                                  "Порт не выбран, соединение с драйвером не устанавливается.")
                       .arg(badPort));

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
            sendTimeToControllers(TimeSendCause::StartUp);
    } else if (!connectFailed) {
        // A failed connect has said so in its own box already: one box, not two.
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

void TfrmMain::sendTimeToControllers(TimeSendCause cause)
{
    // Nobody may be at an open modal window: the hourly failure then goes unboxed.
    SendTimeEnv(DriverGateway::current(), cause,
                cause != TimeSendCause::Hourly || !QApplication::activeModalWidget());
}

void TfrmMain::Timer1Timer()
{
    // The start-up has just told the operator about the driver; the hourly notice starts with
    // the next tick.
    bool notify = !m_firstTick;
    if (m_firstTick) {
        m_firstTick = false;
        if (m_splash) {
            m_splash->hide();
            m_splash->deleteLater();
        }
        m_timer->setInterval(60 * 60 * 1000);
    }
    // No second command while one is in flight: this hour's tick is skipped.
    if (DriverGateway::current().isBusy())
        return;
    m_settings.setSynchronizeTime(true);
    if (m_state.DriverConnected)
        sendTimeToControllers(TimeSendCause::Hourly);
    else if (notify && !QApplication::activeModalWidget())
        // Never a second box over one the operator has not answered yet.
        Msg::information(QStringLiteral("Нет соединения с драйвером системы"));
}

void TfrmMain::closeEvent(QCloseEvent* e)
{
    // Not while the driver is in the middle of a command: the link stays as it is.
    if (refusedWhileDriverBusy()) {
        e->ignore();
        return;
    }
    // Every frame must agree; one that refuses keeps the window open.
    bool closed = false;
    RunGuarded([&] { closed = closeAllFrames(); });
    if (!closed) {
        e->ignore();
        return;
    }
    if (!(windowState() & Qt::WindowMinimized))
        m_settings.setMainPlacement(isMaximized(), geometry());
    m_settings.setStatusBarVisible(statusBar()->isVisible());
    if (m_state.DbAvailable)
        RunGuarded([this] { m_dm.UpdateStartInfo(true); });
    // A link being made again is let go too.
    if (m_state.DriverConnected || m_ctx.gateway().isLinkLost()) {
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

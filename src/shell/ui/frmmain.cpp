/*
 * The console's main window builds its side buttons, menus, navigation bar and status panels from
 * the AreaRegistry descriptors. Area frames (Tframe0) are created on demand in a stacked client
 * widget and tracked in FrameHistory. Every switch asks the frame in front whether it may leave
 * (FrameCanLeave), then deactivates it before activating the next one. DriverLinkController
 * reports the driver link; ConnectOrNot then enables the driver items, tells the frames and
 * updates MenuFollower. Start-up is handed to StartupSequence, BusyOn and BusyOff nest by a depth
 * counter, and closing the window asks every frame in turn.
 */
#include "shell/ui/frmmain.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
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

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/helpsettings.h"
#include "app/recordcount.h"
#include "app/startupstate.h"
#include "app/ui/arearegistry.h"
#include "app/ui/fmlogin.h"
#include "app/ui/fmnewpassword.h"
#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "common/ui/busyindicator.h"
#include "common/ui/frame0.h"
#include "common/ui/frmpreview.h"
#include "common/ui/reportengine.h"
#include "common/ui/reportprintersetup.h"
#include "controllers/drivergateway.h"
#include "controllers/ui/progress.h"
#include "shell/ui/driverlinkcontroller.h"
#include "shell/ui/fmabout.h"
#include "shell/ui/helpbrowser.h"
#include "shell/ui/menufollower.h"
#include "shell/ui/startupsequence.h"

namespace {
// The area of each side-button tag (the latest registration of a tag shadows earlier ones).
std::vector<const AreaDescriptor*> areasByTag()
{
    std::vector<const AreaDescriptor*> r;
    // Areas with tag 0 are skipped. For a repeated tag only the descriptor that byTag returns
    // passes, so each tag appears once, in registration order.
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
    // Quadratic scan: an area is kept only when no later area declares a menu with the same
    // objectName. The later area shadows it even when its own item list is empty, in which case
    // neither gives a menu.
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
    m_follower =
        new MenuFollower([this](const QString& name) { return menuAction(name); },
                         [this](MenuItemRule rule) {
                             // Driver items follow the link, Database items follow DbAvailable,
                             // and items with any other rule are always allowed.
                             return rule == MenuItemRule::Driver
                                        ? m_state.DriverConnected
                                        : rule != MenuItemRule::Database || m_state.DbAvailable;
                         },
                         this);
    m_link = new DriverLinkController(m_settings, m_state, context.gateway(), this);
    connect(m_link, &DriverLinkController::connectionChanged, this,
            [this](bool up) { ConnectOrNot(up); });
    // startupOver comes only from the controller's first tick, so the splash is hidden and deleted
    // once.
    connect(m_link, &DriverLinkController::startupOver, this, [this] {
        if (m_splash) {
            m_splash->hide();
            m_splash->deleteLater();
        }
    });
    m_startup = std::make_unique<StartupSequence>(*this, context, *m_link);
    buildUi();
    m_login = new TfmLogin(QStringLiteral("Регистрация пользователя"), this);
    // The data module asks through these dialogs when it needs a login or a new password; the
    // destructor takes them back.
    m_dm.setLoginPrompt(m_login);
    m_newPassword = new TfmNewPassword(this);
    m_dm.setNewPasswordPrompt(m_newPassword);
    // The areas' answers to the context's requests and the prompts they lend the data module.
    for (const AreaDescriptor* d : AreaRegistry::all())
        if (d->attach)
            d->attach(m_ctx, *this, this);
}

TfrmMain::~TfrmMain()
{
    // The prompts are children of this window and are deleted after this body, so the data module
    // must not keep pointers to them.
    m_dm.setLoginPrompt(nullptr);
    m_dm.setNewPasswordPrompt(nullptr);
    // Frames go before the window's services they may still call.
    for (Tframe0* frame : m_history.frames())
        delete frame;
}

// The objectName is how menuAction and MenuFollower find the item later, through findChild.
QAction* TfrmMain::addItem(QMenu* menu, const QString& name, const QString& text)
{
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    return a;
}

// InstantPopup makes a click open the menu only. The Operations button is built with no menu until
// UpdateNavigation gives it the current frame's menu.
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
    // Dark blue with white text; the dimmed disabled colour shows driver-dependent labels as
    // switched off.
    pal.setColor(QPalette::Window, QColor(0, 0, 128));
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 170));
    left->setPalette(pal);
    left->setFixedWidth(120);
    left->setMinimumHeight(0);
    auto* v = new QVBoxLayout(left);
    v->setContentsMargins(6, 4, 6, 6);
    v->setSpacing(2);
    // The busy indicator is started and stopped only by BusyOn and BusyOff.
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
    // A stable sort keeps registration order among buttons with the same sideOrder.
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
        // The label's name is "lb" plus the button name without its first two characters; for
        // example, "btXyz" gives "lbXyz".
        label->setObjectName(QStringLiteral("lb") + b->buttonName.mid(2));
        // The "tag" property is what eventFilter and setHardwareEnabled use to find this label.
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
    // The scroll area is the panel's width plus the vertical scroll bar's width, so a bar that
    // appears on a low screen covers no button.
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

    // Panels are numbered 1 to 4 for statusText and setStatusText: 2 shows the driver link, 3 the
    // busy text, and 4 record counts. Only the fourth stretches.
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
    // ApplicationShortcut makes F1 (HelpContents) work in any window of the application, not only
    // when this one is active.
    help->setShortcut(QKeySequence::HelpContents);
    help->setShortcutContext(Qt::ApplicationShortcut);
    connect(help, &QAction::triggered, this, &TfrmMain::showContextHelp);
    addAction(help);
    // With an empty history this disables the navigation buttons and hides the Operations button.
    UpdateNavigation();
}

void TfrmMain::buildMenus()
{
    auto* mnFile = new QMenu(QStringLiteral("&Файл"), this);
    mnFile->setObjectName(QStringLiteral("mnFile"));
    // The areas' items (the latest of each name), then "Выход".
    QList<const DirectoryEntry*> fileEntries;
    for (const AreaDescriptor* d : AreaRegistry::all())
        for (const DirectoryEntry& e : d->fileEntries) {
            // An entry registered later under the same objectName replaces the earlier one and
            // takes a place at the end before sorting.
            fileEntries.removeIf(
                [&e](const DirectoryEntry* o) { return o->objectName == e.objectName; });
            fileEntries.append(&e);
        }
    std::stable_sort(fileEntries.begin(), fileEntries.end(),
                     [](auto* a, auto* b) { return a->order < b->order; });
    for (const DirectoryEntry* e : std::as_const(fileEntries))
        connect(addItem(mnFile, e->objectName, e->text), &QAction::triggered, this, [this, e] {
            RunGuarded([this, e] {
                if (e->run)
                    e->run(m_ctx, *this, this);
            });
        });
    if (!fileEntries.isEmpty())
        mnFile->addSeparator();
    // close() goes through closeEvent, so every frame must agree before the program ends.
    connect(addItem(mnFile, QStringLiteral("miExit"), QStringLiteral("Выход")), &QAction::triggered,
            this, &QWidget::close);

    // The "Операции" menus of the areas, by the tag their frames carry.
    for (const AreaDescriptor* d : operationsOwners()) {
        auto* menu = new QMenu(d->operations.title, this);
        menu->setObjectName(d->operations.objectName);
        // An item that follows a control of the frame waits for the frame.
        for (const AreaMenuItem& item : d->operations.items)
            addItem(menu, item.objectName, item.text)
                ->setEnabled(item.follows.isEmpty() && item.startsEnabled);
        // The menu is keyed by the tag its frames carry; UpdateNavigation looks it up by
        // CurrentSubsystem.
        m_operations.insert(d->effectiveFrameTag(), menu);
    }

    auto* mnObjects = new QMenu(QStringLiteral("Объекты"), this);
    mnObjects->setObjectName(QStringLiteral("mnObjects"));
    QAction* miConnect = addItem(mnObjects, QStringLiteral("miConnect"),
                                 QStringLiteral("Установить связь с объектами"));
    QAction* miDisconnect = addItem(mnObjects, QStringLiteral("miDisconnect"),
                                    QStringLiteral("Разорвать связь с объектами"));
    // ConnectOrNot keeps the two checks opposite, so the checked item shows the current link
    // state.
    miConnect->setCheckable(true);
    miDisconnect->setCheckable(true);
    connect(miConnect, &QAction::triggered, this,
            [this] { RunGuarded([this] { m_link->connectObjects(); }); });
    connect(miDisconnect, &QAction::triggered, this,
            [this] { RunGuarded([this] { m_link->disconnectObjects(); }); });

    auto* mnTasks = new QMenu(QStringLiteral("&Задачи"), this);
    mnTasks->setObjectName(QStringLiteral("mnTasks"));
    // The subsystems by tag.
    std::vector<const AreaDescriptor*> tasks;
    for (const AreaDescriptor* d : areasByTag())
        if (!d->taskText.isEmpty())
            tasks.push_back(d);
    // Items are named miTask<tag>; setHardwareEnabled finds them by that name.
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
        // A negative tag means the entry has no subsystem, so it gets no tag property.
        if (e->tag >= 0)
            a->setProperty("tag", e->tag);
        // updateDirectoryItems and runDirectory work from this list rather than from the menu.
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
    // Checked again each time the menu opens, since the URLs are read on every call.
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
    // The Objects button was added last, so the bar's last action is its widget action; hiding
    // that action hides the button.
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
    // A click goes to the nearest frame; the arrow opens the full list.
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

    // The "index" property is each entry's history position, set by FrameHistory::fill.
    auto goToItem = [this](QAction* a) { goToFrame(a->property("index").toInt()); };
    connect(m_priorMenu, &QMenu::triggered, this, goToItem);
    connect(m_nextMenu, &QMenu::triggered, this, goToItem);
    connect(m_tbPrior, &QToolButton::clicked, this, [this] {
        // fill puts the nearest earlier frame first in the back menu, so a plain click steps back
        // one place.
        if (!m_priorMenu->actions().isEmpty())
            goToFrame(m_priorMenu->actions().first()->property("index").toInt());
    });
    connect(m_tbNext, &QToolButton::clicked, this, [this] {
        if (!m_nextMenu->actions().isEmpty())
            goToFrame(m_nextMenu->actions().first()->property("index").toInt());
    });
    connect(m_tbFrameClose, &QToolButton::clicked, this, &TfrmMain::closeCurrentFrame);
    connect(m_tbExit, &QToolButton::clicked, this, &QWidget::close);
    // The item data holds the frame pointer stored by fill; a frame that is no longer in the
    // history is ignored.
    connect(m_cbHistory, &QComboBox::activated, this, [this](int item) {
        if (m_updatingHistory)
            return;
        auto* frame = qobject_cast<Tframe0*>(m_cbHistory->itemData(item).value<QObject*>());
        if (const int i = m_history.indexOf(frame); i >= 0)
            goToFrame(i);
    });
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        // Only labels carrying a "tag" property are handled; other widgets pass on to the base
        // filter.
        if (auto* label = qobject_cast<QLabel*>(watched);
            label && label->property("tag").isValid()) {
            if (label->isEnabled())
                openSubsystem(label->property("tag").toInt());
            // The release is consumed even on a disabled label, so a label without a hardware link
            // does nothing.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::showContextHelp()
{
    // A control's own context counts only inside the current frame; otherwise the frame's.
    int context = 0;
    Tframe0* current = m_history.currentFrame();
    QWidget* focus = QApplication::focusWidget();
    // Fallback order: the focused control's helpContext, then the frame's helpContext, then the
    // frame's tag. With no frame the context is 0.
    if (focus && current && current->isAncestorOf(focus))
        context = focus->property("helpContext").toInt();
    if (context == 0 && current)
        context = current->helpContext();
    if (context == 0 && current)
        context = current->tag();
    ShowHelpContext(context);
}

QString TfrmMain::statusText(int panel) const
{
    // Panel numbers outside 1 to 4 give an empty string, and setStatusText ignores them.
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
    return m_history.at(index);
}

void TfrmMain::pressSideButton(int tag)
{
    // Exactly one button ends up checked; tag 0, or any tag without a button, leaves every button
    // up.
    for (auto it = m_sideButtons.cbegin(); it != m_sideButtons.cend(); ++it)
        it.value()->setChecked(it.key() == tag);
}

int TfrmMain::currentButtonTag() const
{
    // The pass-template frame carries 7, its button 8.
    return m_history.current() >= 0 ? AreaRegistry::buttonTagOfFrame(m_state.CurrentSubsystem) : 0;
}

bool TfrmMain::refusedWhileDriverBusy()
{
    return DriverLinkController::refusedWhileBusy();
}

void TfrmMain::openSubsystem(int tag)
{
    // Steps: refuse while the driver is busy, clear panel 4, look up the area, check rights, then
    // launch it, show its frame or say it is not installed. Errors are caught by RunGuarded.
    RunGuarded([&] {
        if (refusedWhileDriverBusy()) {
            pressSideButton(currentButtonTag());
            return;
        }
        setStatusText(4, QString());
        const AreaDescriptor* area = AreaRegistry::byTag(tag);
        if (!area)
            return;
        // effectiveRight gives the right number that the state checks for this operator.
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
        // The guard runs on every exit after BusyOn, exceptions included, so the busy depth always
        // returns to where it was.
        const auto after = qScopeGuard([this] {
            m_tbFrameClose->setEnabled(!m_history.isEmpty());
            m_tbPrior->setEnabled(m_history.current() > 0);
            BusyOff();
        });
        // m_lastTag is recorded before either path, so a launched area is remembered too.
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
        // m_starting is set while start-up reopens the last subsystem, so no box interrupts it.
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
    // An unknown frame name gives null, and so does a refusal in the two-argument overload.
    const AreaDescriptor* area = AreaRegistry::byFrameName(frameName);
    return area ? ShowFrame(area->className, area->frameName) : nullptr;
}

Tframe0* TfrmMain::ShowFrame(const QString& className, const QString& frameName)
{
    if (refusedWhileDriverBusy())
        return nullptr;
    BusyOn();
    const auto done = qScopeGuard([this] { BusyOff(); });
    // Frames already open are matched by name, case-insensitively. The className check below
    // applies only to a frame that must be created.
    const int found = m_history.indexOfName(frameName);
    const AreaDescriptor* area = AreaRegistry::byFrameName(frameName);
    if (found < 0 && (!area || !area->create || area->className != className))
        return nullptr;
    if (Tframe0* current = m_history.currentFrame()) {
        // A frame with unsaved work may keep its place; the buttons then show it again.
        if (found != m_history.current() && !current->FrameCanLeave()) {
            UpdateNavigation();
            return nullptr;
        }
        // The frame in front is deactivated before the switch, so at most one frame is active at a
        // time.
        current->FrameDeactivate();
    }

    Tframe0* frame = nullptr;
    if (found < 0) {
        // CreateFrame inserts the new frame after the current entry and makes it current, so the
        // history needs no further step.
        frame = CreateFrame(*area);
    } else {
        frame = m_history.at(found);
        // The frame moves to just after the current one.
        m_history.moveAfterCurrent(found);
    }
    m_client->setCurrentWidget(frame);
    frame->FrameActivate();
    // CurrentSubsystem selects the Operations menu, the pressed side button and the help context.
    m_state.CurrentSubsystem = frame->tag();
    UpdateNavigation();
    return frame;
}

Tframe0* TfrmMain::CreateFrame(const AreaDescriptor& area)
{
    // The frame is parented to the client stack and owned by it until destroyFrame or the
    // destructor.
    Tframe0* frame = area.create(m_client, m_ctx);
    // The host is set before FrameInit runs.
    frame->setHost(this);
    // The area's declared menu items follow its frame while it is in front.
    connect(frame, &Tframe0::activeChanged, this,
            [this, frame, items = area.operations.items](bool active) {
                if (active)
                    m_follower->bind(frame, items);
                else
                    m_follower->release(frame);
            });
    // The area's help context fills in only where the frame has none of its own.
    if (area.helpContext != 0 && frame->helpContext() == 0)
        frame->setHelpContext(area.helpContext);
    frame->FrameInit();
    // The name is set after FrameInit, so area.frameName wins over any name the frame gave itself;
    // indexOfName later matches by it.
    frame->setObjectName(area.frameName);
    m_client->addWidget(frame);
    frame->show();
    m_history.insertAfterCurrent(area.frameName, frame);
    return frame;
}

void TfrmMain::UpdateNavigation()
{
    // The flag is up while fill clears and refills the history box, and the box's activated
    // handler skips anything that arrives meanwhile.
    m_updatingHistory = true;
    m_history.fill(m_priorMenu, m_nextMenu, m_cbHistory);
    m_updatingHistory = false;

    // The Operations button is the widget of one tool bar action; hiding that action hides the
    // button when the current frame has no menu.
    QMenu* operations = m_operations.value(m_state.CurrentSubsystem, nullptr);
    m_tbOperations->setMenu(operations);
    for (QAction* a : m_menuBar->actions())
        if (m_menuBar->widgetForAction(a) == m_tbOperations)
            a->setVisible(operations != nullptr);

    pressSideButton(currentButtonTag());
    updateDirectoryItems();
    // Back and forward follow what fill put in the menus; Close needs at least one frame.
    m_tbPrior->setEnabled(!m_priorMenu->actions().isEmpty());
    m_tbNext->setEnabled(!m_nextMenu->actions().isEmpty());
    m_tbFrameClose->setEnabled(!m_history.isEmpty());
}

void TfrmMain::goToFrame(int index)
{
    Tframe0* frame = m_history.at(index);
    // A stale index, such as one from a rebuilt menu, does nothing.
    if (!frame)
        return;
    if (refusedWhileDriverBusy())
        return;
    // Moving to the frame already in front skips the leave check and the deactivation.
    if (Tframe0* current = m_history.currentFrame(); current && index != m_history.current()) {
        if (!current->FrameCanLeave()) {
            UpdateNavigation(); // the history box shows the frame that stayed
            return;
        }
        current->FrameDeactivate();
    }
    m_history.setCurrent(index);
    m_client->setCurrentWidget(frame);
    m_state.CurrentSubsystem = frame->tag();
    frame->FrameActivate();
    UpdateNavigation();
}

void TfrmMain::destroyFrame(Tframe0* frame)
{
    // Frames not in the history are ignored, so a second call for the same frame does nothing.
    if (m_history.indexOf(frame) < 0)
        return;
    if (frame->isActive())
        frame->FrameDeactivate();
    // FrameDone is called after deactivation and before the frame leaves the history and the
    // stack.
    frame->FrameDone();
    m_history.remove(frame);
    m_client->removeWidget(frame);
    frame->hide();
    // deleteLater leaves the delete to the event loop, so the frame outlives the call chain that
    // is closing it.
    frame->deleteLater();
}

void TfrmMain::closeCurrentFrame()
{
    RunGuarded([this] {
        if (refusedWhileDriverBusy())
            return;
        setStatusText(4, QString());
        Tframe0* frame = m_history.currentFrame();
        if (!frame || !frame->FrameCanClose())
            return;
        const int closed = m_history.current();
        destroyFrame(frame);
        // The first frame's place goes to the new first; any other's to the one before it.
        m_history.setCurrent(-1);
        if (!m_history.isEmpty()) {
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
    // The walk runs from the newest entry to the oldest and stops at the first Close refusal.
    for (int i = m_history.count() - 1; i >= 0 && !refused; --i) {
        if (i >= m_history.count())
            continue; // a callback closed frames itself
        Tframe0* frame = m_history.at(i);
        switch (how(frame)) {
        case FrameWalk::Skip:
            break;
        case FrameWalk::Discard:
            destroyFrame(frame);
            break;
        case FrameWalk::AskOnly:
            // AskOnly closes nothing. A refusing frame ends the walk when askRefused returns
            // false, without counting as the refused frame.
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
        const int index = m_history.indexOf(refused);
        // The refusing frame is brought to the front unless it is already shown and current.
        if (m_client->currentWidget() != refused || m_state.CurrentSubsystem != refused->tag()) {
            if (Tframe0* current = m_history.currentFrame(); current && !current->isActive())
                m_history.setCurrent(-1); // nothing in front to deactivate
            goToFrame(index);
        }
    }
    // Destroyed entries may leave the current index past the end, so it is clamped before the
    // menus are rebuilt.
    m_history.clampCurrent();
    UpdateNavigation();
    return refused;
}

bool TfrmMain::closeAllFrames()
{
    // An empty history clears the stored subsystem; otherwise it is kept for the next start.
    if (m_history.isEmpty())
        m_state.CurrentSubsystem = 0;
    // The current subsystem stays as it was: it is stored as the operator's next start.
    if (closeFrames([](Tframe0*) { return FrameWalk::Close; }))
        return false;
    // Every frame is gone, so nothing is current.
    m_history.setCurrent(-1);
    UpdateNavigation();
    return true;
}

void TfrmMain::BusyOn()
{
    // Only the outermost call starts the indicator and the cursor; openSubsystem calling ShowFrame
    // reaches depth 2, and the indicator stops when both have ended.
    if (m_busyDepth++ == 0) {
        m_busy->start();
        setStatusText(3, QStringLiteral("Работаю..."));
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
}

void TfrmMain::BusyOff()
{
    // Extra calls at depth 0 are ignored, so the cursor stack is never popped without a push.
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
    // The client area stays enabled; only the side buttons and the top bars are switched.
    m_left->setEnabled(enabled);
    m_top->setEnabled(enabled);
}

void TfrmMain::ShowRecordCount(const QString& dataSetName, const QString& table,
                               const QList<QPair<QString, QVariant>>& filter)
{
    setStatusText(4, QString());
    // The guard restores the cursor even when countRecords throws.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    const qint64 count = m_ctx.countRecords(table, filter);
    setStatusText(4, RecordCountText(dataSetName, count));
}

void TfrmMain::ShowReportPreview(ReportEngine* report)
{
    if (!report)
        return;
    // The progress bar runs to 1000 in one step after prepare, and the guard closes it on every
    // exit.
    ShowProgress(QStringLiteral("Подготовка данных для отчета"), 1000);
    const auto closeProgress = qScopeGuard([] { CloseProgress(); });
    // Null when the preview frame cannot be shown, for example while the driver is busy or the
    // current frame refuses to leave.
    auto* frame = qobject_cast<TfrmPreview*>(ShowFrame(QStringLiteral("FrmPreview")));
    if (!frame)
        return;
    // The previous report is detached before this one is prepared.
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
            if (item.rule == MenuItemRule::Driver && item.follows.isEmpty())
                if (QAction* a = menuAction(item.objectName))
                    a->setEnabled(connected);
    // The state must change before refresh, because the follower's rule check reads
    // m_state.DriverConnected.
    m_state.DriverConnected = connected;
    m_follower->refresh();
    // Every open frame is told, not only the one in front.
    for (Tframe0* frame : m_history.frames())
        frame->DriverLinkChanged(connected);
    setHardwareEnabled(connected);
    if (QAction* a = menuAction(QStringLiteral("miConnect")))
        a->setChecked(connected);
    if (QAction* a = menuAction(QStringLiteral("miDisconnect")))
        a->setChecked(!connected);
    setStatusText(2, connected ? QStringLiteral("Есть соединение с драйвером")
                               : QStringLiteral("Нет соединения с драйвером"));
}

// DbAvailable is not set here, yet the follower's rule check reads it, so callers must update the
// state before calling.
void TfrmMain::BeOrNotBD(bool available)
{
    for (const AreaDescriptor* d : AreaRegistry::all())
        for (const AreaMenuItem& item : d->operations.items)
            if (item.rule == MenuItemRule::Database && item.follows.isEmpty())
                if (QAction* a = menuAction(item.objectName))
                    a->setEnabled(available);
    m_follower->refresh();
}

void TfrmMain::setHardwareEnabled(bool connected)
{
    for (const AreaDescriptor* d : areasByTag()) {
        // Only areas that need the driver are switched; the others keep their buttons and items.
        if (!d->needsDriver)
            continue;
        if (QToolButton* b = sideButton(d->tag)) {
            b->setEnabled(connected);
            b->setToolTip(connected ? QString() : QStringLiteral("Нет связи с аппаратурой"));
        }
        // Labels are matched through their "tag" property. Areas with tag 0 never reach this loop,
        // so labels without the property stay untouched.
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
        // Only the first entry with this name and a run function is run.
        for (const auto& [action, entry] : std::as_const(m_directoryItems))
            if (entry->objectName == objectName && entry->run) {
                entry->run(m_ctx, *this, this);
                return;
            }
    });
}

bool TfrmMain::FormCreate()
{
    return m_startup->create();
}

void TfrmMain::FormShow()
{
    m_startup->show();
}

void TfrmMain::WorkBegin()
{
    m_startup->workBegin();
}

void TfrmMain::Timer1Timer()
{
    // The call goes straight to the tick, without the RunGuarded wrapper the controller's own
    // timer uses.
    m_link->tick();
}

void TfrmMain::ShowHelpContext(int context)
{
    ::ShowHelpContext(context, this);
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
    // RunGuarded catches errors thrown while closing, so a failure keeps the window open instead
    // of ending the program.
    RunGuarded([&] { closed = closeAllFrames(); });
    if (!closed) {
        e->ignore();
        return;
    }
    // A minimized window's geometry is not stored, so the next start does not open at that size.
    if (!(windowState() & Qt::WindowMinimized))
        m_settings.setMainPlacement(isMaximized(), geometry());
    m_settings.setStatusBarVisible(statusBar()->isVisible());
    // Start information is written only while the database is available.
    if (m_state.DbAvailable)
        RunGuarded([this] { m_dm.UpdateStartInfo(true); });
    // The driver link is dropped last, after every frame has closed.
    m_link->disconnectAtExit();
    e->accept();
}

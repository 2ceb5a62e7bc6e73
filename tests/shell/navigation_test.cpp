#include "common/ui/reportpreviewwidget.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QLabel>
#include <QMenu>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/operators.h"
#include "app/recordcount.h"
#include "app/startupstate.h"
#include "app/ui/arearegistry.h"
#include "common/ui/frame0.h"
#include "common/ui/reportengine.h"
#include "controllers/engine.h"
#include "database/dbcreator.h"
#include "database/dbengine.h"
#include "database/sqlexec.h"
#include "shell/ui/frmmain.h"
#include "support/driverprocess.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"
#include <QPrinterInfo>

namespace {

// A work area that records its life and may refuse to close.
class TestFrame : public Tframe0
{
public:
    TestFrame(QWidget* parent, int tag, QString title) : Tframe0(parent), m_title(std::move(title))
    {
        setTag(tag);
    }
    void FrameInit() override { setTitle(m_title); }
    bool FrameCanClose() override { return !refuse; }
    bool FrameCanLeave() override
    {
        ++leaveAsked;
        return !stay;
    }
    void FrameDone() override { ++done; }
    bool refuse = false;
    bool stay = false; // refuses to be left (unsaved work the operator keeps)
    int done = 0;
    int leaveAsked = 0;

private:
    QString m_title;
};

// The main window without the start-up: every right granted, no database, no driver, and three
// test work areas A, B and C on the tags of staff, reports and room access.
class Navigation : public ::testing::Test
{
public:
    void SetUp() override
    {
        // Each test area takes the place of the subsystem's own (its button, task, menus).
        for (auto [tag, name] : {std::pair{4, "A"}, {5, "B"}, {6, "C"}, {1, "D"}}) {
            AreaDescriptor d = *AreaRegistry::byTag(tag);
            d.className = QStringLiteral("TestFrame");
            d.frameName = QStringLiteral("fr") + QLatin1String(name);
            d.create = [tag, name](QWidget* p, AppContext&) -> Tframe0* {
                return new TestFrame(p, tag, QString::fromLatin1(name));
            };
            AreaRegistry::add(std::move(d));
        }
        state.SubsystemRights.fill(true);
        state.DbAvailable = false; // nothing to store at exit
        dm = std::make_unique<TdmSCD77>(settings, state);
        context = std::make_unique<AppContext>(settings, state, *dm);
        window = std::make_unique<TfrmMain>(*context);
    }
    void TearDown() override
    {
        window.reset();
        context.reset();
        for (const char* n : {"frA", "frB", "frC", "frD"})
            AreaRegistry::remove(QString::fromLatin1(n));
    }

    void open(const char* name) { window->ShowFrame(QStringLiteral("fr") + QLatin1String(name)); }
    QString history() const
    {
        QString s;
        for (int i = 0; i < window->frameCount(); ++i)
            s += window->frameAt(i)->title();
        return s;
    }
    QString current() const
    {
        Tframe0* f = window->frameAt(window->currentFrameIndex());
        return f ? f->title() : QString();
    }
    QString menuTitles(const char* menu) const
    {
        QString s;
        for (QAction* a : window->findChild<QMenu*>(QLatin1String(menu))->actions())
            s += a->text();
        return s;
    }
    TestFrame* frame(const char* title) const
    {
        for (int i = 0; i < window->frameCount(); ++i)
            if (window->frameAt(i)->title() == QLatin1String(title))
                return static_cast<TestFrame*>(window->frameAt(i));
        return nullptr;
    }
    QToolButton* button(const char* name) const
    {
        return window->findChild<QToolButton*>(QLatin1String(name));
    }

    TempHome home;
    ScriptedMessageService messages;
    AppSettings settings;
    StartupState state;
    std::unique_ptr<TdmSCD77> dm;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<TfrmMain> window;
};

TEST_F(Navigation, ReopeningMovesTheFrameAfterTheCurrentOne)
{
    open("A");
    open("B");
    open("C");
    open("A");
    EXPECT_EQ(history(), "BCA");
    EXPECT_EQ(current(), "A");
    EXPECT_EQ(menuTitles("pmPrior"), "CB"); // nearest first
    EXPECT_EQ(menuTitles("pmNext"), "");
    EXPECT_EQ(window->frameCount(), 3); // never a second frame of one work area

    // Back to the first entry, then C again: it comes right after the current one.
    window->goToFrame(0);
    EXPECT_EQ(current(), "B");
    EXPECT_EQ(menuTitles("pmNext"), "CA");
    EXPECT_FALSE(button("tbPrior")->isEnabled());
    EXPECT_TRUE(button("tbNext")->isEnabled());
    open("C");
    EXPECT_EQ(history(), "BCA");
    EXPECT_EQ(current(), "C");
}

TEST_F(Navigation, BackForwardAndHistoryBoxFollowTheCurrentFrame)
{
    open("A");
    open("B");
    open("C");
    button("tbPrior")->click();
    EXPECT_EQ(current(), "B");
    EXPECT_EQ(state.CurrentSubsystem, 5);
    EXPECT_TRUE(frame("B")->isActive());
    EXPECT_FALSE(frame("C")->isActive());
    EXPECT_TRUE(button("sbJornal")->isChecked());
    EXPECT_FALSE(button("sbStaff")->isChecked());
    button("tbNext")->click();
    EXPECT_EQ(current(), "C");

    // A drop-down item goes straight to its frame; the history box lists last to first.
    window->findChild<QMenu*>("pmPrior")->actions().last()->trigger();
    EXPECT_EQ(current(), "A");
    auto* box = window->findChild<QComboBox*>("cbHistory");
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), "C");
    EXPECT_EQ(box->currentText(), "A");
    box->activated(0);
    EXPECT_EQ(current(), "C");
    EXPECT_EQ(box->currentText(), "C");
}

// A frame that refuses to be left stays in front however another is asked for; the buttons,
// the history box and the back and forward menus go on showing it. Bringing it forward again
// asks nothing.
TEST_F(Navigation, AFrameThatRefusesToBeLeftStaysInFront)
{
    open("A");
    open("B");
    open("C");
    window->goToFrame(1); // B, between A and C
    frame("B")->stay = true;
    auto* box = window->findChild<QComboBox*>("cbHistory");
    const std::vector<std::pair<const char*, std::function<void()>>> ways{
        {"side button", [&] { button("sbStaff")->click(); }},
        {"task menu", [&] { window->menuAction(QStringLiteral("miTask6"))->trigger(); }},
        {"back", [&] { button("tbPrior")->click(); }},
        {"forward", [&] { button("tbNext")->click(); }},
        {"history box", [&] { box->activated(0); }},
    };
    for (const auto& [way, leave] : ways) {
        SCOPED_TRACE(way);
        const int asked = frame("B")->leaveAsked;
        leave();
        EXPECT_EQ(frame("B")->leaveAsked, asked + 1);
        EXPECT_EQ(current(), "B");
        EXPECT_EQ(history(), "ABC");
        EXPECT_TRUE(frame("B")->isActive());
        EXPECT_FALSE(frame("A")->isActive());
        EXPECT_FALSE(frame("C")->isActive());
        EXPECT_EQ(state.CurrentSubsystem, 5);
        EXPECT_TRUE(button("sbJornal")->isChecked());
        EXPECT_FALSE(button("sbStaff")->isChecked());
        EXPECT_FALSE(button("sbGroup")->isChecked());
        EXPECT_EQ(box->currentText(), "B");
    }
    const int asked = frame("B")->leaveAsked;
    button("sbJornal")->click(); // itself: nothing to leave
    EXPECT_EQ(frame("B")->leaveAsked, asked);
    EXPECT_EQ(current(), "B");

    frame("B")->stay = false;
    button("sbStaff")->click();
    EXPECT_EQ(current(), "A");
    EXPECT_FALSE(frame("B")->isActive());
}

TEST_F(Navigation, ClosingTheFirstOrAMiddleFrame)
{
    open("A");
    open("B");
    open("C");
    window->goToFrame(0);
    button("tbFrameClose")->click();
    EXPECT_EQ(history(), "BC");
    EXPECT_EQ(current(), "B"); // the new first
    EXPECT_EQ(state.CurrentSubsystem, 5);

    open("A"); // B A C
    ASSERT_EQ(history(), "BAC");
    button("tbFrameClose")->click(); // the middle one: the one before it takes over
    EXPECT_EQ(history(), "BC");
    EXPECT_EQ(current(), "B");

    button("tbFrameClose")->click();
    button("tbFrameClose")->click();
    EXPECT_EQ(window->frameCount(), 0);
    EXPECT_EQ(window->currentFrameIndex(), -1);
    EXPECT_EQ(state.CurrentSubsystem, 0);
    EXPECT_FALSE(button("tbFrameClose")->isEnabled());
}

TEST_F(Navigation, AFrameThatRefusesStopsTheExit)
{
    open("A");
    open("B");
    open("C");
    frame("A")->refuse = true;
    window->show();
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(history(), "A");
    EXPECT_EQ(current(), "A");
    EXPECT_EQ(state.CurrentSubsystem, 4);
    EXPECT_EQ(frame("A")->done, 0);

    frame("A")->refuse = false;
    EXPECT_TRUE(window->close());
    EXPECT_EQ(window->frameCount(), 0);
}

TEST_F(Navigation, TheExitKeepsTheCurrentSubsystemForTheNextStart)
{
    // An operator logged in on a real database: the exit stores the subsystem in front as the
    // last place of their rights string, which the next login reads as the start subsystem.
    const QString dir = home.createDatabase();
    ASSERT_FALSE(dir.isEmpty());
    int global = 0;
    QString stored;
    // `global` 0 adds the operator; otherwise reads their rights string into `stored`.
    const auto onDatabase = [&] {
        {
            Operators ops(home.openAt(QStringLiteral("check"), dir));
            ops.GetZNList();
            if (global == 0)
                global = ops.add(QStringLiteral("p"), QStringLiteral("Петров"),
                                 QStringLiteral("SSSSSSS1"));
            else if (const auto op = ops.findByGlobal(global))
                stored = op->about;
        }
        DbEngine::close(QStringLiteral("check"));
    };
    onDatabase();
    ASSERT_NE(global, 0);
    state.AliasName = QStringLiteral("SCD77");
    state.DatabaseDir = dir;
    ASSERT_NO_THROW(dm->openMain(dir));
    state.DbAvailable = true;
    state.OperatorGlobal = global;

    open("A");
    open("B");
    window->goToFrame(0);
    window->show();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(state.CurrentSubsystem, 4);

    onDatabase();
    EXPECT_EQ(stored, QStringLiteral("SSSSSSS4"));
}

TEST_F(Navigation, OperationsMenuBelongsToTheCurrentWorkArea)
{
    auto* operations = button("tbOperations");
    open("A");
    EXPECT_EQ(operations->menu(), nullptr);
    open("D"); // tag 1: database work
    ASSERT_NE(operations->menu(), nullptr);
    EXPECT_EQ(operations->menu()->objectName(), "mnAdmin");
    window->goToFrame(0);
    EXPECT_EQ(operations->menu(), nullptr);
}

TEST_F(Navigation, SubsystemWithoutRightSaysSoAndReleasesTheButton)
{
    open("B");
    state.SubsystemRights[4] = false;
    button("sbStaff")->click();
    EXPECT_EQ(messages.texts(), QStringList{"У Вас НЕТ ДОСТУПА к данной подсистеме"});
    EXPECT_FALSE(button("sbStaff")->isChecked());
    EXPECT_TRUE(button("sbJornal")->isChecked());
    EXPECT_EQ(current(), "B");

    messages.clear();
    state.DbDamaged = true;
    window->findChild<QAction*>("miTask4")->trigger();
    EXPECT_EQ(messages.texts(), QStringList{"Нет доступа - БД повреждена"});
    EXPECT_FALSE(button("sbStaff")->isChecked());

    // With the right the side button opens its work area.
    state.SubsystemRights[4] = true;
    messages.clear();
    button("sbStaff")->click();
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(current(), "A");
    EXPECT_TRUE(button("sbStaff")->isChecked());
    EXPECT_TRUE(button("tbFrameClose")->isEnabled());
}

TEST_F(Navigation, DirectoriesCheckTheirRightsWhereTheyRun)
{
    // The items are disabled without the rights; the commands refuse on their own too (a
    // shortcut or another caller reaches them without the menu).
    struct Case
    {
        std::function<void()> run;
        int grant; // 0: none
        const char* message;
    };
    const char* lists = "У Вас недостаточно прав для работы со справочниками!";
    // The item is forced on, as if its enabled state were stale: the run checks by itself.
    auto item = [this](const char* name) {
        QAction* a = window->findChild<QAction*>(QLatin1String(name));
        a->setEnabled(true);
        return a;
    };
    const Case cases[] = {
        {[&] { item("miDeparts")->trigger(); }, 0, lists},
        {[&] { item("miPosts")->trigger(); }, 5, lists},
        {[&] { item("miChems")->trigger(); }, 0, lists},
        {[&] { item("miFields")->trigger(); }, 4, "У Вас Недостаточно ПРАВ для работы!"},
    };
    for (const Case& c : cases) {
        state.SubsystemRights.fill(false);
        if (c.grant)
            state.SubsystemRights[c.grant] = true;
        messages.clear();
        c.run();
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.message)});
    }
    window->UpdateNavigation();
    for (const char* item : {"miPosts", "miDeparts", "miChems", "miFields"})
        EXPECT_FALSE(window->findChild<QAction*>(QLatin1String(item))->isEnabled()) << item;
}

TEST_F(Navigation, HardwareButtonsFollowTheDriverConnection)
{
    window->ConnectOrNot(false);
    EXPECT_FALSE(button("sbMonitor")->isEnabled());
    EXPECT_EQ(button("sbMonitor")->toolTip(), "Нет связи с аппаратурой");
    EXPECT_FALSE(window->findChild<QAction*>("miAutoConfig")->isEnabled());
    EXPECT_EQ(window->statusText(2), "Нет соединения с драйвером");
    window->ConnectOrNot(true);
    EXPECT_TRUE(button("sbMonitor")->isEnabled());
    EXPECT_TRUE(button("sbMonitor")->toolTip().isEmpty());
    EXPECT_TRUE(state.DriverConnected);
    EXPECT_EQ(window->statusText(2), "Есть соединение с драйвером");
}

// The driver service goes away and comes back: the status bar and the hardware buttons follow at
// once, without the operator reconnecting.
TEST_F(Navigation, StatusBarFollowsALostAndRegainedLink)
{
    DriverProcess service;
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    ASSERT_EQ(ConnectDriver(service.computer(), 1), 0);
    window->ConnectOrNot(true);
    const auto disconnect = qScopeGuard([] { DisconnectDriver(); });
    service.kill();
    // Nobody calls the driver: the idle link is noticed all the same.
    QElapsedTimer lost;
    lost.start();
    while (window->statusText(2) != "Нет соединения с драйвером" && lost.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(window->statusText(2), "Нет соединения с драйвером");
    TDriverRec rec{1, 0, 0, 0};
    EXPECT_EQ(GetDeviceState(rec), 26);
    EXPECT_FALSE(button("sbMonitor")->isEnabled());
    ASSERT_TRUE(service.restart()) << service.output().toStdString();
    QElapsedTimer t;
    t.start();
    while (window->statusText(2) != "Есть соединение с драйвером" && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(window->statusText(2), "Есть соединение с драйвером");
    EXPECT_TRUE(button("sbMonitor")->isEnabled());
    EXPECT_TRUE(state.DriverConnected);
    EXPECT_EQ(GetDeviceState(rec), 0);
}

TEST(RecordCount, CountsWithOneQueryAndNamesWhatIsCounted)
{
    TempHome home;
    const QString dir = home.makeDir(QStringLiteral("db"));
    ASSERT_TRUE(CreateDatabaseFiles(QStringLiteral("SCD77"), dir));
    QSqlDatabase db = DbEngine::openDirectory(QStringLiteral("count"), dir, false);
    for (int i = 1; i <= 7; ++i)
        Sql::exec(db, QStringLiteral("INSERT INTO EVENTS (EV_ID, DEVICE, STAFF) VALUES (?, ?, ?)"),
                  {i, i % 2 + 1, 5});
    struct Case
    {
        const char* table;
        RecordFilter filter;
        qint64 count;
    };
    const Case cases[] = {
        {"EVENTS", {}, 7},
        {"events", {{QStringLiteral("DEVICE"), 1}}, 3},
        {"EVENTS", {{QStringLiteral("device"), 2}, {QStringLiteral("STAFF"), 5}}, 4},
        {"STAFF", {}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CountRecords(db, QString::fromLatin1(c.table), c.filter), c.count) << c.table;
    // Only the counted tables and their own columns get into the statement.
    EXPECT_THROW(CountRecords(db, QStringLiteral("LIST_EL")), std::invalid_argument);
    EXPECT_THROW(CountRecords(db, QStringLiteral("EVENTS; DELETE FROM EVENTS")),
                 std::invalid_argument);
    EXPECT_THROW(CountRecords(db, QStringLiteral("EVENTS"), {{QStringLiteral("1=1 OR DEVICE"), 1}}),
                 std::invalid_argument);
    EXPECT_EQ(CountRecords(db, QStringLiteral("EVENTS")), 7);

    for (auto [name, text] : {std::pair{"qEVENTS", "7:Событий"},
                              {"qDEV_Card1", "7:Сотрудников имеющих доступ"},
                              {"qStaff", "7:Сотрудников"}})
        EXPECT_EQ(RecordCountText(QLatin1String(name), 7), QString::fromUtf8(text));
    db = QSqlDatabase();
    DbEngine::close(QStringLiteral("count"));
}

TEST_F(Navigation, BusyIsCountedAndShownInTheStatusBar)
{
    window->BusyOn();
    window->BusyOn();
    EXPECT_EQ(window->statusText(3), "Работаю...");
    window->BusyOff();
    EXPECT_EQ(window->statusText(3), "Работаю...");
    window->BusyOff();
    EXPECT_EQ(window->statusText(3), "");
}

} // namespace

namespace {

TEST_F(Navigation, MissingTimesheetLibrarySaysSoAndReleasesTheButton)
{
    // A program directory without the time-sheet library; the error ends at the button's
    // handler as a message.
    state.ProgramDir = home.makeDir(QStringLiteral("bin"));
    open("B");
    button("sbTimesheet")->click();
    EXPECT_EQ(messages.texts(), QStringList{"У вас не установлен модуль табельного учета"});
    EXPECT_FALSE(button("sbTimesheet")->isChecked());
    EXPECT_TRUE(button("sbJornal")->isChecked());
    EXPECT_EQ(window->statusText(3), ""); // not left busy
}

// Without any printer the report is still previewed (and can go to PDF); only "Печать" says
// there is no printer.
TEST_F(Navigation, ReportPreviewWithoutAPrinterStillShowsTheReport)
{
    if (!QPrinterInfo::defaultPrinter().isNull() || !QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "a printer is installed here";
    window->show();
    open("A");
    ReportEngine report;
    report.title = QStringLiteral("Проба");
    report.columns = {{QStringLiteral("Имя"), 0, 80}};
    report.setRows({{QStringLiteral("Иванов")}});
    window->ShowReportPreview(&report);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(window->frameCount(), 2);
    auto* preview = window->findChild<ReportPreviewWidget*>(QStringLiteral("ReportPreview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->findChild<QToolButton*>(QStringLiteral("btSavePdf"))->isEnabled());
    preview->findChild<QToolButton*>(QStringLiteral("btPrint"))->click();
    EXPECT_EQ(messages.texts(), QStringList{"Не удалось найти принтер"});
}

// A report opens on page 1 at its top; the page buttons follow the page; the title bar and the
// tool bar never scroll away.
TEST_F(Navigation, ReportPreviewOpensOnPageOneWithNavigationByPosition)
{
    window->resize(1024, 700);
    window->show();
    open("A");
    struct Case
    {
        int rows;
    } cases[] = {{1}, {300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        ReportEngine report;
        report.title = QStringLiteral("Проба");
        report.columns = {{QStringLiteral("№"), 0, 20}, {QStringLiteral("Имя"), 1, 80}};
        QList<QVariantList> rows;
        for (int i = 0; i < c.rows; ++i)
            rows.append({i + 1, QStringLiteral("Сотрудник %1").arg(i + 1)});
        report.setRows(rows);
        window->ShowReportPreview(&report);
        QApplication::processEvents();
        QApplication::processEvents();
        auto* w = window->findChild<ReportPreviewWidget*>(QStringLiteral("ReportPreview"));
        ASSERT_NE(w, nullptr);
        auto* view = w->preview()->findChild<QGraphicsView*>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(w->preview()->currentPage(), 1);
        EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->minimum());
        const bool many = w->preview()->pageCount() > 1;
        EXPECT_EQ(many, c.rows > 1);
        auto bt = [w](const char* n) { return w->findChild<QToolButton*>(QLatin1String(n)); };
        EXPECT_FALSE(bt("btFirst")->isEnabled());
        EXPECT_FALSE(bt("btPrior")->isEnabled());
        EXPECT_EQ(bt("btNext")->isEnabled(), many);
        EXPECT_EQ(bt("btLast")->isEnabled(), many);
        if (many) {
            bt("btLast")->click();
            EXPECT_EQ(w->preview()->currentPage(), w->preview()->pageCount());
            EXPECT_TRUE(bt("btFirst")->isEnabled());
            EXPECT_FALSE(bt("btNext")->isEnabled());
        }
        // The wheel past the end moves nothing around the preview.
        Tframe0* frame = window->frameAt(window->currentFrameIndex());
        const QPoint titleAt = frame->titleBar()->mapTo(window.get(), QPoint(0, 0));
        const QPoint barAt = bt("btFirst")->mapTo(window.get(), QPoint(0, 0));
        for (int i = 0; i < 40; ++i) {
            QWheelEvent wheel(QPointF(10, 10), view->viewport()->mapToGlobal(QPointF(10, 10)),
                              QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &wheel);
        }
        EXPECT_EQ(frame->titleBar()->mapTo(window.get(), QPoint(0, 0)), titleAt);
        EXPECT_EQ(bt("btFirst")->mapTo(window.get(), QPoint(0, 0)), barAt);
    }
}

} // namespace

namespace {

// An area joins the window by its descriptor alone: its button, label, task item and
// "Операции" menu appear, and its button opens it under the right it names.
TEST_F(Navigation, ARegisteredAreaBringsItsButtonTaskAndMenu)
{
    AreaDescriptor d;
    d.tag = 10;
    d.right = 4;
    d.className = QStringLiteral("TestFrame");
    d.frameName = QStringLiteral("frTen");
    d.buttonName = QStringLiteral("sbTen");
    d.buttonLabel = QStringLiteral("Десятый");
    d.sideOrder = 65; // between "Работа с БД" and "Шаблоны пропусков."
    d.taskText = QStringLiteral("Десятая задача");
    d.operations = {QStringLiteral("mnTen"),
                    QStringLiteral("&Десятый"),
                    {{QStringLiteral("miTenOne"), QStringLiteral("Первое"), MenuItemRule::Driver}}};
    d.create = [](QWidget* p, AppContext&) -> Tframe0* {
        return new TestFrame(p, 10, QStringLiteral("T"));
    };
    AreaRegistry::add(d);
    const auto unregister = qScopeGuard([] { AreaRegistry::remove(QStringLiteral("frTen")); });
    window = std::make_unique<TfrmMain>(*context);

    QStringList order;
    for (QToolButton* b : window->findChild<QWidget*>("pnlLeft")->findChildren<QToolButton*>())
        order << b->objectName();
    EXPECT_EQ(order.join(','), "sbStaff,sbGroup,sbJornal,sbConfig,sbMonitor,sbAdmin,sbTen,"
                               "sbPropusk,sbTimesheet");
    EXPECT_EQ(window->findChild<QLabel*>("lbTen")->text(), "Десятый");
    QStringList tasks;
    for (QAction* a : window->findChild<QMenu*>("mnTasks")->actions())
        tasks << a->objectName();
    EXPECT_EQ(tasks.last(), "miTask10");
    EXPECT_EQ(window->findChild<QAction*>("miTask10")->text(), "Десятая задача");

    button("sbTen")->click();
    EXPECT_EQ(current(), "T");
    EXPECT_TRUE(button("sbTen")->isChecked());
    ASSERT_NE(button("tbOperations")->menu(), nullptr);
    EXPECT_EQ(button("tbOperations")->menu()->objectName(), "mnTen");
    window->ConnectOrNot(false);
    EXPECT_FALSE(window->findChild<QAction*>("miTenOne")->isEnabled());

    state.SubsystemRights[4] = false;
    window->goToFrame(0);
    messages.clear();
    window->findChild<QAction*>("miTask10")->trigger();
    EXPECT_EQ(messages.texts(), QStringList{"У Вас НЕТ ДОСТУПА к данной подсистеме"});
}

// A request to open the register on a staff member is answered by the register's own hook on
// the main window: refused without the right, else the area comes in front and is positioned.
TEST_F(Navigation, OpenStaffRequestIsAnsweredUnderTheRight)
{
    QList<int> positioned;
    QObject::connect(context.get(), &AppContext::positionOnStaff,
                     [&positioned](int id) { positioned << id; });
    state.SubsystemRights[4] = false;
    Q_EMIT context->openStaffAt(7);
    EXPECT_EQ(messages.texts(), QStringList{"Доступ закрыт"});
    EXPECT_EQ(window->frameCount(), 0);
    EXPECT_TRUE(positioned.isEmpty());

    state.SubsystemRights[4] = true;
    messages.clear();
    Q_EMIT context->openStaffAt(7);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(current(), "A");
    EXPECT_EQ(positioned, QList<int>{7});
}

// A declared item stands for its frame's button: enabled as the button is and as its rule
// allows while the area is in front, running the button once per trigger; behind another area
// it is disabled and runs nothing. A toggle button stands for two items by its property.
TEST_F(Navigation, DeclaredMenuItemsFollowTheirButtons)
{
    AreaDescriptor d;
    d.tag = 11;
    d.right = 4;
    d.className = QStringLiteral("TestFrame");
    d.frameName = QStringLiteral("frEleven");
    d.buttonName = QStringLiteral("sbEleven");
    d.buttonLabel = QStringLiteral("Одиннадцатый");
    d.sideOrder = 66;
    AreaMenuItem go{QStringLiteral("miGo"), QStringLiteral("Пуск"), MenuItemRule::Driver};
    go.follows = QStringLiteral("btGo");
    AreaMenuItem on{QStringLiteral("miOn"), QStringLiteral("Включить")};
    on.follows = QStringLiteral("btSwitch");
    on.whenProperty = "tag";
    on.whenValue = 11;
    AreaMenuItem off{QStringLiteral("miOff"), QStringLiteral("Отключить")};
    off.follows = QStringLiteral("btSwitch");
    off.whenProperty = "tag";
    off.whenValue = 12;
    d.operations = {QStringLiteral("mnEleven"), QStringLiteral("&Одиннадцатый"), {go, on, off}};
    d.create = [](QWidget* p, AppContext&) -> Tframe0* {
        auto* f = new TestFrame(p, 11, QStringLiteral("E"));
        auto* bt = new QPushButton(QStringLiteral("Пуск"), f->body());
        bt->setObjectName(QStringLiteral("btGo"));
        auto* sw = new QPushButton(QStringLiteral("Включить"), f->body());
        sw->setObjectName(QStringLiteral("btSwitch"));
        sw->setProperty("tag", 11);
        return f;
    };
    AreaRegistry::add(d);
    const auto unregister = qScopeGuard([] { AreaRegistry::remove(QStringLiteral("frEleven")); });
    window = std::make_unique<TfrmMain>(*context);
    auto item = [this](const char* name) {
        return window->findChild<QAction*>(QLatin1String(name));
    };
    window->ConnectOrNot(true);
    for (const char* name : {"miGo", "miOn", "miOff"})
        EXPECT_FALSE(item(name)->isEnabled()) << name; // the area is not open

    button("sbEleven")->click();
    Tframe0* f = window->frameAt(window->currentFrameIndex());
    ASSERT_EQ(f->title(), "E");
    auto* bt = f->findChild<QPushButton*>("btGo");
    auto* sw = f->findChild<QPushButton*>("btSwitch");
    int clicks = 0, switches = 0;
    QObject::connect(bt, &QPushButton::clicked, [&] { ++clicks; });
    QObject::connect(sw, &QPushButton::clicked, [&] {
        ++switches;
        sw->setProperty("tag", sw->property("tag").toInt() == 11 ? 12 : 11);
    });
    EXPECT_TRUE(item("miGo")->isEnabled());
    bt->setEnabled(false);
    EXPECT_FALSE(item("miGo")->isEnabled());
    bt->setEnabled(true);
    EXPECT_TRUE(item("miGo")->isEnabled());
    item("miGo")->trigger();
    EXPECT_EQ(clicks, 1);
    window->ConnectOrNot(false); // the item's rule
    EXPECT_FALSE(item("miGo")->isEnabled());
    window->ConnectOrNot(true);
    EXPECT_TRUE(item("miGo")->isEnabled());

    EXPECT_TRUE(item("miOn")->isEnabled());
    EXPECT_FALSE(item("miOff")->isEnabled());
    item("miOn")->trigger();
    EXPECT_EQ(switches, 1);
    EXPECT_FALSE(item("miOn")->isEnabled());
    EXPECT_TRUE(item("miOff")->isEnabled());

    open("A");
    for (const char* name : {"miGo", "miOn", "miOff"})
        EXPECT_FALSE(item(name)->isEnabled()) << name;
    bt->setEnabled(false);
    bt->setEnabled(true); // the button's state no longer reaches the item
    EXPECT_FALSE(item("miGo")->isEnabled());

    button("sbEleven")->click();
    EXPECT_TRUE(item("miGo")->isEnabled());
    EXPECT_TRUE(item("miOff")->isEnabled());
    item("miGo")->trigger();
    EXPECT_EQ(clicks, 2); // once per trigger, however often the area came in front
}

// A frame that names itself while it is built keeps that title; one that does not says so.
TEST(FrameTitle, OwnTitleSurvivesInitialisation)
{
    QWidget parent;
    Tframe0 named(&parent);
    named.setTitle(QStringLiteral(" Управление"));
    named.FrameInit();
    EXPECT_EQ(named.title(), " Управление");
    Tframe0 unnamed(&parent);
    unnamed.FrameInit();
    EXPECT_EQ(unnamed.title(), "main INIT");
}

// Entries looked up once stay valid however many areas register after them.
TEST(AreaRegistry, LookedUpEntriesOutliveLaterRegistrations)
{
    const AreaDescriptor* admin = AreaRegistry::byFrameName(QStringLiteral("frAdminMain"));
    const AreaDescriptor* staff = AreaRegistry::byTag(4);
    ASSERT_NE(admin, nullptr);
    ASSERT_NE(staff, nullptr);
    const QString staffButton = staff->buttonName;
    for (int i = 0; i < 500; ++i) {
        AreaDescriptor d;
        d.frameName = QStringLiteral("frMany%1").arg(i);
        d.buttonLabel = QString(200, QLatin1Char('x'));
        AreaRegistry::add(std::move(d));
    }
    // Replacing and withdrawing do not free what was handed out either.
    AreaDescriptor again = *AreaRegistry::byFrameName(QStringLiteral("frMany7"));
    const AreaDescriptor* first = AreaRegistry::byFrameName(QStringLiteral("frMany7"));
    AreaRegistry::add(again);
    for (int i = 0; i < 500; ++i)
        AreaRegistry::remove(QStringLiteral("frMany%1").arg(i));
    EXPECT_EQ(first->frameName, "frMany7");
    EXPECT_EQ(admin->className, "TfrAdminMain");
    EXPECT_EQ(admin->operations.objectName, "mnAdmin");
    EXPECT_EQ(staff->buttonName, staffButton);
    EXPECT_EQ(AreaRegistry::byFrameName(QStringLiteral("frMany7")), nullptr);
    EXPECT_EQ(AreaRegistry::byFrameName(QStringLiteral("FRADMINMAIN")), admin);
}

} // namespace

namespace {

// The maker's addresses are not set by default: their help items are disabled.
TEST_F(Navigation, MakerItemsNeedTheirAddresses)
{
    EXPECT_FALSE(window->menuAction(QStringLiteral("miHomePage"))->isEnabled());
    EXPECT_FALSE(window->menuAction(QStringLiteral("miMail"))->isEnabled());
    settings.ini().writeString(QStringLiteral("HELP"), QStringLiteral("HomePage"),
                               QStringLiteral("https://acs.example.org/"));
    emit window->findChild<QMenu*>(QStringLiteral("mnHelp"))->aboutToShow();
    EXPECT_TRUE(window->menuAction(QStringLiteral("miHomePage"))->isEnabled());
    EXPECT_FALSE(window->menuAction(QStringLiteral("miMail"))->isEnabled());
}

// After a large size the window shrinks again freely: the tool bars follow the top bar by
// layout, they never fix their own width.
TEST_F(Navigation, WindowShrinksAsFreelyAsItGrows)
{
    window->show();
    window->resize(1280, 800);
    QApplication::processEvents();
    open("A");
    window->resize(1600, 900);
    QApplication::processEvents();
    window->resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(window->width(), 700);
    EXPECT_LT(window->minimumSizeHint().width(), 700);
    auto* nav = window->findChild<QToolBar*>(QStringLiteral("Навигация"));
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->maximumWidth(), QWIDGETSIZE_MAX);
    EXPECT_LE(nav->width(), 700 - 27);
}

} // namespace

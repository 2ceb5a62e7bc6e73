#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QMenu>
#include <QStandardItemModel>
#include <QToolButton>
#include <gtest/gtest.h>

#include "common/ui/frame0.h"
#include "common/ui/frameregistry.h"
#include "common/ui/reportengine.h"
#include "controllers/engine.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/startupstate.h"
#include "shell/ui/frmmain.h"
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
    void FrameDone() override { ++done; }
    bool refuse = false;
    int done = 0;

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
        for (auto [tag, name] : {std::pair{4, "A"}, {5, "B"}, {6, "C"}, {1, "D"}}) {
            const QString frameName = QStringLiteral("fr") + QLatin1String(name);
            FrameRegistry::add(
                {tag, QStringLiteral("TestFrame"), frameName, [tag, name](QWidget* p) {
                     return new TestFrame(p, tag, QString::fromLatin1(name));
                 }});
        }
        state.SubsystemRights.fill(true);
        state.DbAvailable = false; // nothing to store at exit
        dm = std::make_unique<TdmSCD77>(settings, state);
        window = std::make_unique<TfrmMain>(settings, state, *dm);
    }
    void TearDown() override
    {
        window.reset();
        for (const char* n : {"frA", "frB", "frC", "frD"})
            FrameRegistry::remove(QString::fromLatin1(n));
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
    open("A");
    open("B");
    window->goToFrame(0);
    window->show();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(state.CurrentSubsystem, 4);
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
    const Case cases[] = {
        {[&] { window->openDirectoryList(0); }, 0, lists},
        {[&] { window->openDirectoryList(1); }, 5, lists},
        {[&] { window->editSchedules(); }, 0, lists},
        {[&] { window->editAdditionalFields(); }, 4, "У Вас Недостаточно ПРАВ для работы!"},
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

TEST_F(Navigation, RecordCountNamesWhatIsCounted)
{
    QStandardItemModel model(7, 1);
    for (auto [name, text] : {std::pair{"qEVENTS", "7:Событий"},
                              {"qDEV_Card1", "7:Сотрудников имеющих доступ"},
                              {"qStaff", "7:Сотрудников"}}) {
        model.setObjectName(QLatin1String(name));
        window->ShowRecordCount(&model);
        EXPECT_EQ(window->statusText(4), QString::fromUtf8(text));
    }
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
    // The build has no time-sheet library beside the program.
    open("B");
    try {
        button("sbTimesheet")->click();
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "У вас не установлен модуль табельного учета");
    }
    EXPECT_FALSE(button("sbTimesheet")->isChecked());
    EXPECT_TRUE(button("sbJornal")->isChecked());
    EXPECT_EQ(window->statusText(3), ""); // not left busy
}

TEST_F(Navigation, ReportPreviewWithoutAPrinterSaysSoAndLeavesNoEmptyPreview)
{
    if (!QPrinterInfo::defaultPrinter().isNull() || !QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "a printer is installed here";
    open("A");
    ReportEngine report;
    report.title = QStringLiteral("Проба");
    window->ShowReportPreview(&report);
    EXPECT_EQ(messages.texts(), QStringList{"Не удалось найти принтер"});
    EXPECT_EQ(history(), "A");
    EXPECT_EQ(current(), "A");
}

} // namespace

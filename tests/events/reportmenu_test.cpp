/*
 * Tests that the journal, controller and staff print commands offer the right report choices and
 * hand the chosen report, with the journal's period and filter or the register's selection and
 * order, to the host's preview. The fixture opens the main connection, builds settings, data
 * module and context over it, routes messages to a stub, and seeds two persons with one event
 * each. Each test queues a `preview` action on a ModalDriver and only then fires a print command.
 * That action answers the modal report choice, and PreviewHost keeps and prepares the report so
 * its title, rows and pages can be checked.
 */
#include <QAction>
#include <QScopeGuard>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <algorithm>
#include <gtest/gtest.h>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/startupstate.h"
#include "app/ui/arearegistry.h"
#include "common/reportengine.h"
#include "common/ui/framehost.h"
#include "database/dbengine.h"
#include "database/sqlexec.h"
#include "events/eventsfixture.h"
#include "events/journaldataset.h"
#include "events/journalperiod.h"
#include "events/ui/eventreports.h"
#include "events/ui/frmjornal.h"
#include "staff/ui/frmstaff.h"
#include "support/modaldriver.h"

namespace {

// The main window as far as the report menus use it: it keeps the report sent to the preview.
class PreviewHost : public IFrameHost
{
public:
    // Last report sent to the preview; not owned, and left in place between prints unless a test
    // clears it.
    ReportEngine* shown = nullptr;
    void ShowReportPreview(ReportEngine* report) override
    {
        shown = report;
        // Prepared here, as a preview would, before the tests read its rows and pages.
        if (report)
            report->prepare();
    }
    // The rest of the host is inert: no frame is opened, and counts and indexes report an empty
    // shell.
    Tframe0* ShowFrame(const QString&) override { return nullptr; }
    void openSubsystem(int) override {}
    void BusyOn() override {}
    void BusyOff() override {}
    void setShellEnabled(bool) override {}
    void setStatusText(int, const QString&) override {}
    void ShowRecordCount(const QString&, const QString&,
                         const QList<QPair<QString, QVariant>>&) override
    {
    }
    QAction* menuAction(const QString&) const override { return nullptr; }
    void ConnectOrNot(bool) override {}
    void BeOrNotBD(bool) override {}
    int frameCount() const override { return 0; }
    Tframe0* frameAt(int) const override { return nullptr; }
    int currentFrameIndex() const override { return -1; }
    void activateFrameAt(int) override {}
    void destroyFrame(Tframe0*) override {}
    void UpdateNavigation() override {}
    Tframe0* closeFrames(const std::function<FrameWalk(Tframe0*)>&,
                         const std::function<bool(Tframe0*)>&) override
    {
        return nullptr;
    }
};

// A fixed Monday, 2 December 2024, pins the journal's default week to 02.12 through 08.12.
const QDate Monday(2024, 12, 2);

class ReportMenu : public EventsTest
{
protected:
    void SetUp() override
    {
        EventsTest::SetUp();
        // The test database is registered under the data module's main connection name before the
        // data module and context are built over it.
        DbEngine::openAlias(QString::fromLatin1(TdmSCD77::MainConnection), QStringLiteral("SCD77"));
        m_settings = std::make_unique<AppSettings>();
        m_dm = std::make_unique<TdmSCD77>(*m_settings, m_state);
        m_ctx = std::make_unique<AppContext>(*m_settings, m_state, *m_dm);
        // Message boxes go to m_msg until TearDown uninstalls it.
        Msg::install(&m_msg);
        const int dep = depart(QStringLiteral("Охрана"));
        const int dev = device(QStringLiteral("Проходная"));
        int c1 = 0, c2 = 0;
        // The apostrophe in the surname exercises quoting; filter texts must double it, as in
        // 'О''Брайен Пат'.
        const int obrien = person(QStringLiteral("О'Брайен"), QStringLiteral("Пат"), dep, 9, &c1);
        const int ivanov = person(QStringLiteral("Иванов"), QStringLiteral("Иван"), dep, 10, &c2);
        // One event for each person: O'Brien's on Monday and Ivanov's on Tuesday, both inside the
        // default week.
        event(Monday, QTime(9, 15), dev, c1, obrien, 102, 9);
        event(Monday.addDays(1), QTime(8, 0), dev, c2, ivanov, 102, 10);
    }
    void TearDown() override
    {
        // Teardown runs in reverse order of building: the frame first, then the message stub, then
        // the context before the data module it was given by reference.
        delete m_frame;
        Msg::install(nullptr);
        m_ctx.reset();
        m_dm.reset();
        EventsTest::TearDown();
    }

    StartupState m_state;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<TdmSCD77> m_dm;
    std::unique_ptr<AppContext> m_ctx;
    TfrmJornal* m_frame = nullptr;
    PreviewHost m_host;
};

// Picks report `index` in the report choice and asks for the preview.
ModalDriver::Action preview(int index, QStringList* offered)
{
    // Captures `offered` by pointer, so the list must outlive the dialog. It records every report
    // caption offered, checks that the first report is preselected, then picks report `index` and
    // asks for the preview.
    return [=](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Управление отчетами"));
        offered->clear();
        for (QRadioButton* rb : dialog->findChildren<QRadioButton*>())
            *offered << rb->text();
        EXPECT_TRUE(dialog->findChild<QRadioButton*>(QStringLiteral("rbReport0"))->isChecked());
        dialog->findChild<QRadioButton*>(QStringLiteral("rbReport%1").arg(index))->setChecked(true);
        dialog->findChild<QPushButton*>(QStringLiteral("btPreview"))->click();
    };
}

} // namespace

TEST_F(ReportMenu, JournalPrintTakesOverThePeriodAndTheFilter)
{
    m_frame = new TfrmJornal(*m_ctx);
    m_frame->setHost(&m_host);
    // Today is pinned to Monday, so the period taken over is Monday to Monday + 6, as checked
    // below.
    m_frame->setToday([] { return Monday; });
    m_frame->FrameInit();
    m_frame->show();
    m_frame->FrameActivate();
    // Only O'Brien's Monday event passes this filter.
    m_frame->dataSet().setFilter(QStringLiteral("(STAFF_NAME='О''Брайен Пат')"), true);

    ModalDriver driver;
    QStringList offered;
    // The action must be queued before the click, because the report choice is modal and the click
    // returns only after it is answered.
    driver.then(preview(1, &offered));
    m_frame->findChild<QPushButton*>(QStringLiteral("btPrint"))->click();
    EXPECT_EQ(driver.handled(), 1);
    EXPECT_EQ(offered, QStringList({"Отчет по помещениям", "Отчет по дате"}));
    ASSERT_NE(m_host.shown, nullptr);
    EXPECT_EQ(m_host.shown->title, (JournalPeriod{Monday, Monday.addDays(6)}.reportTitle()));
    EXPECT_TRUE(m_host.shown->title.startsWith(QStringLiteral("Журнал событий за период  с 02 ")));
    // One row: the filter leaves only O'Brien's event.
    ASSERT_EQ(m_host.shown->rowCount(), 1);
    QStringList texts;
    for (int p = 0; p < m_host.shown->pages().size(); ++p)
        texts << m_host.shown->pageTexts(p);
    EXPECT_TRUE(texts.contains("О'Брайен Пат"));
    EXPECT_FALSE(texts.contains("Иванов Иван"));
    EXPECT_TRUE(texts.contains("Без имени"));

    // Off, the filter no longer narrows the report.
    m_frame->dataSet().setFiltered(false);
    driver.then(preview(0, &offered));
    m_frame->findChild<QPushButton*>(QStringLiteral("btPrint"))->click();
    // With the filter off, both seeded events are in the week, so there are 2 rows.
    EXPECT_EQ(m_host.shown->rowCount(), 2);
}

TEST_F(ReportMenu, StatisticsReportsAndTheStaffMenuNames)
{
    ModalDriver driver;
    QStringList offered;
    driver.then(preview(1, &offered));
    // No parent widget is given; the controller id is looked up by the device's name, and the
    // period is the same week.
    EventReports::printController(nullptr, *m_ctx, &m_host,
                                  Sql::scalar(m_db,
                                              QStringLiteral("SELECT MIN(DEVICE_ID) FROM "
                                                             "DEVICES WHERE NAME = ?"),
                                              {QStringLiteral("Проходная")})
                                      .toInt(),
                                  Monday, Monday.addDays(6));
    // Index 1 picks "По типу события", whose report is grouped by event with this caption.
    EXPECT_EQ(offered, QStringList({"По дате", "По типу события"}));
    ASSERT_NE(m_host.shown, nullptr);
    // Both seeded events came through this device, so the report has 2 rows.
    EXPECT_EQ(m_host.shown->rowCount(), 2);
    EXPECT_EQ(m_host.shown->groups.value(0).caption, QStringLiteral("Событие: "));

    // The third staff report name depends on the count: with 3 persons it is plural and shows the
    // number, with 1 it is singular.
    EXPECT_EQ(EventReports::staffReportNames(3).value(2),
              QStringLiteral("Учетные карточки сотрудников  (выбрано - 3)"));
    EXPECT_EQ(EventReports::staffReportNames(1).value(2),
              QStringLiteral("Учетная карточка сотрудника"));
    // The staff areas' print commands lead here.
    EXPECT_NE(AreaRegistry::staffAction(ActionSlot::StaffPrint), nullptr);
    EXPECT_NE(AreaRegistry::controllerAction(ActionSlot::DevicePrint), nullptr);
}

TEST_F(ReportMenu, StaffRegisterPrintsTheCardsOfTheSelectedPersons)
{
    // A third person in another department gives the register 3 rows.
    person(QStringLiteral("Сидоров"), QStringLiteral("Петр"), depart(QStringLiteral("Склад")), 11,
           nullptr);
    auto* staff = new TfrmStaff(*m_ctx);
    staff->setHost(&m_host);
    staff->resize(1000, 600);
    staff->FrameInit();
    staff->show();
    staff->FrameActivate();
    auto* grid = staff->findChild<QTableView*>(QStringLiteral("dgStaff"));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->model()->rowCount(), 3);
    auto* print = staff->findChild<QAction*>(QStringLiteral("actPrint"));
    ASSERT_NE(print, nullptr);
    EXPECT_TRUE(print->isVisible());

    // All three rows are selected, so the card report below has one page per person, 3 in all.
    grid->selectionModel()->select(
        QItemSelection(grid->model()->index(0, 0), grid->model()->index(2, 0)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ModalDriver driver;
    QStringList offered;
    driver.then(preview(2, &offered));
    print->trigger();
    EXPECT_EQ(offered, EventReports::staffReportNames(3));
    ASSERT_NE(m_host.shown, nullptr);
    EXPECT_EQ(m_host.shown->pages().size(), 3);

    // The staff list follows the register's order.
    driver.then(preview(0, &offered));
    print->trigger();
    ASSERT_EQ(m_host.shown->rowCount(), 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(m_host.shown->rows()[r].value(1).toString(),
                  grid->model()->index(r, 1).data().toString());
    delete staff;
}

// "Печатать" takes the persons from what the register publishes: the staff list comes out in the
// grid's order after a sort, whatever the grid is called.
TEST_F(ReportMenu, StaffListPrintsTheRegistersOrderWhateverTheGridIsCalled)
{
    person(QStringLiteral("Сидоров"), QStringLiteral("Петр"), depart(QStringLiteral("Склад")), 11,
           nullptr);
    auto* staff = new TfrmStaff(*m_ctx);
    auto remove = qScopeGuard([staff] { delete staff; });
    staff->setHost(&m_host);
    staff->resize(1000, 600);
    staff->FrameInit();
    staff->show();
    staff->FrameActivate();
    auto* grid = staff->findChild<QTableView*>(QStringLiteral("dgStaff"));
    ASSERT_NE(grid, nullptr);
    // Renaming the grid shows that the print command does not find it by its object name.
    grid->setObjectName(QStringLiteral("someOtherName"));
    auto* print = staff->findChild<QAction*>(QStringLiteral("actPrint"));
    ASSERT_NE(print, nullptr);

    for (const bool descending : {true, false}) {
        SCOPED_TRACE(descending);
        // The current cell is put in column 1, the column whose texts are compared below.
        grid->setCurrentIndex(grid->model()->index(0, 1));
        staff->actSortExecute(descending);
        ModalDriver driver;
        QStringList offered;
        driver.then(preview(0, &offered));
        print->trigger();
        ASSERT_EQ(driver.handled(), 1);
        ASSERT_NE(m_host.shown, nullptr);
        ASSERT_EQ(m_host.shown->rowCount(), 3);
        QStringList printed, shown;
        for (int r = 0; r < 3; ++r) {
            printed << m_host.shown->rows()[r].value(1).toString();
            shown << grid->model()->index(r, 1).data().toString();
        }
        EXPECT_EQ(printed, shown);
        // The grid's order is checked against std::sort on the shown texts, reversed for the
        // descending pass, so the sort really changed the order being printed.
        QStringList sorted = shown;
        std::sort(sorted.begin(), sorted.end());
        if (descending)
            std::reverse(sorted.begin(), sorted.end());
        EXPECT_EQ(shown, sorted);
        // Cleared so the next pass's checks cannot pass on this pass's report.
        m_host.shown = nullptr;
    }
}

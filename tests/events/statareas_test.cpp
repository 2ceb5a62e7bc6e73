/*
 * Drives the controller and person statistics areas and the event journal through their widgets,
 * found by object name, over a fresh database with one department, two devices, three persons and
 * five events in the week that starts at Monday. Each test either builds one area alone with
 * standalone, which pins today to Monday and runs FrameInit before FrameActivate, or builds the
 * main window with window() and opens areas through it. TearDown closes whatever either of them
 * made. The helpers column and captions read a StatGrid in row order and in the header's visual
 * order, so the expectations compare what the operator sees.
 */
#include <QSplitter>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/startupstate.h"
#include "app/ui/arearegistry.h"
#include "common/xlsxreader.h"
#include "database/dbengine.h"
#include "database/sqlexec.h"
#include "events/eventjournal.h"
#include "events/journaldataset.h"
#include "events/statfixture.h"
#include "events/ui/frmjornal.h"
#include "events/ui/frmstat1.h"
#include "events/ui/frmstat2.h"
#include "events/ui/statgrid.h"
#include "shell/ui/frmmain.h"
#include "support/modaldriver.h"

// The statistics areas and how the journal opens them, driven by their widgets' names.
namespace {

// Every fixture event and period is placed relative to this day, and standalone makes it the
// areas' today, so the defaults that depend on today stay fixed.
const QDate Monday(2024, 12, 2);

// Adds the persons, devices and events to ConsoleEventsTest's context, plus helpers that own the
// one area or main window a test makes.
class StatAreas : public ConsoleEventsTest
{
protected:
    void SetUp() override
    {
        // The base must run first, because it provides the database and context that depart,
        // device, person and event write into.
        ConsoleEventsTest::SetUp();
        m_dep = depart(QStringLiteral("Охрана"));
        m_gate = device(QStringLiteral("Проходная"));
        m_store = device(QStringLiteral("Архив"));
        // Each person gets a pass whose id is returned through the last argument; the number
        // passed before it is the pass number that this person's events repeat as their last
        // value.
        m_ivanov = person(QStringLiteral("Иванов"), QStringLiteral("Иван"), m_dep, 10, &m_card1);
        m_petrov = person(QStringLiteral("Петров"), QStringLiteral("Пётр"), m_dep, 11, &m_card2);
        m_sidorov = person(QStringLiteral("Сидоров"), QStringLiteral("Сидор"), m_dep, 12, &m_card3);
        // Over the week the gate has three passages with a pass (Monday twice, Tuesday once) and
        // one on Wednesday without card or person, and the archive has one on Tuesday; the counts
        // 3, 1, 4 and 1, 0, 1 checked below come from these five rows.
        event(Monday, QTime(8, 0), m_gate, m_card1, m_ivanov, 102, 10);
        event(Monday, QTime(8, 30), m_gate, m_card2, m_petrov, 102, 11);
        event(Monday.addDays(1), QTime(9, 0), m_gate, m_card3, m_sidorov, 102, 12);
        event(Monday.addDays(1), QTime(18, 0), m_store, m_card1, m_ivanov, 103, 10);
        // Card 0 and person 0 make this the only event without a pass or holder; its last value 77
        // is what the NCARD column shows.
        event(Monday.addDays(2), QTime(10, 0), m_gate, 0, 0, 104, 77);
    }
    void TearDown() override
    {
        // Frames opened in the main window are closed before the window is destroyed; m_window is
        // null when the test never called window().
        if (m_window)
            m_window->closeAllFrames();
        m_window.reset();
        // m_frame is only set by standalone, and deleting null does nothing, so a test that
        // deletes the area itself must reset m_frame to null.
        delete m_frame;
        ConsoleEventsTest::TearDown();
    }
    template <class F> F* standalone(const QDate& today = Monday)
    {
        // m_frame keeps the area until TearDown deletes it; a second call overwrites m_frame
        // without deleting the first area.
        auto* f = new F(*m_ctx);
        m_frame = f;
        // today is captured by value, so the area's clock stays fixed after this call returns.
        f->setToday([today] { return today; });
        f->resize(1000, 700);
        f->show();
        // FrameInit runs before FrameActivate; tests call FrameDeactivate and FrameActivate again
        // themselves to move the area out of front and back.
        f->FrameInit();
        f->FrameActivate();
        return f;
    }
    TfrmMain& window()
    {
        // Rights are granted before the window exists, so whatever it reads from m_state finds
        // them all set.
        m_state.SubsystemRights.fill(true);
        m_window = std::make_unique<TfrmMain>(*m_ctx);
        m_window->resize(1200, 800);
        m_window->show();
        return *m_window;
    }
    template <class T> T* w(const char* name, QObject* in = nullptr)
    {
        // Looks the widget up under the given object or, when none is given, under the standalone
        // area; a miss records a failure naming the widget and returns null.
        T* widget = (in ? in : m_frame)->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    StatGrid* grid(const char* name, QObject* in = nullptr) { return w<StatGrid>(name, in); }
    // Returns the text of one named field for each row from top to bottom, as the grid formats it;
    // for example, BY_CARD gives 1 and 3 for the archive and gate rows.
    QStringList column(StatGrid* g, const char* field)
    {
        QStringList out;
        for (int r = 0; r < g->rows(); ++r)
            out << g->text(r, QString::fromLatin1(field));
        return out;
    }
    QStringList captions(StatGrid* g)
    {
        QStringList out;
        QHeaderView* h = g->horizontalHeader();
        // Walks the visual positions and maps each one to its logical section, so captions come in
        // the order shown and hidden columns drop out.
        for (int v = 0; v < h->count(); ++v)
            if (!h->isSectionHidden(h->logicalIndex(v)))
                out << g->model()->headerData(h->logicalIndex(v), Qt::Horizontal).toString();
        return out;
    }
    // Stores the saved period under PARAM; it has to be written before the area is built or opened
    // for the tests below to see it.
    void setPeriodSettings(const QString& d1, const QString& d2)
    {
        m_settings->ini().writeString(QStringLiteral("PARAM"), QStringLiteral("DATE1"), d1);
        m_settings->ini().writeString(QStringLiteral("PARAM"), QStringLiteral("DATE2"), d2);
    }

    // Made only by window().
    std::unique_ptr<TfrmMain> m_window;
    // Set only by standalone and deleted in TearDown.
    QWidget* m_frame = nullptr;
    int m_dep = 0, m_gate = 0, m_store = 0;
    int m_ivanov = 0, m_petrov = 0, m_sidorov = 0, m_card1 = 0, m_card2 = 0, m_card3 = 0;
};

TEST_F(StatAreas, ControllerStatisticsFromTheSettingsPeriod)
{
    // The whole month covers the fixture week, so every fixture event is counted.
    setPeriodSettings(QStringLiteral("01.12.2024"), QStringLiteral("31.12.2024"));
    auto* f = standalone<TfrmStat1>();
    EXPECT_EQ(f->title(), QStringLiteral("Статистика по устройствам"));
    EXPECT_EQ(f->from(), QDate(2024, 12, 1));
    EXPECT_TRUE(w<QLabel>("lbPeriod")->text().startsWith(QStringLiteral("за период с 01 ")));
    StatGrid* devices = grid("dgDevices");
    EXPECT_EQ(captions(devices),
              (QStringList{"Помещение", "По пропуску", "Без пропуска", "Всего"}));
    // Rows are sorted by name, so Архив comes before Проходная; the gate's 3 passages by card plus
    // 1 without give a TOTAL of 4.
    EXPECT_EQ(column(devices, "D_NAME"), (QStringList{"Архив", "Проходная"}));
    EXPECT_EQ(column(devices, "BY_CARD"), (QStringList{"1", "3"}));
    EXPECT_EQ(column(devices, "NO_CARD"), (QStringList{"0", "1"}));
    EXPECT_EQ(column(devices, "TOTAL"), (QStringList{"1", "4"}));

    f->ShowDevice(m_gate);
    EXPECT_EQ(f->currentDevice(), m_gate);
    StatGrid* days = grid("dgDays");
    EXPECT_EQ(captions(days), (QStringList{"Дата", "Количество"}));
    // The gate's days come newest first: Wednesday, Tuesday, Monday.
    EXPECT_EQ(column(days, "EV_DATE"), (QStringList{"04.12.2024", "03.12.2024", "02.12.2024"}));
    StatGrid* dayEvents = grid("dgDayEvents");
    EXPECT_EQ(captions(dayEvents),
              (QStringList{"Время", "Событие", "Пропуск №", "Семейство", "Сотрудник"}));
    // The day grid starts on its first row, the newest day, whose only event is the passless one
    // with number 77.
    EXPECT_EQ(column(dayEvents, "NCARD"), (QStringList{"77"}));
    // Row 2 is Monday, which holds the morning passages of Ivanov and Petrov in time order.
    days->setCurrentIndex(days->model()->index(2, 0));
    EXPECT_EQ(column(dayEvents, "STAFF_NAME"), (QStringList{"Иванов Иван", "Петров Пётр"}));
    EXPECT_EQ(column(dayEvents, "EV_TIME"), (QStringList{"08:00:00", "08:30:00"}));

    StatGrid* kinds = grid("dgKinds");
    EXPECT_EQ(captions(kinds), (QStringList{"Событие", "Количество"}));
    // select makes the row with this NAME current, and the three gate passages of that kind then
    // fill dgKindEvents.
    ASSERT_TRUE(kinds->select(QStringLiteral("NAME"), QStringLiteral("Вход по пропуску")));
    StatGrid* kindEvents = grid("dgKindEvents");
    EXPECT_EQ(captions(kindEvents),
              (QStringList{"Дата", "Время", "Серия", "Пропуска №", "Сотрудник"}));
    EXPECT_EQ(kindEvents->rows(), 3);

    // A title click sorts, a second one reverses.
    Q_EMIT dayEvents->horizontalHeader()->sectionClicked(
        dayEvents->horizontalHeader()->logicalIndex(4));
    // The rows were already ascending by name, so the first click leaves the order as it was; only
    // the second click shows that the sort took effect.
    EXPECT_EQ(column(dayEvents, "STAFF_NAME"), (QStringList{"Иванов Иван", "Петров Пётр"}));
    Q_EMIT dayEvents->horizontalHeader()->sectionClicked(
        dayEvents->horizontalHeader()->logicalIndex(4));
    EXPECT_EQ(column(dayEvents, "STAFF_NAME"), (QStringList{"Петров Пётр", "Иванов Иван"}));

    // "Экспорт" of the context menu writes the grid's rows.
    const QString file = m_home.file(QStringLiteral("stat.xlsx"));
    // The scripted message service answers the save dialog with this path.
    m_msg.answerPath(file);
    // miExport is looked up under dgDays, the grid whose menu is used, so the sheet holds the
    // three days.
    w<QAction>("miExport", days)->trigger();
    XlsxReader reader;
    ASSERT_TRUE(reader.read(file)) << reader.error().toStdString();
    EXPECT_EQ(reader.sheets().first().name, QStringLiteral("Статистика"));
    int rows = 0;
    for (const XlsxReader::Cell& c : reader.sheets().first().cells)
        rows = qMax(rows, c.row);
    EXPECT_EQ(rows, 3); // the titles and three days

    // "Печать" offers the controller's reports; cancelled, nothing is printed.
    ModalDriver driver;
    QStringList offered;
    // The driver runs this when the report dialog opens modally: it lists the radio choices and
    // cancels, so the click returns.
    driver.then([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Управление отчетами"));
        for (QRadioButton* rb : dialog->findChildren<QRadioButton*>())
            offered << rb->text();
        dialog->findChild<QPushButton*>(QStringLiteral("btCancel"))->click();
    });
    ASSERT_TRUE(w<QPushButton>("btPrint")->isEnabled());
    w<QPushButton>("btPrint")->click();
    // Exactly one modal dialog was met, so the cancel path ran once.
    EXPECT_EQ(driver.handled(), 1);
    EXPECT_EQ(offered, (QStringList{"По дате", "По типу события"}));
}

// Every grid of the controller statistics shows its texts whole, the tab not shown first too,
// and the event names of a longer day than the first one shown.
TEST_F(StatAreas, GridsShowTheirTextsWhole)
{
    // Tuesday now has a longer text than Wednesday, the day dgDayEvents opens on, so fitting only
    // the first day shown would fail here.
    event(Monday.addDays(1), QTime(9, 0), m_gate, 0, 0, 118, 0); // a long event name
    setPeriodSettings(QStringLiteral("01.12.2024"), QStringLiteral("31.12.2024"));
    auto* f = standalone<TfrmStat1>();
    f->ShowDevice(m_gate);
    // A column passes when its width exceeds the pixel width of every cell text in it, measured
    // with the grid's own font; hidden columns are skipped.
    auto whole = [&](StatGrid* g) {
        QHeaderView* h = g->horizontalHeader();
        const QFontMetrics metrics(g->font());
        for (int c = 0; c < h->count(); ++c) {
            if (h->isSectionHidden(c))
                continue;
            for (int r = 0; r < g->rows(); ++r) {
                const QString text = g->model()->index(r, c).data().toString();
                EXPECT_GT(h->sectionSize(c), metrics.horizontalAdvance(text))
                    << g->objectName().toStdString() << ": " << text.toStdString();
            }
        }
    };
    // The events get the room the operator gives them by the splitter: they fit it again.
    f->resize(1200, 700);
    // The events side is widened by hand, and the grid must refit its columns to the new room.
    w<QSplitter>("tsByDate")->setSizes({250, 950});
    // Lets the resize and the splitter layout settle before any widths are measured.
    QCoreApplication::processEvents();
    StatGrid* days = grid("dgDays");
    // Each day is made current in turn, so every day's event list is refitted and checked.
    for (int r = 0; r < days->rows(); ++r) {
        days->setCurrentIndex(days->model()->index(r, 0));
        whole(grid("dgDayEvents"));
    }
    // Shows tab 1, the tab hidden at first, before all four other grids are checked.
    w<QTabWidget>("pcStat")->setCurrentIndex(1);
    QCoreApplication::processEvents();
    for (const char* name : {"dgDevices", "dgDays", "dgKinds", "dgKindEvents"})
        whole(grid(name));
}

TEST_F(StatAreas, NewEventsAreCountedWhenTheAreaIsInFront)
{
    setPeriodSettings(QStringLiteral("01.12.2024"), QStringLiteral("31.12.2024"));
    auto* f = standalone<TfrmStat1>();
    // Thursday's archive event is stored after the area has counted, so the archive total stays 1
    // until the area refreshes.
    event(Monday.addDays(3), QTime(7, 0), m_store, 0, 0, 104, 5);
    // While the area is not in front, the stored signal leaves the counts alone.
    f->FrameDeactivate();
    Q_EMIT m_ctx->eventsStored();
    EXPECT_EQ(column(grid("dgDevices"), "TOTAL"), (QStringList{"1", "4"}));
    // Bringing the area back to front recounts: Архив goes from 1 to 2 and the gate stays at 4.
    f->FrameActivate();
    EXPECT_EQ(column(grid("dgDevices"), "TOTAL"), (QStringList{"2", "4"}));
}

TEST_F(StatAreas, UnreadableOrReversedSettingsPeriodFallsBack)
{
    struct Case
    {
        const char* date1;
        const char* date2;
    };
    // A reversed pair, a word in place of a date and a 32nd day each fall back to the thirty days
    // ending today.
    for (const Case& c : {Case{"10.12.2024", "01.12.2024"}, Case{"завтра", "01.12.2024"},
                          Case{"01.12.2024", "32.12.2024"}}) {
        SCOPED_TRACE(c.date1);
        setPeriodSettings(QString::fromUtf8(c.date1), QString::fromUtf8(c.date2));
        auto* f = standalone<TfrmStat1>(Monday);
        EXPECT_EQ(f->from(), Monday.addDays(-30));
        EXPECT_EQ(f->to(), Monday);
        // Each case builds its own area; deleting m_frame and setting it to null here keeps
        // TearDown from deleting the area a second time.
        delete m_frame;
        m_frame = nullptr;
    }
}

TEST_F(StatAreas, MalformedSizesFallBackAndAreKeptAsHeightAndWidth)
{
    // Neither part is a number, so the saved splitter sizes cannot be used and the default split
    // applies.
    m_settings->ini().writeString(QStringLiteral("FORMS"), QStringLiteral("STAT1"),
                                  QStringLiteral("много,мало"));
    auto* f = standalone<TfrmStat1>();
    const QList<int> sizes = w<QSplitter>("spStat")->sizes();
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_LT(sizes[0], sizes[1]); // the upper grid gets about a third
    // FrameDone writes the splitter back as two numbers: the first equals the upper pane's size
    // and the second must be positive.
    f->FrameDone();
    const QString kept =
        m_settings->ini().readString(QStringLiteral("FORMS"), QStringLiteral("STAT1"));
    const QStringList parts = kept.split(QLatin1Char(','));
    ASSERT_EQ(parts.size(), 2) << kept.toStdString();
    EXPECT_EQ(parts[0].toInt(), sizes[0]);
    EXPECT_GT(parts[1].toInt(), 0);
}

TEST_F(StatAreas, PersonStatisticsStepsThroughTheListAndStopsAtTheEnds)
{
    auto* f = standalone<TfrmStat2>();
    EXPECT_EQ(f->title(), QStringLiteral("Статистика по сотруднику"));
    // The period covers the whole fixture week, and Ivanov is the current person.
    f->SetPeriod(Monday, Monday.addDays(6));
    f->SetPersons({m_ivanov, m_petrov, m_sidorov}, m_ivanov);
    EXPECT_TRUE(w<QLabel>("lbPeriod")->text().startsWith(QStringLiteral("За период с 02 ")));
    EXPECT_EQ(w<QLabel>("lblStaff")->text(), QStringLiteral("Иванов Иван (Охрана)"));
    // Ivanov passed on Monday and Tuesday, shown newest first; Tuesday's only event is at the
    // archive, so dgDayEvents lists Архив.
    EXPECT_EQ(column(grid("dgDays"), "EV_DATE"), (QStringList{"03.12.2024", "02.12.2024"}));
    EXPECT_EQ(column(grid("dgDayEvents"), "D_NAME"), (QStringList{"Архив"}));
    EXPECT_EQ(column(grid("dgDevices"), "D_NAME"), (QStringList{"Архив", "Проходная"}));
    EXPECT_EQ(captions(grid("dgDeviceEvents")), (QStringList{"Дата", "Время", "Событие"}));
    EXPECT_EQ(w<QTabWidget>("pcStat")->tabText(1), QStringLiteral("По устройсвам"));
    // Ivanov is first in the list, so there is nothing to step back to.
    EXPECT_FALSE(w<QPushButton>("btPrev")->isEnabled());

    // Two steps from Ivanov reach Sidorov, the last person in the list.
    w<QPushButton>("btNext")->click();
    w<QPushButton>("btNext")->click();
    EXPECT_EQ(f->currentPerson(), m_sidorov);
    EXPECT_EQ(w<QLabel>("lblStaff")->text(), QStringLiteral("Сидоров Сидор (Охрана)"));
    EXPECT_FALSE(w<QPushButton>("btNext")->isEnabled());
    f->Next(); // at the end it stays
    EXPECT_EQ(f->currentPerson(), m_sidorov);
    // Sidorov has a single event on Tuesday, so there is one day with quantity 1.
    EXPECT_EQ(column(grid("dgDays"), "QUANTITY"), (QStringList{"1"}));
    w<QPushButton>("btPrev")->click();
    EXPECT_EQ(f->currentPerson(), m_petrov);
}

TEST_F(StatAreas, KeyboardMovesBetweenTheGrids)
{
    setPeriodSettings(QStringLiteral("01.12.2024"), QStringLiteral("31.12.2024"));
    standalone<TfrmStat1>();
    // Key clicks move focus only inside the active window.
    QApplication::setActiveWindow(m_frame);
    StatGrid* devices = grid("dgDevices");
    devices->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), devices);
    // Return on a grid passes focus to the next grid, and Escape from the day events returns it to
    // the days.
    QTest::keyClick(devices, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), grid("dgDays"));
    QTest::keyClick(grid("dgDays"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), grid("dgDayEvents"));
    QTest::keyClick(grid("dgDayEvents"), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), grid("dgDays"));
    // Tab goes on from the grids to the export button.
    w<QTabWidget>("pcStat")->setCurrentIndex(1);
    grid("dgKindEvents")->setFocus();
    QTest::keyClick(grid("dgKindEvents"), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w<QPushButton>("btExport"));
}

TEST_F(StatAreas, JournalButtonsOpenTheAreasWithThePeriodAndPerson)
{
    TfrmMain& main = window();
    // The side button "Отчеты" reaches the journal.
    auto* button = main.findChild<QToolButton*>(QStringLiteral("sbJornal"));
    ASSERT_NE(button, nullptr);
    button->click();
    // The click makes the journal the current frame and leaves its side button checked.
    ASSERT_NE(qobject_cast<TfrmJornal*>(main.frameAt(main.currentFrameIndex())), nullptr);
    EXPECT_TRUE(button->isChecked());

    // Opens the journal on the fixture week; setToday pins its clock to Monday, as standalone
    // does.
    TfrmJornal* journal = TfrmJornal::open(main, Monday, Monday.addDays(6), 4);
    ASSERT_NE(journal, nullptr);
    journal->setToday([] { return Monday; });
    QTableView* events = w<QTableView>("dgEvents", journal);
    // All five fixture events lie in that week.
    ASSERT_EQ(events->model()->rowCount(), 5);

    // The device statistics open with the journal's period rather than the saved one, and both
    // devices have events in that period.
    w<QPushButton>("btDevStat", journal)->click();
    auto* stat1 = qobject_cast<TfrmStat1*>(main.frameAt(main.currentFrameIndex()));
    ASSERT_NE(stat1, nullptr);
    EXPECT_EQ(stat1->from(), Monday);
    EXPECT_EQ(stat1->to(), Monday.addDays(6));
    EXPECT_EQ(stat1->findChild<StatGrid*>(QStringLiteral("dgDevices"))->rows(), 2);

    // Returns to the journal, whose grid is still there to select from.
    main.ShowFrame(QStringLiteral("frmJornal"));
    events->selectRow(1); // Петров
    ASSERT_TRUE(w<QPushButton>("btWho", journal)->isEnabled());
    w<QPushButton>("btWho", journal)->click();
    auto* stat2 = qobject_cast<TfrmStat2*>(main.frameAt(main.currentFrameIndex()));
    ASSERT_NE(stat2, nullptr);
    EXPECT_EQ(stat2->from(), Monday);
    EXPECT_EQ(stat2->to(), Monday.addDays(6));
    // The person of the selected row becomes current, and the list holds Ivanov only once even
    // though he has two events.
    EXPECT_EQ(stat2->currentPerson(), m_petrov);
    // The journal's persons in its order, events without a person left out.
    EXPECT_EQ(stat2->persons(), (QList<int>{m_ivanov, m_petrov, m_sidorov}));
}

// The status bar counts the events the journal shows: its period and its filter, the passage
// of a freed pass included, the events outside the period not.
TEST_F(StatAreas, JournalStatusCountIsTheRowsShown)
{
    // Sidorov's pass is freed, so its next passage has a pass but no holder.
    Sql::exec(m_db, QStringLiteral("UPDATE CARDS SET STAFF = NULL WHERE CARD_ID = ?"), {m_card3});
    // A Thursday passage inside the week, without a person.
    event(Monday.addDays(3), QTime(7, 0), m_gate, m_card3, 0, 102, 12);
    // A passage ten days after Monday, outside the journal's period until the journal is reopened.
    event(Monday.addDays(10), QTime(7, 0), m_gate, m_card1, m_ivanov, 102, 10);
    TfrmMain& main = window();
    TfrmJornal* journal = TfrmJornal::open(main, Monday, Monday.addDays(6), 4);
    ASSERT_NE(journal, nullptr);
    QTableView* events = w<QTableView>("dgEvents", journal);
    struct Step
    {
        std::function<void()> act;
        int rows;
    };
    // Trace: the week holds the five fixture events and Thursday's, giving 6; filtering on an
    // empty staff name leaves Wednesday's passless event and Thursday's freed pass, giving 2;
    // reopening from Thursday with the filter still on keeps only Thursday's, giving 1;
    // unfiltered, that period also shows Ivanov's later passage, giving 2.
    const Step steps[] = {
        {[] {}, 6},
        {[&] { journal->dataSet().setFilter(QStringLiteral("((STAFF_NAME=''))"), true); }, 2},
        {[&] { journal->dataSet().setFiltered(false); }, 6},
        {[&] { journal->dataSet().setFiltered(true); }, 2},
        {[&] { journal->dataSet().open(Monday.addDays(3), Monday.addDays(12)); }, 1},
        {[&] { journal->dataSet().setFiltered(false); }, 2},
    };
    for (int i = 0; i < int(std::size(steps)); ++i) {
        SCOPED_TRACE(i);
        steps[i].act();
        EXPECT_EQ(events->model()->rowCount(), steps[i].rows);
        // After every step the status text must show the row count currently displayed, not the
        // count before filtering.
        EXPECT_EQ(main.statusText(4), QStringLiteral("%1:Событий").arg(steps[i].rows));
    }
}

TEST_F(StatAreas, RoomAccessAreaOpensTheControllerStatistics)
{
    // An action for device statistics is registered; opening the area with the gate must then land
    // on the statistics area with that device current.
    ASSERT_NE(AreaRegistry::controllerAction(ActionSlot::DeviceStatistics), nullptr);
    TfrmMain& main = window();
    setPeriodSettings(QStringLiteral("01.12.2024"), QStringLiteral("31.12.2024"));
    ASSERT_NE(TfrmStat1::open(main, m_gate), nullptr);
    auto* stat1 = qobject_cast<TfrmStat1*>(main.frameAt(main.currentFrameIndex()));
    ASSERT_NE(stat1, nullptr);
    EXPECT_EQ(stat1->currentDevice(), m_gate);
}

TEST_F(StatAreas, JournalSearchFindsThePersonsNextEvent)
{
    TfrmMain& main = window();
    TfrmJornal* journal = TfrmJornal::open(main, Monday, Monday.addDays(6), 4);
    ASSERT_NE(journal, nullptr);
    QTableView* events = w<QTableView>("dgEvents", journal);
    // The two readers take the staff name and time of the journal's current row, which the find
    // dialog moves.
    auto staffAt = [&] {
        return events->model()
            ->index(events->currentIndex().row(), EventJournal::StaffName)
            .data()
            .toString();
    };
    auto timeAt = [&] {
        return events->model()
            ->index(events->currentIndex().row(), EventJournal::EvTime)
            .data()
            .toString();
    };
    ModalDriver modal;
    QString fields;
    // Runs inside the modal find dialog: it searches the staff field for Иванов and expects
    // Monday's 08:00 entry, then the next match at 18:00 on Tuesday.
    modal.then([&](QWidget* d) {
        EXPECT_EQ(d->objectName(), QStringLiteral("frmFIND"));
        auto* field = d->findChild<QComboBox*>(QStringLiteral("cbField"));
        // The field count is kept so the check after the dialog can confirm that the list was
        // filled.
        fields = QString::number(field->count());
        field->setCurrentIndex(field->findText(QStringLiteral("Сотрудник")));
        d->findChild<QComboBox*>(QStringLiteral("cbPattern"))
            ->setEditText(QStringLiteral("Иванов"));
        d->findChild<QPushButton*>(QStringLiteral("btStart"))->click();
        EXPECT_EQ(staffAt(), QStringLiteral("Иванов Иван"));
        EXPECT_EQ(timeAt(), QStringLiteral("08:00:00"));
        d->findChild<QPushButton*>(QStringLiteral("btNext"))->click();
        EXPECT_EQ(staffAt(), QStringLiteral("Иванов Иван"));
        EXPECT_EQ(timeAt(), QStringLiteral("18:00:00"));
        d->findChild<QPushButton*>(QStringLiteral("btClose"))->click();
    });
    w<QAction>("acFind", journal)->trigger();
    EXPECT_EQ(modal.handled(), 1);
    EXPECT_NE(fields, QStringLiteral("0"));
    // Closing the dialog leaves the current row on the last match.
    EXPECT_EQ(staffAt(), QStringLiteral("Иванов Иван"));
    EXPECT_EQ(timeAt(), QStringLiteral("18:00:00"));
}

} // namespace

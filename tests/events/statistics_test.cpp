/*
 * Checks the statistics queries for controllers and persons, and the parsing of saved period and
 * splitter texts. The queries run on a crafted journal with one person, three devices, events
 * spread over three days and two events outside them. Each query is run on the test database
 * through rows(), and results are checked by row position and column index, so the order in which
 * the queries return rows is part of what is tested.
 */
#include <gtest/gtest.h>

#include "database/sqlexec.h"
#include "events/devicestatistics.h"
#include "events/eventsfixture.h"
#include "events/personstatistics.h"
#include "events/statsettings.h"

// The statistics of controllers and persons on a crafted journal.
namespace {

// Every event and every queried period is placed relative to this day; most queries cover it and
// the two days after.
const QDate Day(2024, 3, 10);

class Statistics : public EventsTest
{
protected:
    void SetUp() override
    {
        EventsTest::SetUp();
        m_dep = depart(QStringLiteral("Склад"));
        m_gate = device(QStringLiteral("Проходная"));
        m_store = device(QStringLiteral("Архив"));
        m_quiet = device(QStringLiteral("Гараж"));
        // Petrov's pass number is 7, which his events repeat.
        m_petrov = person(QStringLiteral("Петров"), QStringLiteral("Пётр"), m_dep, 7, &m_card);
        // Проходная: three with a pass over two days, two without; Архив: one of each.
        event(Day, QTime(8, 0), m_gate, m_card, m_petrov, 102, 7);
        event(Day, QTime(17, 0), m_gate, m_card, m_petrov, 103, 7);
        event(Day.addDays(1), QTime(8, 5), m_gate, m_card, m_petrov, 102, 7);
        // Card 0 with a number: a passage without a pass that still carries the number 555.
        event(Day.addDays(1), QTime(9, 0), m_gate, 0, 0, 104, 555);
        // No card and code 0: counted as a passage without a pass and as the kind without a
        // journal code.
        event(Day.addDays(2), QTime(10, 0), m_gate, 0, 0, 0, 0);
        event(Day, QTime(12, 0), m_store, m_card, m_petrov, 102, 7);
        event(Day.addDays(2), QTime(12, 0), m_store, 0, 0, 104, 0);
        // Outside the period.
        event(Day.addDays(-1), QTime(12, 0), m_quiet, m_card, m_petrov, 102, 7);
        event(Day.addDays(5), QTime(12, 0), m_gate, m_card, m_petrov, 102, 7);
    }
    // Runs any statistics query against this test's database.
    QList<QVariantList> rows(const StatQuery& q) { return q.rows(m_db); }

    int m_dep = 0, m_gate = 0, m_store = 0, m_quiet = 0, m_petrov = 0, m_card = 0;
};

TEST_F(Statistics, CountsPerControllerWithAndWithoutAPass)
{
    // Trace for the gate: Day 8:00, Day 17:00 and Day+1 8:05 are by pass, and Day+1 9:00 and Day+2
    // 10:00 are without, giving 3, 2, 5; the archive gives 1, 1, 2; rows are sorted by name.
    const auto r = rows(DeviceStatistics::devices(Day, Day.addDays(2)));
    ASSERT_EQ(r.size(), 2); // Гараж has no events in the period
    struct Expect
    {
        int device;
        const char* name;
        int byCard, noCard, total;
    };
    const Expect expected[] = {{m_store, "Архив", 1, 1, 2}, {m_gate, "Проходная", 3, 2, 5}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i][0].toInt(), expected[i].device);
        EXPECT_EQ(r[i][1].toString(), QString::fromUtf8(expected[i].name));
        EXPECT_EQ(r[i][2].toInt(), expected[i].byCard);
        EXPECT_EQ(r[i][3].toInt(), expected[i].noCard);
        EXPECT_EQ(r[i][4].toInt(), expected[i].total);
    }
}

TEST_F(Statistics, DaysOfAControllerNewestFirstWithTheirEvents)
{
    const auto days = rows(DeviceStatistics::days(m_gate, Day, Day.addDays(2)));
    ASSERT_EQ(days.size(), 3);
    EXPECT_EQ(days[0][0].toDate(), Day.addDays(2));
    EXPECT_EQ(days[1][0].toDate(), Day.addDays(1));
    EXPECT_EQ(days[2][0].toDate(), Day);
    // Day+1 holds the gate's 8:05 and 9:00 events.
    EXPECT_EQ(days[1][1].toInt(), 2);

    const auto events = rows(DeviceStatistics::dayEvents(m_gate, Day.addDays(1)));
    ASSERT_EQ(events.size(), 2);
    // A day's events come in time order; the passless one keeps its number 555 but has no name.
    EXPECT_EQ(events[0][1].toTime(), QTime(8, 5));
    EXPECT_EQ(events[0][2].toString(), QStringLiteral("Вход по пропуску"));
    EXPECT_EQ(events[0][3].toInt(), 7);
    EXPECT_EQ(events[0][5].toString(), QStringLiteral("Петров Пётр"));
    EXPECT_EQ(events[1][3].toInt(), 555);
    EXPECT_EQ(events[1][5].toString(), QString());
}

TEST_F(Statistics, EventKindsOfAControllerWithTheirEvents)
{
    const auto kinds = rows(DeviceStatistics::eventKinds(m_gate, Day, Day.addDays(2)));
    // The event without a journal code is counted with an empty name.
    ASSERT_EQ(kinds.size(), 4);
    // The null code sorts first and counts the single code-0 event.
    EXPECT_TRUE(kinds[0][0].isNull());
    EXPECT_EQ(kinds[0][2].toInt(), 1);
    int entries = -1;
    QVariant entryCode;
    for (const QVariantList& k : kinds)
        if (k[1].toString() == QStringLiteral("Вход по пропуску")) {
            entries = k[2].toInt();
            entryCode = k[0];
        }
    EXPECT_EQ(entries, 2);
    // Events of the entry kind come oldest first: Day 8:00, then Day+1 8:05.
    const auto events = rows(DeviceStatistics::kindEvents(m_gate, entryCode, Day, Day.addDays(2)));
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0][1].toDate(), Day);
    EXPECT_EQ(events[1][1].toDate(), Day.addDays(1));
    EXPECT_EQ(events[1][5].toString(), QStringLiteral("Петров Пётр"));
    // A null code selects the events without a journal code, which here is only Day+2 10:00.
    EXPECT_EQ(rows(DeviceStatistics::kindEvents(m_gate, QVariant(), Day, Day.addDays(2))).size(),
              1);
}

// A passage of a pass without a holder (freed, or its holder deleted) is a passage by pass,
// listed under its series and number with an empty name.
TEST_F(Statistics, PassWithoutAHolderCountsByPassWithAnEmptyName)
{
    int freed = 0, orphan = 0;
    const int gone = person(QStringLiteral("Сидоров"), QStringLiteral("Сидор"), m_dep, 8, &orphan);
    person(QStringLiteral("Козлов"), QStringLiteral("Кузьма"), m_dep, 9, &freed);
    // Staff 0 with a card: the passage of the pass about to be freed is stored without a holder.
    event(Day.addDays(2), QTime(7, 0), m_store, freed, 0, 102, 9);
    event(Day.addDays(2), QTime(7, 30), m_store, orphan, gone, 103, 8);
    // Both cards lose their holder and Сидоров is deleted, so neither passage can be joined to a
    // name.
    Sql::exec(m_db, QStringLiteral("UPDATE CARDS SET STAFF = NULL WHERE CARD_ID IN (?, ?)"),
              {freed, orphan});
    Sql::exec(m_db, QStringLiteral("DELETE FROM STAFF WHERE STAFF_ID = ?"), {gone});

    // Archive: Day 12:00 plus the two new passages make 3 by pass, Day+2 12:00 is without, and the
    // total is 4; Архив still sorts before Проходная.
    const auto devices = rows(DeviceStatistics::devices(Day, Day.addDays(2)));
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0][1].toString(), QStringLiteral("Архив"));
    EXPECT_EQ(devices[0][2].toInt(), 3); // by pass
    EXPECT_EQ(devices[0][3].toInt(), 1); // without a pass
    EXPECT_EQ(devices[0][4].toInt(), 4);

    const auto day = rows(DeviceStatistics::dayEvents(m_store, Day.addDays(2)));
    // The archive on Day+2 has 7:00, 7:30 and 12:00, in time order.
    ASSERT_EQ(day.size(), 3);
    EXPECT_EQ(day[0][3].toInt(), 9);
    EXPECT_EQ(day[0][4].toInt(), 1);
    EXPECT_EQ(day[0][5].toString(), QString());
    EXPECT_EQ(day[1][3].toInt(), 8);
    EXPECT_EQ(day[1][5].toString(), QString());

    const auto kinds = rows(DeviceStatistics::eventKinds(m_store, Day, Day.addDays(2)));
    QVariant exitCode;
    for (const QVariantList& k : kinds)
        if (k[1].toString() == QStringLiteral("Выход по пропуску"))
            exitCode = k[0];
    const auto exits = rows(DeviceStatistics::kindEvents(m_store, exitCode, Day, Day.addDays(2)));
    ASSERT_EQ(exits.size(), 1);
    EXPECT_EQ(exits[0][3].toInt(), 1);
    EXPECT_EQ(exits[0][4].toInt(), 8);
    EXPECT_EQ(exits[0][5].toString(), QString());
}

TEST_F(Statistics, PersonPerDayAndPerController)
{
    // Petrov from Day to Day+2 has three events on Day (gate 8:00, archive 12:00, gate 17:00) and
    // one on Day+1; Day-1 and Day+5 fall outside.
    const auto days = rows(PersonStatistics::days(m_petrov, Day, Day.addDays(2)));
    ASSERT_EQ(days.size(), 2);
    EXPECT_EQ(days[0][0].toDate(), Day.addDays(1));
    EXPECT_EQ(days[1][0].toDate(), Day);
    EXPECT_EQ(days[1][1].toInt(), 3);
    const auto dayEvents = rows(PersonStatistics::dayEvents(m_petrov, Day));
    ASSERT_EQ(dayEvents.size(), 3);
    EXPECT_EQ(dayEvents[1][2].toString(), QStringLiteral("Архив"));
    EXPECT_EQ(dayEvents[2][3].toString(), QStringLiteral("Выход по пропуску"));

    // The archive once and the gate three times, sorted by name.
    const auto devices = rows(PersonStatistics::devices(m_petrov, Day, Day.addDays(2)));
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0][1].toString(), QStringLiteral("Архив"));
    EXPECT_EQ(devices[1][2].toInt(), 3);
    EXPECT_EQ(rows(PersonStatistics::deviceEvents(m_petrov, m_gate, Day, Day.addDays(2))).size(),
              3);
    EXPECT_EQ(PersonStatistics::title(m_db, m_petrov), QStringLiteral("Петров Пётр (Склад)"));
    // An unknown id gives an empty title.
    EXPECT_EQ(PersonStatistics::title(m_db, 999999), QString());
}

TEST(StatSettingsPeriod, UnreadableOrReversedDatesFallBackToTheDefaults)
{
    const QDate today(2024, 5, 20);
    struct Case
    {
        const char* date1;
        const char* date2;
        QDate from, to;
    };
    // ISO dates are accepted too, and a one-day period with equal ends is valid; empty,
    // impossible, unreadable or reversed dates give the thirty days ending today.
    const Case cases[] = {
        {"01.05.2024", "10.05.2024", QDate(2024, 5, 1), QDate(2024, 5, 10)},
        {"2024-05-01", "2024-05-01", QDate(2024, 5, 1), QDate(2024, 5, 1)},
        {"", "", today.addDays(-30), today},
        {"31.02.2024", "10.05.2024", today.addDays(-30), today},
        {"01.05.2024", "вчера", today.addDays(-30), today},
        {"10.05.2024", "01.05.2024", today.addDays(-30), today},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.date1) + " / " + c.date2);
        const StatSettings p =
            StatSettings::period(QString::fromUtf8(c.date1), QString::fromUtf8(c.date2), today);
        EXPECT_EQ(p.from, c.from);
        EXPECT_EQ(p.to, c.to);
    }
}

TEST(StatSettingsSizes, MalformedTextGivesTheDefaults)
{
    const QSize area(900, 600);
    const QSize fallback(450, 200);
    // An empty text, one part, letters, an empty part, a negative or zero value, three parts and a
    // wrong separator each give the fallback, which for this area is 450 by 200.
    for (const char* text : {"", "200", "a,b", "200,", "-5,300", "0,300", "1,2,3", "200;300"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(StatSettings::sizes(QString::fromUtf8(text), area), fallback);
    }
    // The text is height then width: 150,320 is a size 320 wide and 150 high, and sizesText writes
    // it back in the same order.
    EXPECT_EQ(StatSettings::sizes(QStringLiteral("150,320"), area), QSize(320, 150));
    EXPECT_EQ(StatSettings::sizesText(QSize(320, 150)), QStringLiteral("150,320"));
}

TEST(StatSettingsLabels, PeriodTexts)
{
    const QDate from(2024, 3, 1), to(2024, 3, 31);
    // The device label starts in lower case and the person label in upper case.
    EXPECT_TRUE(StatSettings::deviceLabel(from, to).startsWith(QStringLiteral("за период с 01 ")));
    EXPECT_TRUE(StatSettings::deviceLabel(from, to).endsWith(QStringLiteral(" 2024 года")));
    EXPECT_TRUE(StatSettings::personLabel(from, to).startsWith(QStringLiteral("За период с ")));
}

} // namespace

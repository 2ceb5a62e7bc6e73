/*
 * Tests EventJournal against a real database. It covers which events a period returns, how rows
 * without a person or journal code look, and that a filter keeps the same events whether it runs
 * as SQL or is matched on loaded rows. It also checks that count agrees with rows, that
 * EventSchema::ensureIndexes restores dropped indexes, and how JournalPeriod turns a kind and
 * today into dates and texts. The Journal fixture stores a fixed set of events around Day, and
 * every expected count below follows from that set.
 */
#include <QDate>
#include <QTime>
#include <gtest/gtest.h>

#include "database/dbengine.h"
#include "database/schema.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "events/eventjournal.h"
#include "events/eventschema.h"
#include "events/eventsfixture.h"
#include "events/filterexpr.h"
#include "events/journalperiod.h"

namespace {
// Thursday 2 January 2003. Ivanov's first entry two days earlier falls on 31.12.2002, which the
// date filters depend on.
const QDate Day(2003, 1, 2);
}

class Journal : public EventsTest
{
protected:
    void SetUp() override
    {
        EventsTest::SetUp();
        m_dep = depart(QStringLiteral("Охрана"));
        m_dev = device(QStringLiteral("Проходная"));
        m_obrien = person(QStringLiteral("О'Брайен"), QStringLiteral("Пат"), m_dep, 9, &m_card1);
        m_ivanov = person(QStringLiteral("Иванов"), QStringLiteral("Иван"), m_dep, 10, &m_card2);
        event(Day, QTime(9, 15, 40), m_dev, m_card1, m_obrien, 102, 9);
        event(Day, QTime(18, 0), m_dev, m_card1, m_obrien, 103, 9);
        event(Day.addDays(-2), QTime(8, 0), m_dev, m_card2, m_ivanov, 102, 10);
        event(Day, QTime(12, 0), m_dev, 0, 0, 104, 0);            // without a pass
        // The event has no staff even though card2 belongs to Ivanov. The journal row is expected
        // to show no person, so the person comes from the event and not from the pass.
        event(Day, QTime(12, 30), m_dev, m_card2, 0, 102, 10);    // a pass with no owner
        // Code 0 stores EV_CODE NULL. The expectations leave this event out of the rows.
        event(Day, QTime(13, 0), m_dev, m_card1, m_obrien, 0, 9); // no journal code
        event(Day.addDays(40), QTime(8, 0), m_dev, m_card2, m_ivanov, 102, 10);
        // A pass whose owner was deleted after the event was stored.
        int card3 = 0;
        const int gone =
            person(QStringLiteral("Сидоров"), QStringLiteral("Сидор"), m_dep, 11, &card3);
        event(Day, QTime(14, 0), m_dev, card3, gone, 103, 11);
        // The pass is unlinked before the STAFF row is deleted. The event keeps the old STAFF id,
        // which now matches no row.
        Sql::exec(m_db, QStringLiteral("UPDATE CARDS SET STAFF = NULL WHERE STAFF = ?"), {gone});
        Sql::exec(m_db, QStringLiteral("DELETE FROM STAFF WHERE STAFF_ID = ?"), {gone});
    }

    // Reads Day-7 to Day+7, which leaves out the entry 40 days later. An empty filter text keeps
    // every row.
    QList<QVariantList> rows(const QString& filter = {}, bool descending = false)
    {
        return EventJournal(m_db).rows(Day.addDays(-7), Day.addDays(7),
                                       FilterExpr::parse(filter, EventJournal::fields()),
                                       descending);
    }

    int m_dep = 0, m_dev = 0, m_obrien = 0, m_ivanov = 0, m_card1 = 0, m_card2 = 0;
};

TEST_F(Journal, PeriodRowsWithOwnerAndEventText)
{
    const QList<QVariantList> r = rows();
    // Seven events fall in the window, but the one without a journal code is not among the six
    // rows.
    ASSERT_EQ(r.size(), 6);
    // Rows run by date, then time, so Ivanov's entry on 31.12.2002 comes first.
    EXPECT_EQ(r[0][EventJournal::StaffName].toString(), QStringLiteral("Иванов Иван"));
    EXPECT_EQ(r[1][EventJournal::StaffName].toString(), QStringLiteral("О'Брайен Пат"));
    EXPECT_EQ(r[1][EventJournal::Name].toString(), QStringLiteral("Вход по пропуску"));
    EXPECT_EQ(r[1][EventJournal::DepName].toString(), QStringLiteral("Охрана"));
    EXPECT_EQ(r[1][EventJournal::DName].toString(), QStringLiteral("Проходная"));
    EXPECT_EQ(r[1][EventJournal::EvDate].toDate(), Day);
    EXPECT_EQ(r[1][EventJournal::EvTime].toTime(), QTime(9, 15, 40));
    // The event without a pass: empty person and department, department -1.
    EXPECT_EQ(r[2][EventJournal::StaffName].toString(), QString());
    EXPECT_EQ(r[2][EventJournal::DepName].toString(), QString());
    EXPECT_EQ(r[2][EventJournal::Depart].toInt(), -1);
    EXPECT_EQ(r[2][EventJournal::Name].toString(), QStringLiteral("Вход санкционированный"));
    // A freed pass and a pass whose owner is gone: series and number, no person.
    for (int i : {3, 4}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i][EventJournal::StaffName].toString(), QString());
        EXPECT_EQ(r[i][EventJournal::DepName].toString(), QString());
        EXPECT_TRUE(r[i][EventJournal::Staff].isNull());
        EXPECT_EQ(r[i][EventJournal::Depart].toInt(), -1);
        EXPECT_EQ(r[i][EventJournal::FCard].toInt(), 1);
        EXPECT_FALSE(r[i][EventJournal::Card].isNull());
    }
    // The 12:30 event on Ivanov's pass shows pass 10 with no person, and the 14:00 event of the
    // deleted owner shows pass 11.
    EXPECT_EQ(r[3][EventJournal::NCard].toInt(), 10);
    EXPECT_EQ(r[3][EventJournal::Name].toString(), QStringLiteral("Вход по пропуску"));
    EXPECT_EQ(r[4][EventJournal::NCard].toInt(), 11);
    EXPECT_EQ(r[4][EventJournal::EvTime].toTime(), QTime(14, 0));
    EXPECT_EQ(r[5][EventJournal::Name].toString(), QStringLiteral("Выход по пропуску"));
    // Descending order puts the 18:00 exit of Day first.
    const QList<QVariantList> d = rows({}, true);
    ASSERT_EQ(d.size(), 6);
    EXPECT_EQ(d[0][EventJournal::EvTime].toTime(), QTime(18, 0));
}

// The same filter read as SQL with bound values and applied to the loaded rows keeps the same
// events.
TEST_F(Journal, FilterInSqlAndOnRowsAgree)
{
    // Rows are loaded once without a filter. Each text is then run both ways and the results
    // compared as ordered EV_ID lists, so the order has to agree as well.
    const QList<QVariantList> all = rows();
    // The texts include mixed-case department text, comparisons against empty names, depart=-1
    // (the value on rows without a person), staff=0, and pass 11, whose owner is gone.
    for (const char* text :
         {"((STAFF_NAME='О''Брайен Пат'))", "((EV_DATE>'31.12.2002'))",
          "(((EV_DATE>='01.01.2003') AND (EV_DATE<='31.12.2003')))", "((NCARD<'10'))",
          "((NCARD='9') OR (NCARD='10')) AND ((EV_TIME<'12 : 00'))", "((EV_TIME='09 : 15'))",
          "depart=0", "DEP_NAME='охрана'", "((STAFF_NAME>'И'))", "staff=0", "((STAFF_NAME=''))",
          "((DEP_NAME<'О'))", "depart=-1", "((NCARD='11'))"}) {
        const QString t = QString::fromUtf8(text);
        const FilterExpr e = FilterExpr::parse(t, EventJournal::fields());
        QList<qint64> inSql, onRows;
        for (const QVariantList& r : rows(t))
            inSql << r[EventJournal::EvId].toLongLong();
        for (const QVariantList& r : all)
            if (e.matches(r))
                onRows << r[EventJournal::EvId].toLongLong();
        EXPECT_EQ(inSql, onRows) << text;
    }
    // O'Brien has three events in the window, but the one without a code is not shown, leaving 2.
    EXPECT_EQ(rows(QStringLiteral("((STAFF_NAME='О''Брайен Пат'))")).size(), 2);
    // Only Ivanov's entry on 31.12.2002 is not after that date.
    EXPECT_EQ(rows(QStringLiteral("((EV_DATE>'31.12.2002'))")).size(), 5);
    // Pass 9 twice, plus the event without a pass, whose NCARD is 0.
    EXPECT_EQ(rows(QStringLiteral("((NCARD<'10'))")).size(), 3);
    // The rows without a person are found by their empty name.
    EXPECT_EQ(rows(QStringLiteral("((STAFF_NAME=''))")).size(), 3);
}

// The count is the number of rows the journal shows for the period and the filter.
TEST_F(Journal, CountIsTheRowsShown)
{
    const EventJournal journal(m_db);
    struct Case
    {
        QDate from, to;
        const char* filter;
        int rows;
    };
    // Widening to Day+70 adds the entry 40 days later. Day alone drops Ivanov's. NCARD 10 keeps
    // Ivanov's entry and the 12:30 event. The month after Day holds nothing.
    const Case cases[] = {{Day.addDays(-7), Day.addDays(7), "", 6},
                          {Day, Day, "", 5},
                          {Day.addDays(-7), Day.addDays(70), "", 7},
                          {Day.addDays(-7), Day.addDays(7), "((STAFF_NAME=''))", 3},
                          {Day.addDays(-7), Day.addDays(7), "((NCARD='10'))", 2},
                          {Day, Day, "((STAFF_NAME='О''Брайен Пат'))", 2},
                          {Day.addDays(1), Day.addDays(30), "", 0}};
    for (const Case& c : cases) {
        const FilterExpr e = FilterExpr::parse(QString::fromUtf8(c.filter), EventJournal::fields());
        // count and rows are checked against the same number for each period and filter.
        EXPECT_EQ(journal.count(c.from, c.to, e), c.rows) << c.filter;
        EXPECT_EQ(journal.rows(c.from, c.to, e).size(), c.rows) << c.filter;
    }
}

TEST_F(Journal, IndexesAreAddedInPlace)
{
    SqlDialect& d = DbEngine::dialect(m_db);
    const TableDef* t = Schema::table(QStringLiteral("EVENTS"));
    // The dialect's index names are upper-cased before being compared with Schema::indexName.
    auto names = [&] {
        QStringList n;
        for (const QString& i : d.indexNames(m_db, QStringLiteral("EVENTS")))
            n << i.toUpper();
        return n;
    };
    QStringList wanted;
    // Primary indexes are skipped; EVENTS has three others.
    for (const IndexDef& i : t->indexes)
        if (!i.primary)
            wanted << Schema::indexName(*t, i);
    ASSERT_EQ(wanted.size(), 3);
    for (const QString& w : wanted)
        EXPECT_TRUE(names().contains(w)) << w.toStdString(); // a new database has them
    for (const QString& w : wanted)
        Sql::exec(m_db, d.dropIndexSql(w)); // an older one lacks them
    // An empty result is taken as success. The second call, with every index already present, must
    // also return empty.
    EXPECT_TRUE(EventSchema::ensureIndexes(m_db).isEmpty());
    for (const QString& w : wanted)
        EXPECT_TRUE(names().contains(w)) << w.toStdString();
    EXPECT_TRUE(EventSchema::ensureIndexes(m_db).isEmpty());
    // The journal still reads all six rows after the indexes are rebuilt.
    EXPECT_EQ(rows().size(), 6);
}

// Today, a period kind and the dates expected. Going by the cases: kind 1 is the day before today,
// 2 Monday to Sunday of today's week, 3 today's calendar month, and 4 the given dates.
struct PeriodCase
{
    QDate today;
    int kind;
    QDate from, to;
};

class Period : public ::testing::TestWithParam<PeriodCase>
{
};

TEST_P(Period, Choices)
{
    const PeriodCase& c = GetParam();
    // The given period 05.05.2020–09.05.2020 appears only in the kind 4 result.
    const JournalPeriod p =
        JournalPeriod::of(c.kind, c.today, QDate(2020, 5, 5), QDate(2020, 5, 9));
    EXPECT_EQ(p.from, c.from) << c.today.toString().toStdString() << " " << c.kind;
    EXPECT_EQ(p.to, c.to) << c.today.toString().toStdString() << " " << c.kind;
}

// 1 January 2025 is a Wednesday, so its week starts on Monday 30 December 2024. 2024 is a leap
// year, so February ends on the 29th.
INSTANTIATE_TEST_SUITE_P(
    Table, Period,
    ::testing::Values(
        // A Monday: that Monday to the next Sunday.
        PeriodCase{QDate(2024, 12, 2), 2, QDate(2024, 12, 2), QDate(2024, 12, 8)},
        // A Sunday: from the Monday six days before.
        PeriodCase{QDate(2024, 12, 8), 2, QDate(2024, 12, 2), QDate(2024, 12, 8)},
        // A week across the new year.
        PeriodCase{QDate(2025, 1, 1), 2, QDate(2024, 12, 30), QDate(2025, 1, 5)},
        // December ends on the 31st of the same year.
        PeriodCase{QDate(2024, 12, 15), 3, QDate(2024, 12, 1), QDate(2024, 12, 31)},
        PeriodCase{QDate(2024, 2, 10), 3, QDate(2024, 2, 1), QDate(2024, 2, 29)},
        PeriodCase{QDate(2025, 1, 1), 1, QDate(2024, 12, 31), QDate(2024, 12, 31)},
        PeriodCase{QDate(2025, 1, 1), 4, QDate(2020, 5, 5), QDate(2020, 5, 9)}));

TEST(PeriodText, LabelsAndHints)
{
    // A period built directly from dates; the labels format its dates in Russian with the month
    // name in words.
    const JournalPeriod p{QDate(2002, 3, 1), QDate(2002, 3, 31)};
    EXPECT_EQ(p.label(JournalPeriod::PreviousDay), QStringLiteral("события за 01 марта 2002 г"));
    EXPECT_EQ(p.label(JournalPeriod::CurrentMonth),
              QStringLiteral("события за период с 01 марта 2002   по 31 марта 2002 года "));
    EXPECT_EQ(JournalPeriod::hint(2), QStringLiteral("Обновить данные за текущую неделю"));
    // A period whose start is after its end is not valid.
    EXPECT_FALSE((JournalPeriod{QDate(2002, 3, 2), QDate(2002, 3, 1)}).valid());
}

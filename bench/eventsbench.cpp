#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <chrono>
#include <cstdio>
#include <optional>

#include "benchsupport.h"
#include "database/dbengine.h"
#include "database/schema.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "events/eventjournal.h"
#include "events/eventschema.h"
#include "events/filterexpr.h"

// The journal's costs against baselines measured in the same run:
// 1. The first page of one week's journal from 10M events against the same from 100k events, at
//    the same number of events a day (the journal grows with time), as the console opens it:
//    the whole period's query (no LIMIT), scrollable, 256 rows fetched into the grid's model,
//    and the status bar's record count; no ANALYZE on either database, as on a user's. The
//    count alone is measured too. Rounds alternate between the two journals.
// 2. A selection applied to 100k loaded journal rows against one plain pass over them.
// 3. Raw event inserts into the journal with its three look-up indexes against the same
//    inserts without them (what the indexes cost the storing).
// ACS_BENCH_LARGE_EVENTS sets the large journal's size (default 10,000,000).
namespace {

using Bench::Clock;
using Bench::median;
using Bench::secondsSince;
constexpr int PerDay = 2000;
constexpr int Small = 100000;
constexpr int Staff = 1000;
const QDate Start(2000, 1, 3); // a Monday

QStringList secondaryIndexes()
{
    const TableDef* t = Schema::table(QStringLiteral("EVENTS"));
    QStringList out;
    for (const IndexDef& i : t->indexes)
        if (!i.primary)
            out << Schema::indexName(*t, i);
    return out;
}

void dropIndexes(const QSqlDatabase& db)
{
    for (const QString& i : secondaryIndexes())
        Sql::exec(db, DbEngine::dialect(db).dropIndexSql(i));
}

// Devices, staff with one pass each, and `events` events at PerDay a day from Start, one in
// ten without a pass; written by one statement, the indexes made afterwards.
void fill(const QSqlDatabase& db, qint64 events)
{
    SqlTransaction tx(db);
    for (int d = 1; d <= 10; ++d)
        Sql::exec(db,
                  QStringLiteral("INSERT INTO DEVICES (DEVICE_ID, TYPE, CODE, NAME, READER) "
                                 "VALUES (?, 151, ?, ?, 123)"),
                  {d, QString::number(d), QStringLiteral("Дверь %1").arg(d)});
    Bench::fillStaff(db, Staff, [](int p) {
        const int i = p + 1;
        Bench::Person person;
        person.staffId = i;
        person.tabNo = i;
        person.lastName = QStringLiteral("Сотрудник%1").arg(i);
        person.firstName = QStringLiteral("Имя");
        person.cardId = 100000 + i;
        person.cardNo = i;
        person.cardFam = 1;
        person.valid = 1;
        person.isDel = 0;
        return person;
    });
    dropIndexes(db);
    Sql::exec(db,
              QStringLiteral(
                  "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                  "INSERT INTO EVENTS (EV_ID, EV_DATE, EV_TIME, EV_TYPE, EV_CODE, NCARD, FCARD, "
                  "DEVICE, CARD, STAFF) SELECT i + 1, date(?, '+' || (i / ?) || ' days'), "
                  "time((i % ?) * 43, 'unixepoch'), 0, 102 + i % 2, "
                  "CASE WHEN i % 10 = 0 THEN 0 ELSE 1 + i % ? END, 1, 1 + i % 10, "
                  "CASE WHEN i % 10 = 0 THEN NULL ELSE 100001 + i % ? END, "
                  "CASE WHEN i % 10 = 0 THEN NULL ELSE 1 + i % ? END FROM n"),
              {events - 1, Start, PerDay, PerDay, Staff, Staff, Staff});
    tx.commit();
    const QStringList problems = EventSchema::ensureIndexes(db);
    if (!problems.isEmpty())
        std::abort();
}

// The first page of the journal for the last full week of a journal of `events` events, as the
// console opens it; *shown the record count of the status bar.
double firstPage(const QSqlDatabase& db, qint64 events, qint64* shown)
{
    const QDate lastDay = Start.addDays(events / PerDay - 1);
    const QDate monday = lastDay.addDays(-6 - (lastDay.dayOfWeek() - 1));
    const auto t = Clock::now();
    QSqlQueryModel model;
    model.setQuery(EventJournal(db).open(monday, monday.addDays(6), FilterExpr(), false, 0, false));
    while (model.canFetchMore() && model.rowCount() < 256)
        model.fetchMore();
    *shown = EventJournal(db).count(monday, monday.addDays(6));
    const double s = secondsSince(t);
    if (model.rowCount() < 256 || *shown != 7 * PerDay)
        std::abort();
    return s;
}

// The status bar's count of that week (the rows the journal shows), and *rows the count.
double weekCount(const QSqlDatabase& db, qint64 events, qint64* rows)
{
    const QDate lastDay = Start.addDays(events / PerDay - 1);
    const QDate monday = lastDay.addDays(-6 - (lastDay.dayOfWeek() - 1));
    QList<double> runs;
    for (int r = 0; r < 15; ++r) {
        const auto t = Clock::now();
        *rows = EventJournal(db).count(monday, monday.addDays(6));
        runs << secondsSince(t);
    }
    if (*rows != 7 * PerDay)
        std::abort();
    return median(runs);
}

// A COUNT(*) of the whole journal, for comparison.
double wholeCount(const QSqlDatabase& db)
{
    QList<double> runs;
    for (int r = 0; r < 5; ++r) {
        const auto t = Clock::now();
        Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM EVENTS"));
        runs << secondsSince(t);
    }
    return median(runs);
}

// Journals as the synchronisation stores them: controllers' journals of 4000 events,
// chronological, of passes of any of 20,000 persons, committed 16 journals per transaction.
double storeJournals(const QSqlDatabase& db, int journals)
{
    constexpr int PerJournal = 4000;
    constexpr int Persons = 20000;
    QRandomGenerator rnd(7);
    QSqlQuery ins(db);
    ins.prepare(QStringLiteral("INSERT INTO EVENTS (EV_ID, EV_DATE, EV_TIME, EV_TYPE, EV_CODE, "
                               "NCARD, FCARD, DEVICE, CARD, STAFF) VALUES (?, ?, ?, 0, 102, ?, 1, "
                               "?, ?, ?)"));
    const auto t = Clock::now();
    qint64 id = 1;
    std::optional<SqlTransaction> tx;
    for (int j = 0; j < journals; ++j) {
        if (!tx)
            tx.emplace(db);
        for (int i = 0; i < PerJournal; ++i) {
            const int person = 1 + int(rnd.bounded(Persons));
            ins.bindValue(0, id++);
            ins.bindValue(1, Start.addDays(400 + i / 400).toString(QStringLiteral("yyyy-MM-dd")));
            ins.bindValue(
                2, QTime(0, 0).addSecs((i % 400) * 200).toString(QStringLiteral("HH:mm:ss")));
            ins.bindValue(3, person);
            ins.bindValue(4, 1 + j % 255);
            ins.bindValue(5, 100000 + person);
            ins.bindValue(6, person);
            if (!ins.exec())
                std::abort();
        }
        if ((j + 1) % 16 == 0 || j + 1 == journals) {
            tx->commit();
            tx.reset();
        }
    }
    return secondsSince(t);
}

} // namespace

int main(int argc, char* argv[])
{
    Bench::Home home(argc, argv);
    const qint64 large = Bench::largeEvents(10000000, Small);

    std::printf("Filling journals of %d and %lld events...\n", Small, large);
    const QSqlDatabase small = home.newDatabase(QStringLiteral("SMALL"));
    const QSqlDatabase big = home.newDatabase(QStringLiteral("LARGE"));
    auto t = Clock::now();
    fill(small, Small);
    fill(big, large);
    std::printf("  filled in %.1f s\n", secondsSince(t));

    QList<double> pagesSmall, pagesLarge;
    qint64 shown = 0;
    for (int r = 0; r < 15; ++r) {
        pagesSmall << firstPage(small, Small, &shown);
        pagesLarge << firstPage(big, large, &shown);
    }
    const double pSmall = median(pagesSmall), pLarge = median(pagesLarge);
    std::printf("\nFirst page of one week as the console opens it (256 rows fetched, the count "
                "of %lld shown), %d events a day, median of 15 rounds, alternating:\n",
                shown, PerDay);
    std::printf("  from %d events:   %.2f ms\n", Small, pSmall * 1000);
    std::printf("  from %lld events: %.2f ms\n", large, pLarge * 1000);
    std::printf("  time ratio: %.2f (target <= 1.5)\n", pLarge / pSmall);

    qint64 counted = 0;
    const double cSmall = weekCount(small, Small, &counted);
    const double cLarge = weekCount(big, large, &counted);
    const double cWhole = wholeCount(big);
    std::printf("\nStatus count of one week (%lld rows):\n", counted);
    std::printf("  from %d events:   %.2f ms\n", Small, cSmall * 1000);
    std::printf("  from %lld events: %.2f ms\n", large, cLarge * 1000);
    std::printf("  time ratio: %.2f (target <= 1.5)\n", cLarge / cSmall);
    std::printf("  COUNT(*) of all %lld events: %.2f ms\n", large, cWhole * 1000);

    const QList<QVariantList> rows = EventJournal(small).rows(Start, Start.addDays(Small / PerDay));
    const FilterExpr filter = FilterExpr::parse(
        QStringLiteral("(((EV_DATE>='10.01.2000') AND (EV_DATE<='20.01.2000')) OR "
                       "(EV_DATE='25.01.2000')) AND (((EV_TIME>='08 : 00') AND "
                       "(EV_TIME<='18 : 00'))) AND ((STAFF_NAME='Сотрудник 7') OR "
                       "(STAFF_NAME>'Сотрудник 9'))"),
        EventJournal::fields());
    QList<double> plain, filtered;
    qint64 sink = 0;
    int kept = 0;
    for (int r = 0; r < 7; ++r) {
        // The plain pass reads the same values once each.
        t = Clock::now();
        for (const QVariantList& row : rows)
            sink += row[EventJournal::EvDate].toDate().day() +
                    row[EventJournal::EvTime].toTime().minute() +
                    row[EventJournal::StaffName].toString().size();
        plain << secondsSince(t);
        t = Clock::now();
        kept = 0;
        for (const QVariantList& row : rows)
            kept += filter.matches(row) ? 1 : 0;
        filtered << secondsSince(t);
    }
    std::printf("\nSelection over %lld loaded rows (%d kept):\n", qint64(rows.size()), kept);
    std::printf("  plain pass: %.2f ms\n", median(plain) * 1000);
    std::printf("  filter:     %.2f ms\n", median(filtered) * 1000);
    std::printf("  time ratio: %.2f (target <= 3) [%lld]\n", median(filtered) / median(plain),
                sink % 10);

    constexpr int Journals = 75;
    const QSqlDatabase without = home.newDatabase(QStringLiteral("NOINDEX"));
    const QSqlDatabase with = home.newDatabase(QStringLiteral("INDEXED"));
    dropIndexes(without);
    const double tWithout = storeJournals(without, Journals);
    const double tWith = storeJournals(with, Journals);
    std::printf("\nStoring %d journals of 4000 events, 16 per transaction:\n", Journals);
    std::printf("  without the look-up indexes: %.2f s\n", tWithout);
    std::printf("  with them:                   %.2f s\n", tWith);
    std::printf("  throughput ratio: %.2f (what the indexes leave of the storing speed)\n",
                tWithout / tWith);
    return 0;
}

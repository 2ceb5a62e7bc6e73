#include <QCoreApplication>
#include <QSqlQuery>
#include <cstdio>
#include <cstdlib>

#include "benchsupport.h"
#include "database/sqlexec.h"
#include "events/devicestatistics.h"
#include "events/eventschema.h"

// The controller statistics of one month (what the area reads when it opens: the controllers'
// counts, the first controller's days and events, the events of its newest day and of its
// first event) from a journal of 1M events against the same from 100k events, at the same
// number of events a day: the month's cost must not grow with the journal.
// ACS_BENCH_LARGE_EVENTS sets the large journal's size (default 1,000,000).
namespace {

using Bench::Clock;
using Bench::median;
using Bench::secondsSince;
constexpr int PerDay = 1500;
constexpr int Small = 100000;
constexpr int Devices = 12;
const QDate First(2010, 1, 1);

// Controllers, persons with a pass, and the events: one in eight without a pass, four event
// codes, spread over the controllers; indexes made afterwards as the upgrade makes them.
void fillJournal(const QSqlDatabase& db, qint64 events)
{
    SqlTransaction tx(db);
    for (int d = 1; d <= Devices; ++d)
        Sql::exec(
            db,
            QStringLiteral("INSERT INTO DEVICES (DEVICE_ID, TYPE, CODE, NAME, READER) "
                           "VALUES (?, 151, ?, ?, 123)"),
            {d, QString::number(d), QStringLiteral("Помещение %1").arg(d, 2, 10, QChar('0'))});
    Bench::fillStaff(db, 500, [](int p) {
        const int i = p + 1;
        Bench::Person person;
        person.staffId = i;
        person.tabNo = i;
        person.lastName = QStringLiteral("Фамилия%1").arg(i);
        person.firstName = QStringLiteral("Имя");
        person.cardId = 5000 + i;
        person.cardNo = i;
        person.cardFam = 2;
        person.valid = 1;
        person.isDel = 0;
        return person;
    });
    Sql::exec(db,
              QStringLiteral(
                  "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                  "INSERT INTO EVENTS (EV_ID, EV_DATE, EV_TIME, EV_TYPE, EV_CODE, NCARD, FCARD, "
                  "DEVICE, CARD, STAFF) SELECT i + 1, date(?, '+' || (i / ?) || ' days'), "
                  "time((i % ?) * 57, 'unixepoch'), 0, 102 + i % 4, 1 + i % 500, 2, "
                  "1 + (i / 3) % ?, CASE WHEN i % 8 = 0 THEN NULL ELSE 5001 + i % 500 END, "
                  "CASE WHEN i % 8 = 0 THEN NULL ELSE 1 + i % 500 END FROM n"),
              {events - 1, First, PerDay, PerDay, Devices});
    tx.commit();
    if (!EventSchema::ensureIndexes(db).isEmpty())
        std::abort();
    Sql::exec(db, QStringLiteral("ANALYZE"));
}

// The month before the journal's last day, read as the area reads it on opening.
double month(const QSqlDatabase& db, qint64 events, int* rows)
{
    const QDate to = First.addDays(events / PerDay - 1);
    const QDate from = to.addDays(-29);
    QList<double> runs;
    for (int r = 0; r < 9; ++r) {
        const auto t = Clock::now();
        const QList<QVariantList> devices = DeviceStatistics::devices(from, to).rows(db);
        const int device = devices.value(0).value(0).toInt();
        const QList<QVariantList> days = DeviceStatistics::days(device, from, to).rows(db);
        const QList<QVariantList> kinds = DeviceStatistics::eventKinds(device, from, to).rows(db);
        const QList<QVariantList> dayEvents =
            DeviceStatistics::dayEvents(device, days.value(0).value(0).toDate()).rows(db);
        const QList<QVariantList> kindEvents =
            DeviceStatistics::kindEvents(device, kinds.value(0).value(0), from, to).rows(db);
        runs << secondsSince(t);
        *rows =
            int(devices.size() + days.size() + kinds.size() + dayEvents.size() + kindEvents.size());
    }
    return median(runs);
}

} // namespace

int main(int argc, char* argv[])
{
    Bench::Home home(argc, argv);
    const qint64 large = Bench::largeEvents(1000000, Small);

    std::printf("Filling journals of %d and %lld events (%d a day)...\n", Small, large, PerDay);
    const QSqlDatabase small = home.newDatabase(QStringLiteral("SMALL"));
    const QSqlDatabase big = home.newDatabase(QStringLiteral("LARGE"));
    const auto t = Clock::now();
    fillJournal(small, Small);
    fillJournal(big, large);
    std::printf("  filled in %.1f s\n", secondsSince(t));

    int rowsSmall = 0, rowsLarge = 0;
    const double tSmall = month(small, Small, &rowsSmall);
    const double tLarge = month(big, large, &rowsLarge);
    if (rowsSmall != rowsLarge)
        std::abort(); // the same month must give the same rows
    std::printf("\nController statistics of one month (%d rows shown):\n", rowsSmall);
    std::printf("  from %d events:   %.2f ms\n", Small, tSmall * 1000);
    std::printf("  from %lld events: %.2f ms\n", large, tLarge * 1000);
    std::printf("  time ratio: %.2f (target <= 2)\n", tLarge / tSmall);
    return 0;
}

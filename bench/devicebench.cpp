/*
 * Builds two registers of 1,000 and 10,000 people, each with 255 controllers, and times moves
 * through the staff grid and the opening of the staff list. fill creates the list items, devices,
 * staff and passes, and the rights of every person at every controller, then runs ANALYZE. The
 * four measurements alternate over five runs, and main prints their medians and ratios. A wrong
 * row count is printed with "!!" but does not change the exit status, which is always 0.
 */
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <chrono>
#include <cstdio>

#include "access/devicestatequery.h"
#include "benchsupport.h"
#include "database/lists.h"
#include "database/sqlexec.h"
#include "staff/passrepository.h"
#include "staff/stafflistquery.h"
#include "staff/tdm7.h"

// The room-access area's staff mode on a large register: every person holds a right at each of
// 255 controllers and one pass. Moving through the staff grid (the current person's rights and
// passes) at 10,000 people against the same at 1,000, and opening the staff list (with the
// people whose passes wait for a load) against a bare SELECT of STAFF, measured in one run.
namespace {

using Bench::Clock;
using Bench::median;
using Bench::secondsSince;
constexpr int Controllers = 255;
// Device ids run from 1000 to 1254.
constexpr int FirstDevice = 1000;
// The staff id and the card id of a person are the same number.
constexpr int FirstPerson = 100000;
// Moves per measurement; moves returns the time of one move.
constexpr int Moves = 300;

QSqlDatabase fill(const Bench::Home& home, const QString& name, int people)
{
    QSqlDatabase db = home.newDatabase(name);
    Tdm7 dm(db); // the register's look-up indexes
    dm.setDatabase(db);
    Lists lists(db);
    // One department and one occupation shared by every person.
    const int depart = lists.addItem(lists.headByCode(QStringLiteral("DEPART"))->global, 1,
                                     QVariant(), QStringLiteral("Цех"), QVariant());
    const int ocupate = lists.addItem(lists.headByCode(QStringLiteral("OCUPATES"))->global, 1,
                                      QVariant(), QStringLiteral("Слесарь"), QVariant());
    // The smallest existing CHEM_ID; every person gets this one.
    const int chem = Sql::scalar(db, QStringLiteral("SELECT MIN(CHEM_ID) FROM CHEMS")).toInt();
    // Devices, staff, passes and rights all go into this one transaction.
    SqlTransaction tx(db);
    QSqlQuery dev(db);
    dev.prepare(QStringLiteral("INSERT INTO DEVICES (DEVICE_ID, TYPE, CODE, NAME, READER, "
                               "CARDCAP, NAMEOUT) VALUES (?, 151, ?, ?, 123, 65000, '0')"));
    for (int i = 0; i < Controllers; ++i) {
        dev.bindValue(0, FirstDevice + i);
        dev.bindValue(1, QString::number(i + 1));
        dev.bindValue(2, QStringLiteral("Дверь %1").arg(i + 1));
        dev.exec();
    }
    Bench::fillStaff(db, people, [&](int p) {
        Bench::Person person;
        person.staffId = person.cardId = FirstPerson + p;
        // Right-justified to 15 characters: p = 42 gives 13 spaces followed by "42".
        person.tabNo = QString::number(p).rightJustified(15, QLatin1Char(' '));
        person.lastName = QStringLiteral("Сотрудник%1").arg(p);
        person.firstName = QStringLiteral("Иван");
        person.patronymic = QStringLiteral("Петрович");
        person.depart = depart;
        person.ocupate = ocupate;
        person.chem = chem;
        // Numbers run through 1..65535, and the family steps up every 65,535 people.
        person.cardNo = p % 65535 + 1;
        person.cardFam = p / 65535 + 1;
        person.date0 = Sql::toDb(QDate(2026, 1, 1));
        person.date1 = Sql::toDb(QDate(2027, 1, 1));
        // Every tenth person (p % 10 == 0) holds an invalid pass: 1,000 of 10,000, the count
        // openList expects.
        person.valid = p % 10 != 0;
        person.isDel = false;
        return person;
    });
    // A cross join gives a right to every person at every device: 255 × 10,000 = 2,550,000 rows
    // for the large register.
    Sql::exec(db, QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) SELECT "
                                 "D.DEVICE_ID, S.STAFF_ID, 0, 0 FROM DEVICES D, STAFF S"));
    tx.commit();
    // Run after the commit, so the query planner has statistics for the filled tables.
    Sql::exec(db, QStringLiteral("ANALYZE"));
    return db;
}

// The current person's rights and passes, as a move in the staff grid reads them.
double moves(const QSqlDatabase& db, int people)
{
    DeviceStateQuery state(db);
    PassRepository passes(db);
    // Seed 7, so each call visits the same sequence of people.
    QRandomGenerator rng(7);
    qlonglong seen = 0;
    const auto t = Clock::now();
    for (int i = 0; i < Moves; ++i) {
        const int id = FirstPerson + int(rng.bounded(people));
        seen += state.rightsOf(id).size() + passes.passesOf(id).size();
    }
    const double s = secondsSince(t);
    // Each move should read 255 rights and 1 pass: 300 × 256 = 76,800 rows.
    if (seen != qlonglong(Moves) * (Controllers + 1))
        std::printf("  !! %lld rows read\n", seen);
    return s / Moves;
}

double bareSelect(const QSqlDatabase& db)
{
    const auto t = Clock::now();
    QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT STAFF_ID, TAB_NO, LAST_NAME, FIRST_NAME, "
                                               "PATRONOMIC, OCUPATE, DEPART, CHEM FROM STAFF"));
    qlonglong n = 0;
    while (Sql::next(q)) {
        for (int c = 0; c < 8; ++c)
            n += q.value(c).toString().size();
    }
    // n is a sum of string sizes and never negative, so the added term is 0.
    return secondsSince(t) + (n < 0 ? 1 : 0);
}

double openList(const QSqlDatabase& db, int people)
{
    // Constructed before t, so building the Tdm7 is not timed.
    Tdm7 dm(db);
    const auto t = Clock::now();
    const QList<StaffListRow> rows = dm.staffList().rows();
    const QSet<int> invalid = dm.invalidStaff();
    const double s = secondsSince(t);
    // Expects every person to be listed and one in ten to be waiting.
    if (rows.size() != people || invalid.size() != people / 10)
        std::printf("  !! %lld rows, %lld waiting\n", qlonglong(rows.size()),
                    qlonglong(invalid.size()));
    return s;
}

} // namespace

int main(int argc, char* argv[])
{
    Bench::Home home(argc, argv);

    std::printf("Staff grid of the room-access area, %d controllers, a right at each:\n",
                Controllers);
    // Both registers are filled before any timing.
    const QSqlDatabase small = fill(home, QStringLiteral("SMALL"), 1000);
    const QSqlDatabase large = fill(home, QStringLiteral("LARGE"), 10000);
    constexpr int Runs = 5;
    QList<double> mSmall, mLarge, tBare, tList;
    // Alternated, so that a machine busy with something else slows both alike.
    for (int run = 0; run < Runs; ++run) {
        mSmall << moves(small, 1000);
        mLarge << moves(large, 10000);
        tBare << bareSelect(large);
        tList << openList(large, 10000);
    }
    std::printf("  move at 1,000 people (rights + passes):  %.3f ms\n", median(mSmall) * 1000);
    std::printf("  move at 10,000 people:                   %.3f ms\n", median(mLarge) * 1000);
    // The targets are only printed; main returns 0 whatever the ratios are.
    std::printf("  time ratio: %.2f (target <= 2)\n", median(mLarge) / median(mSmall));
    std::printf("  bare SELECT of STAFF (10,000):           %.3f ms\n", median(tBare) * 1000);
    std::printf("  staff list opened (10,000):              %.3f ms\n", median(tList) * 1000);
    std::printf("  time ratio: %.2f (target <= 3)\n", median(tList) / median(tBare));
    return 0;
}

/*
 * Each comparison builds two databases with the same fill, times a hand-written SQL baseline on
 * one and the rights service on the other, and prints their ratio. The group grant repeats three
 * times on new databases with two controllers and no existing rights, and the best time of each
 * side is compared. The copy runs once on 255 controllers, the first holding 10,000 rights. Fills
 * and target lists are built outside the timed sections, so only the writes are measured. The
 * program returns 0 whatever the ratios.
 */
#include <QCoreApplication>
#include <QSqlQuery>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "benchsupport.h"
#include "database/sqlexec.h"
#include "staff/accessrights.h"
#include "staff/rightscopy.h"
#include "staff/staffschema.h"

// The two bulk writes of the rights service against baselines measured in the same run, each
// on its own database of the same content:
// 1. The group grant of 5,000 persons (rights, audit entries, pass marks) against 5,000 raw
//    inserts of the same rights with one prepared statement in one transaction.
// 2. A controller of 10,000 rights copied to 254 others (type mapping, schedule check, audit
//    entries, pass marks) against one raw INSERT ... SELECT per target in one transaction.
namespace {

using Bench::Clock;
using Bench::secondsSince;
constexpr int GroupStaff = 5000;
constexpr int CopyStaff = 10000;
// Targets plus the source gives 255 controllers for the copy fill, ids 1000..1254.
constexpr int Targets = 254;
// The first controller fill creates; the grant writes rights to it and the copy reads them from
// it.
constexpr int SourceDevice = 1000;

// Controllers 1000..1000+devices-1 (the first a lock, the rest turnstiles), staff with one pass
// each, and the source controller's rights when asked.
void fill(const QSqlDatabase& db, int staff, int devices, bool sourceRights)
{
    SqlTransaction tx(db);
    for (int i = 0; i < devices; ++i)
        Sql::exec(db,
                  QStringLiteral("INSERT INTO DEVICES (DEVICE_ID, TYPE, CODE, NAME, READER, "
                                 "CARDCAP) VALUES (?, ?, ?, ?, 123, 20000)"),
                  {SourceDevice + i, i == 0 ? 151 : 153, QString::number(i + 1),
                   QStringLiteral("Дверь %1").arg(i + 1)});
    Bench::fillStaff(db, staff, [](int i) {
        Bench::Person person;
        person.staffId = 100000 + i;
        person.tabNo = QString::number(i);
        person.lastName = QStringLiteral("Сотрудник %1").arg(i);
        person.cardId = 500000 + i;
        // Number and family together stay distinct: i = 65534 gives number 65535, family 1, and i
        // = 65535 gives number 1, family 2. Below 65,535 staff the family is always 1.
        person.cardNo = i % 65535 + 1;
        person.cardFam = i / 65535 + 1;
        person.valid = 1;
        return person;
    });
    if (sourceRights) {
        QSqlQuery r(db);
        r.prepare(QStringLiteral(
            "INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) VALUES (?, ?, ?, 0)"));
        for (int i = 0; i < staff; ++i) {
            r.addBindValue(SourceDevice);
            r.addBindValue(100000 + i);
            // Access values cycle 0, 1, 2, so the source holds a mix of them; the zone is always
            // 0.
            r.addBindValue(i % 3);
            r.exec();
        }
    }
    tx.commit();
}

// The same ids fill gives its staff (100000 + i), so every grant names an existing person.
QList<int> staffIds(int n)
{
    QList<int> ids;
    for (int i = 0; i < n; ++i)
        ids << 100000 + i;
    return ids;
}

} // namespace

int main(int argc, char* argv[])
{
    Bench::Home home(argc, argv);
    const RightsActor actor = RightsActor::tool(QStringLiteral("bench"));

    std::printf("Group grant of %d persons (best of three rounds)...\n", GroupStaff);
    // Start far above any real time, so the first round's values replace them.
    double bestBase = 1e9, bestOurs = 1e9;
    for (int round = 0; round < 3; ++round) {
        // Names carry the round, so each round gets its own pair of databases.
        const QSqlDatabase base = home.newDatabase(QStringLiteral("GBASE%1").arg(round));
        const QSqlDatabase ours = home.newDatabase(QStringLiteral("GOURS%1").arg(round));
        fill(base, GroupStaff, 2, false);
        fill(ours, GroupStaff, 2, false);
        const QList<int> ids = staffIds(GroupStaff);
        auto t = Clock::now();
        {
            // The baseline's time includes opening and committing its transaction.
            SqlTransaction tx(base);
            QSqlQuery q(base);
            q.prepare(QStringLiteral(
                "INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) VALUES (?, ?, ?, ?)"));
            for (int id : ids) {
                q.addBindValue(SourceDevice);
                q.addBindValue(id);
                q.addBindValue(0);
                q.addBindValue(0);
                if (!q.exec())
                    std::abort();
            }
            tx.commit();
        }
        const double tBase = secondsSince(t);
        t = Clock::now();
        // added is the count the grant returns, printed beside its time.
        const int added = AccessRights(ours, actor).grantGroup(SourceDevice, ids, 0, 0);
        const double tOurs = secondsSince(t);
        std::printf("  round %d: baseline (raw inserts, one transaction) %.3f s, group grant "
                    "(%d rights, audit, pass marks) %.3f s\n",
                    round + 1, tBase, added, tOurs);
        bestBase = std::min(bestBase, tBase);
        bestOurs = std::min(bestOurs, tOurs);
    }
    std::printf("  ratio of the best times: %.2f (target <= 2.00)\n", bestOurs / bestBase);

    std::printf("\nCopy of a %d-right controller to %d others...\n", CopyStaff, Targets);
    {
        const QSqlDatabase base = home.newDatabase(QStringLiteral("CBASE"));
        const QSqlDatabase ours = home.newDatabase(QStringLiteral("COURS"));
        fill(base, CopyStaff, Targets + 1, true);
        fill(ours, CopyStaff, Targets + 1, true);
        auto t = Clock::now();
        {
            SqlTransaction tx(base);
            // Each statement selects only the source's rows, so rows added for earlier targets are
            // not copied again: 254 × 10,000 = 2,540,000 new rows.
            for (int i = 1; i <= Targets; ++i)
                Sql::exec(base,
                          QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) "
                                         "SELECT ?, STAFF, ACCS, ZONENO FROM STAFF_LIST WHERE "
                                         "DEVICE = ?"),
                          {SourceDevice + i, SourceDevice});
            tx.commit();
        }
        const double tBase = secondsSince(t);
        // Built before the timer, so only the copy itself is measured.
        QList<CopyTarget> targets;
        for (int i = 1; i <= Targets; ++i)
            targets << CopyTarget{SourceDevice + i, CopyMode::Add};
        t = Clock::now();
        const QStringList problems = RightsCopy(ours, actor).copyDevice(SourceDevice, targets);
        const double tOurs = secondsSince(t);
        // Counted in the service's database: the source's 10,000 rows plus whatever the copy
        // added.
        const qint64 rows =
            Sql::scalar(ours, QStringLiteral("SELECT COUNT(*) FROM STAFF_LIST")).toLongLong();
        std::printf("  baseline (raw INSERT ... SELECT, one transaction): %.2f s\n", tBase);
        std::printf("  copy (%lld rights in all, %d problems): %.2f s\n", rows,
                    int(problems.size()), tOurs);
        std::printf("  ratio: %.2f (target <= 3.00)\n", tOurs / tBase);
    }
    return 0;
}

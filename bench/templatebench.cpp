#include <QCoreApplication>
#include <QSqlQuery>
#include <chrono>
#include <cstdio>

#include "benchsupport.h"
#include "configuration/accesstemplates.h"
#include "database/sqlexec.h"

// Applying an access template of 50 controllers to 5,000 people (each person's change all or
// nothing) against one set-based INSERT ... SELECT of the same 250,000 rights into an identical
// database, measured in the same run. Two cases: people without rights (every right is added)
// and people who already hold rights on half the controllers and on others outside the
// template (rights are updated, added and prohibited).
namespace {

using Bench::Clock;
using Bench::median;
using Bench::secondsSince;
constexpr int People = 5000;
constexpr int Controllers = 50;
constexpr int FirstDevice = 1000;
constexpr int FirstPerson = 100000;
constexpr int ModelPerson = 99999;

// 60 controllers, the people, the model person's rights on the first 50 and, when asked, the
// people's own rights on controllers 25..59.
int fill(const QSqlDatabase& db, bool priorRights)
{
    SqlTransaction tx(db);
    QSqlQuery dev(db), staff(db), right(db);
    dev.prepare(QStringLiteral("INSERT INTO DEVICES (DEVICE_ID, TYPE, CODE, NAME, READER, "
                               "CARDCAP) VALUES (?, 151, ?, ?, 123, 2000)"));
    for (int i = 0; i < Controllers + 10; ++i) {
        dev.bindValue(0, FirstDevice + i);
        dev.bindValue(1, QString::number(i + 1));
        dev.bindValue(2, QStringLiteral("Дверь %1").arg(i + 1));
        dev.exec();
    }
    staff.prepare(QStringLiteral("INSERT INTO STAFF (STAFF_ID, LAST_NAME) VALUES (?, ?)"));
    right.prepare(QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) VALUES "
                                 "(?, ?, ?, ?)"));
    for (int p = -1; p < People; ++p) {
        const int id = p < 0 ? ModelPerson : FirstPerson + p;
        staff.bindValue(0, id);
        staff.bindValue(1, QStringLiteral("Сотрудник %1").arg(id));
        staff.exec();
        const int from = p < 0 ? 0 : Controllers / 2;
        const int to = p < 0 ? Controllers : Controllers + 10;
        if (p >= 0 && !priorRights)
            continue;
        for (int d = from; d < to; ++d) {
            right.bindValue(0, FirstDevice + d);
            right.bindValue(1, id);
            right.bindValue(2, p < 0 ? d % 3 : 0);
            right.bindValue(3, p < 0 ? d % 8 : 1);
            right.exec();
        }
    }
    tx.commit();
    int global = 0;
    AccessTemplates(db).create(QStringLiteral("Шаблон"), ModelPerson, &global);
    if (!priorRights) // the model's own rights are not part of what is measured
        Sql::exec(db, QStringLiteral("DELETE FROM STAFF_LIST"));
    return global;
}

// The people's rights as before a run: none, or 35 each (controllers 25..59).
void resetRights(const QSqlDatabase& db, bool priorRights)
{
    SqlTransaction tx(db);
    Sql::exec(db, QStringLiteral("DELETE FROM STAFF_LIST WHERE STAFF >= ?"), {FirstPerson});
    if (priorRights)
        Sql::exec(db,
                  QStringLiteral("INSERT INTO STAFF_LIST (STAFF, DEVICE, ACCS, ZONENO) SELECT "
                                 "s.STAFF_ID, d.DEVICE_ID, 0, 1 FROM STAFF s, DEVICES d WHERE "
                                 "s.STAFF_ID >= ? AND d.DEVICE_ID >= ?"),
                  {FirstPerson, FirstDevice + Controllers / 2});
    tx.commit();
}

double baseline(const QSqlDatabase& db, int global)
{
    const auto t = Clock::now();
    SqlTransaction tx(db);
    Sql::exec(db,
              QStringLiteral("INSERT INTO STAFF_LIST (STAFF, DEVICE, ACCS, ZONENO) "
                             "SELECT s.STAFF_ID, r.DEVICE, r.ACCS, r.ZONENO FROM STAFF s, "
                             "RSHABLON r WHERE r.SHABLON_ID = ? AND s.STAFF_ID >= ?"),
              {global, FirstPerson});
    tx.commit();
    return secondsSince(t);
}

double applyTemplate(const QSqlDatabase& db, int global)
{
    QList<int> ids;
    for (int p = 0; p < People; ++p)
        ids << FirstPerson + p;
    const auto t = Clock::now();
    const AccessTemplates::ApplyReport r = AccessTemplates(db).apply(global, ids);
    const double s = secondsSince(t);
    if (r.applied != People)
        std::printf("  !! %d people applied, %lld failed\n", r.applied,
                    qlonglong(r.failures.size()));
    return s;
}

qlonglong rightsCount(const QSqlDatabase& db)
{
    return Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM STAFF_LIST WHERE STAFF >= ?"),
                       {FirstPerson})
        .toLongLong();
}

} // namespace

int main(int argc, char* argv[])
{
    Bench::Home home(argc, argv);

    std::printf("Template of %d controllers applied to %d people:\n", Controllers, People);
    constexpr int Runs = 5;
    for (bool prior : {false, true}) {
        const QString tag = prior ? QStringLiteral("P") : QStringLiteral("N");
        const QSqlDatabase base = home.newDatabase(QStringLiteral("BASE") + tag);
        const QSqlDatabase ours = home.newDatabase(QStringLiteral("OURS") + tag);
        const int gBase = fill(base, false);
        const int gOurs = fill(ours, prior);
        QList<double> tBase, tOurs;
        qlonglong nBase = 0, nOurs = 0;
        // Alternated, so that a machine busy with something else slows both alike.
        for (int run = 0; run < Runs; ++run) {
            resetRights(base, false);
            tBase << baseline(base, gBase);
            nBase = rightsCount(base);
            resetRights(ours, prior);
            tOurs << applyTemplate(ours, gOurs);
            nOurs = rightsCount(ours);
        }
        std::printf("\n  %s (median of %d runs)\n",
                    prior ? "people holding 35 rights each (25 in the template)"
                          : "people without rights",
                    Runs);
        std::printf("  baseline (one INSERT ... SELECT, %lld rights): %.3f s\n", nBase,
                    median(tBase));
        std::printf("  ApplyAccessTemplate (%lld rights):             %.3f s\n", nOurs,
                    median(tOurs));
        std::printf("  time ratio: %.2f (target <= 3)\n", median(tOurs) / median(tBase));
    }
    return 0;
}

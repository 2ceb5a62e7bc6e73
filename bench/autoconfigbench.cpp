/*
 * Times writing the rows for 128 newly found controllers in two ways, and exits with 1 when
 * auto-configuration takes more than three times the raw baseline. planFor builds the same plan
 * for both paths before the clock starts, so only the writes are timed. raw writes DEVICES, TZONE
 * and TZONELIST through three prepared statements between BEGIN IMMEDIATE and COMMIT, while ours
 * hands the plan to AutoConfig::apply. Each round creates two fresh databases, so neither path
 * sees the other's rows.
 */
#include <QCoreApplication>
#include <QSqlQuery>
#include <chrono>
#include <cstdio>

#include "benchsupport.h"
#include "configuration/autoconfig.h"
#include "configuration/timezones.h"
#include "controllers/drivergateway.h"
#include "database/lists.h"
#include "database/sqlexec.h"

// The database phase of an auto-configuration that finds 128 new controllers (128 DEVICES rows,
// 9 zones and 168 intervals each: 22,656 zone rows) against the same rows written raw with
// prepared statements in one transaction. Prints the median times and their ratio.
namespace {

using Bench::Clock;
using Bench::median;
using Bench::secondsSince;
// Also printed in the report's first line.
constexpr int Controllers = 128;
constexpr int Rounds = 3;

AutoConfigPlan planFor(const QSqlDatabase& db)
{
    QList<TDriverRec> found;
    // The second value cycles through 1..5: n = 1 gives 1, n = 5 gives 5, n = 6 gives 1 again.
    for (int n = 1; n <= Controllers; ++n)
        found.append({n, quint8(1 + (n - 1) % 5), 0, 3});
    // The first list passed is empty, and the device types are loaded from db itself, so both
    // databases of a round get plans built from the same inputs.
    return AutoConfig::plan({}, found, Lists(db).LoadDeviceTypes(), {123, 124});
}

double ours(const QSqlDatabase& db)
{
    const AutoConfigPlan plan = planFor(db);
    const auto t = Clock::now();
    // The only timed step; the plan was made before t was taken.
    AutoConfig(db, DriverGateway::current()).apply(plan);
    return secondsSince(t);
}

double raw(const QSqlDatabase& db)
{
    const AutoConfigPlan plan = planFor(db);
    const auto t = Clock::now();
    // IMMEDIATE takes the write lock at the start, so every insert below runs in this one
    // transaction.
    Sql::exec(db, QStringLiteral("BEGIN IMMEDIATE"));
    QSqlQuery dev(db), zone(db), interval(db);
    dev.prepare(QStringLiteral(
        "INSERT INTO DEVICES (DEVICE_ID, TYPE, CODE, NAME, READER, CARDCAP, ABOUT, T_OPEN, "
        "T_UNBLOCK, SOUND, TYPE_DU, ORIENT, ORIENTDU, NAMEIN, NAMEOUT, ABSENT, CARDALLOW, "
        "CARDLOAD, CTRLTIMZONES, ANTIPASS, IMPULS_STAT) VALUES (?, ?, ?, ?, ?, ?, '', 15, 2, 1, 1, "
        "0, 1, 'Вход', 'Выход', 0, 0, 0, 0, 0, 0)"));
    zone.prepare(QStringLiteral("INSERT INTO TZONE (DEVICE_ID, ZONENO, NAME) VALUES (?, ?, ?)"));
    interval.prepare(QStringLiteral("INSERT INTO TZONELIST (ID, DEVICE_ID, ZONENO, DAY_NO, "
                                    "TIMEBEG, TIMEEND) VALUES (?, ?, ?, ?, ?, ?)"));
    // Pre-incremented in the loop, so the first device gets 1001.
    int id = 1000;
    for (const AutoConfigPlan::NewDevice& n : plan.added) {
        ++id;
        for (const QVariant& v : QVariantList{id, n.type, n.code, n.name, n.reader, n.cardCap})
            dev.addBindValue(v);
        dev.exec();
        // Zones 0..FreeZone inclusive each get one TZONE row, but FreeZone gets no intervals. With
        // the 9 zones of the description, that is 8 zones × 7 days × 3 = 168 intervals, or 177
        // rows per device and 177 × 128 = 22,656 in all.
        for (int z = 0; z <= TimeZones::FreeZone; ++z) {
            zone.addBindValue(id);
            zone.addBindValue(z);
            zone.addBindValue(TimeZones::defaultZoneName(z));
            zone.exec();
            if (z == TimeZones::FreeZone)
                continue;
            for (int day = 1; day <= 7; ++day)
                for (int i = 0; i < 3; ++i) {
                    // The interval's ID is its index 0..2 within the day, and both of its times
                    // are midnight.
                    for (const QVariant& v : QVariantList{i, id, z, day, QStringLiteral("00:00:00"),
                                                          QStringLiteral("00:00:00")})
                        interval.addBindValue(v);
                    interval.exec();
                }
        }
    }
    Sql::exec(db, QStringLiteral("COMMIT"));
    return secondsSince(t);
}

} // namespace

int main(int argc, char* argv[])
{
    Bench::Home home(argc, argv);

    QList<double> base, config;
    qint64 zoneRows = 0;
    // Databases are named BASE<r> and OURS<r>, so every round writes into empty ones.
    for (int r = 0; r < Rounds; ++r) {
        const QSqlDatabase b = home.newDatabase(QStringLiteral("BASE%1").arg(r));
        const QSqlDatabase o = home.newDatabase(QStringLiteral("OURS%1").arg(r));
        base << raw(b);
        config << ours(o);
        // Overwritten each round, so the count printed is the last auto-configured database's.
        zoneRows = Sql::scalar(o, QStringLiteral("SELECT (SELECT COUNT(*) FROM TZONE) + (SELECT "
                                                 "COUNT(*) FROM TZONELIST)"))
                       .toLongLong();
    }
    const double tb = median(base), to = median(config);
    std::printf("Auto-configuration, database phase, %d new controllers (%lld zone rows):\n",
                Controllers, zoneRows);
    std::printf("  baseline (raw prepared inserts, one transaction): %.3f s\n", tb);
    std::printf("  auto-configuration (one transaction):             %.3f s\n", to);
    std::printf("  ratio: %.2f (target <= 3.0)\n", to / tb);
    // The exit status carries the check: 0 when the ratio is at most 3.0, 1 otherwise.
    return to / tb <= 3.0 ? 0 : 1;
}

/*
 * Sets up 128 simulated controllers, registers them in a new database through the automatic
 * configuration, and checks that the monitor core sees all of them before timing anything. Each
 * round times the bare driver-list reads first and then the same number of poll ticks, so both
 * share that round's machine load, and the medians of the rounds are compared. The second half
 * adds 50,000 staff and a card list for controller 2, then times the raw join against the core's
 * card rows. The exit code is 2 when setup fails, 1 when either ratio exceeds 1.5, and 0
 * otherwise.
 */
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>

#include "benchsupport.h"
#include "configuration/autoconfig.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"
#include "database/lists.h"
#include "database/sqlexec.h"
#include "monitor/monitorcore.h"
#include "simulator/simdriver.h"

// A monitor poll tick over 128 controllers (the in-process driver, no command delay) against
// the bare driver-list read it is built on: the tick adds no database work. Prints the median
// of a few rounds of 1,000 each and their ratio.
// bench_monitor [ROUNDS] (default 5).
namespace {

using Bench::Clock;
using Bench::median;
using Bench::secondsSince;
// Must equal the count the core reports after attaching the driver list, or main exits with 2.
constexpr int Controllers = 128;
constexpr int Ticks = 1000;

} // namespace

int main(int argc, char* argv[])
{
    Bench::Home home(argc, argv);
    const int rounds = int(Bench::countArgument(argc, argv, 5, 1, INT_MAX));

    const QSqlDatabase db = home.newDatabase(QStringLiteral("MON"));

    SimConfig config;
    config.delayMs = 0;
    QList<TDriverRec> found;
    for (int n = 1; n <= Controllers; ++n) {
        // Models cycle 1..5: controller 1 gets model 1, controller 5 gets 5 and controller 6 gets
        // 1 again. The simulator and the list handed to the plan get the same model per
        // controller.
        const int model = 1 + (n - 1) % 5;
        config.controllers.append({n, model, 1000});
        found.append({n, quint8(model), 0, 3});
    }
    if (ConnectDriverInProcess(std::make_shared<SimDriver>(config), 1) != 0)
        return 2;
    AutoConfig(db, DriverGateway::current())
        .apply(AutoConfig::plan({}, found, Lists(db).LoadDeviceTypes(), {123, 124}));

    MonitorCore core(db);
    core.load();
    if (core.attachDriverList() != 0 || core.count() != Controllers)
        return 2;

    QList<double> bare, ticks;
    for (int r = 0; r < rounds; ++r) {
        auto t = Clock::now();
        for (int i = 0; i < Ticks; ++i) {
            // Declared inside the loop, so each read starts from an empty list.
            QList<TDriverRec> list;
            DriverGateway::current().readDriverList(list);
        }
        bare << secondsSince(t);
        t = Clock::now();
        for (int i = 0; i < Ticks; ++i)
            core.pollAll();
        ticks << secondsSince(t);
    }
    const double tb = median(bare), tt = median(ticks);
    std::printf("Monitor poll tick, %d controllers, %d ticks:\n", Controllers, Ticks);
    std::printf("  baseline (bare driver-list reads): %.3f s\n", tb);
    std::printf("  poll ticks:                        %.3f s\n", tt);
    std::printf("  ratio: %.2f (target <= 1.5)\n", tt / tb);

    // The card grid of a controller holding 2,000 cards among 50,000 staff against the bare
    // join it runs.
    const int deviceId = core.at(core.rowOfNumber(2)).deviceId;
    {
        // Staff and card-list rows go in under one transaction, before any timing.
        SqlTransaction t(db);
        Bench::fillStaff(db, 50000, [](int p) {
            const int i = p + 1;
            Bench::Person person;
            person.staffId = i;
            person.tabNo = QString::number(i);
            person.lastName = QStringLiteral("Фамилия%1").arg(i);
            person.firstName = QStringLiteral("Имя");
            person.cardId = 100000 + i;
            person.cardNo = i;
            person.cardFam = 12;
            person.valid = true;
            person.isDel = false;
            return person;
        });
        QSqlQuery list(db);
        list.prepare(QStringLiteral(
            "INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) VALUES (?, ?, 0, 0)"));
        // i = 25, 50, ..., 50000 gives 2,000 rows with card ids 100025..150000, and each matches a
        // card made above (card id 100000 + i).
        for (int i = 25; i <= 50000; i += 25) {
            list.addBindValue(deviceId);
            list.addBindValue(100000 + i);
            list.exec();
        }
        t.commit();
    }
    QList<double> join, grid;
    int shown = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t = Clock::now();
        QSqlQuery q = Sql::exec(
            db,
            QStringLiteral("SELECT C.CARD_ID, C.CARD_NO, C.CARD_FAM, L.ACCS, L.ZONENO, C.VALID, "
                           "S.LAST_NAME, S.FIRST_NAME, S.PATRONOMIC FROM CARD_LIST L INNER "
                           "JOIN CARDS C ON (L.CARD = C.CARD_ID) LEFT JOIN STAFF S ON "
                           "(S.STAFF_ID = C.STAFF) WHERE L.DEVICE = ? ORDER BY C.CARD_NO, "
                           "C.CARD_FAM"),
            {deviceId});
        int n = 0;
        // Every row is fetched and a column read, so the baseline pays for the whole result and
        // not just for starting the query.
        while (q.next())
            n += q.value(1).toInt() > 0;
        join << secondsSince(t);
        t = Clock::now();
        // Only the last round's count is kept for printing.
        shown = int(core.cards(deviceId).size());
        grid << secondsSince(t);
    }
    const double tj = median(join), tg = median(grid);
    std::printf("Card grid, %d cards among 50000 staff:\n", shown);
    std::printf("  baseline (bare join):   %.4f s\n", tj);
    std::printf("  monitor's card rows:    %.4f s\n", tg);
    std::printf("  ratio: %.2f (target <= 1.5)\n", tg / tj);
    DisconnectDriver();
    // Exit 1 when either ratio exceeds 1.5; the timings are printed in every case.
    return tt / tb <= 1.5 && tg / tj <= 1.5 ? 0 : 1;
}

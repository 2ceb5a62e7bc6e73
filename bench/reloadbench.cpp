#include <QCoreApplication>
#include <QSqlQuery>
#include <cstdio>
#include <ctime>
#include <memory>

#include "benchsupport.h"
#include "controllers/dmf.h"
#include "controllers/drivergateway.h"
#include "controllers/tcardlist.h"
#include "database/sqlexec.h"
#include "simulator/simconfig.h"
#include "simulator/simdriver.h"

// The reload of every controller's card list (5,000 people with a pass and a right at each of
// 64 controllers) against the bare driver calls that carry the same lists, one call per
// controller through the same in-process gateway, its fixed pause after each list included.
// Rounds alternate, so a busy machine slows both alike.
namespace {

using Bench::Clock;
using Bench::median;
using Bench::secondsSince;
constexpr int Controllers = 64;
constexpr int FirstDevice = 1000;
constexpr int FirstPerson = 100000;
constexpr double SettleSeconds = 0.1; // the gateway's pause after each list

void fill(const QSqlDatabase& db, int people)
{
    SqlTransaction tx(db);
    QSqlQuery dev(db);
    dev.prepare(QStringLiteral("INSERT INTO DEVICES (DEVICE_ID, TYPE, CODE, NAME, READER, "
                               "CARDCAP, NAMEOUT, ABSENT) VALUES (?, 151, ?, ?, 123, 65000, '0', "
                               "0)"));
    for (int i = 0; i < Controllers; ++i) {
        dev.bindValue(0, FirstDevice + i);
        dev.bindValue(1, QString::number(i + 1));
        dev.bindValue(2, QStringLiteral("Дверь %1").arg(i + 1));
        if (!dev.exec())
            std::abort();
    }
    Bench::fillStaff(db, people, [](int p) {
        Bench::Person person;
        person.staffId = person.cardId = FirstPerson + p;
        person.lastName = QStringLiteral("Сотрудник%1").arg(p);
        person.cardNo = p % 65535 + 1;
        person.cardFam = p / 65535 + 1;
        person.valid = 1;
        person.isDel = 0;
        return person;
    });
    Sql::exec(db, QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) SELECT "
                                 "D.DEVICE_ID, S.STAFF_ID, CASE WHEN S.STAFF_ID % 50 = 0 THEN 2 "
                                 "ELSE 0 END, S.STAFF_ID % 4 FROM DEVICES D, STAFF S"));
    tx.commit();
}

// The lists the reload sends, built beforehand from the same rows.
QList<QList<TCardRec>> lists(const QSqlDatabase& db)
{
    QList<QList<TCardRec>> all;
    for (int i = 0; i < Controllers; ++i) {
        TCardList list;
        QSqlQuery q = Sql::exec(db,
                                QStringLiteral("SELECT C.CARD_NO, C.CARD_FAM, S.ACCS, S.ZONENO "
                                               "FROM STAFF_LIST S INNER JOIN CARDS C ON "
                                               "(S.STAFF = C.STAFF) WHERE S.DEVICE = ?"),
                                {FirstDevice + i});
        while (Sql::next(q))
            list.AddCard(q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(),
                         q.value(3).toInt());
        all << list.records();
    }
    return all;
}

// The CPU time of the whole process (every thread): on a machine others share, the wall time
// of the reload waits for the processor, the driver's pauses do not.
double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

double bareCalls(DriverGateway& gateway, const QList<QList<TCardRec>>& all, QList<double>& cpu)
{
    const double c = cpuSeconds();
    const auto t = Clock::now();
    for (int i = 0; i < Controllers; ++i)
        if (gateway.loadCardList(false, i + 1, all[i]) != 0)
            std::abort();
    cpu << cpuSeconds() - c;
    return secondsSince(t);
}

double reload(TDMF& dmf, QList<double>& cpu)
{
    const double c = cpuSeconds();
    const auto t = Clock::now();
    if (dmf.ReloadAllDevices(nullptr))
        std::abort(); // stopped on a capacity
    cpu << cpuSeconds() - c;
    return secondsSince(t);
}

} // namespace

int main(int argc, char* argv[])
{
    Bench::Home home(argc, argv);
    const int rounds = int(Bench::countArgument(argc, argv, 5, 1, 100));
    constexpr int People = 5000;
    std::printf("Card lists of %d controllers, %d people with a right at each...\n", Controllers,
                People);
    const QSqlDatabase db = home.newDatabase(QStringLiteral("RELOAD"));
    fill(db, People);
    const QList<QList<TCardRec>> all = lists(db);

    SimConfig config;
    config.delayMs = 0;
    for (int i = 0; i < Controllers; ++i)
        config.controllers.append({i + 1, 1, 65000});
    DriverGateway gateway;
    if (gateway.connectInProcess(std::make_shared<SimDriver>(config), 1) != 0) {
        std::fprintf(stderr, "in-process driver did not connect\n");
        return 1;
    }
    DriverGateway::setCurrent(&gateway);
    TDMF dmf(db);
    QList<double> bare, full, bareCpu, fullCpu;
    for (int r = 0; r < rounds; ++r) {
        bare << bareCalls(gateway, all, bareCpu);
        full << reload(dmf, fullCpu);
    }
    if (dmf.failures() != 0) {
        std::fprintf(stderr, "%d controllers failed\n", dmf.failures());
        return 1;
    }
    const qint64 loaded =
        Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM CARD_LIST")).toLongLong();
    DriverGateway::setCurrent(nullptr);
    gateway.disconnectDriver();
    if (loaded != qint64(Controllers) * People) {
        std::fprintf(stderr, "CARD_LIST holds %lld rows\n", loaded);
        return 1;
    }
    const double pauses = Controllers * SettleSeconds;
    std::printf("  (median of %d rounds, alternating)\n", rounds);
    std::printf("  bare driver calls, pauses included:   %.3f s\n", median(bare));
    std::printf("  of which the required pauses:          %.3f s\n", pauses);
    std::printf("  reload of every controller:            %.3f s\n", median(full));
    std::printf("  time ratio against the calls with pauses: %.2f (target <= 1.5)\n",
                median(full) / median(bare));
    std::printf("  time ratio against the calls without:     %.2f\n",
                (median(full) - pauses) / qMax(0.001, median(bare) - pauses));
    // What an idle machine would show: the calls' wall time with the reload's own processor
    // time over theirs added.
    std::printf("  processor time: calls %.3f s, reload %.3f s; calls + the reload's extra "
                "processor time against the calls: %.2f\n",
                median(bareCpu), median(fullCpu),
                (median(bare) + median(fullCpu) - median(bareCpu)) / median(bare));
    return 0;
}

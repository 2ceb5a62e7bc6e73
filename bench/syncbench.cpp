#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <chrono>
#include <cstdio>

#include "benchsupport.h"
#include "controllers/dmf.h"
#include "controllers/eventstore.h"
#include "controllers/journalspool.h"
#include "database/sqlexec.h"

// The synchronisation's two bulk paths against baselines measured in the same run:
// 1. Journals of 255 controllers x 4000 events, each kept in the spool and stored with card,
//    holder and event-code resolution, several journals per transaction, against the same
//    journals' events inserted raw with one prepared statement in one transaction.
// 2. The pass check over 50,000 cards and 500,000 rights against one indexed pass over
//    CARD_LIST.
namespace {

using Bench::Clock;
using Bench::median;
using Bench::secondsSince;
// Controllers (journals) in the run: bench_sync [CONTROLLERS], at most 255.
int Controllers = 255;
constexpr int EventsPerJournal = 4000;
constexpr int JournalCards = 20000;
constexpr int CheckCards = 50000;
constexpr int RightsPerPerson = 10;

double baselineInsert(const QSqlDatabase& db, const QVector<QVector<qint32>>& journals)
{
    const auto t = Clock::now();
    SqlTransaction tx(db);
    QSqlQuery ins(db);
    ins.prepare(QStringLiteral("INSERT INTO EVENTS (EV_ID, EV_DATE, EV_TIME, EV_TYPE, EV_CODE, "
                               "NCARD, FCARD, DEVICE, CARD, STAFF) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                               "?, ?)"));
    qint64 id = 1;
    for (const QVector<qint32>& raw : journals)
        for (int i = 0; i < raw.size() / 11; ++i) {
            const qint32* v = raw.constData() + i * 11;
            ins.bindValue(0, id++);
            ins.bindValue(1, QDate(v[5], v[4], v[3]).toString(QStringLiteral("yyyy-MM-dd")));
            ins.bindValue(2, QTime(v[2], v[1], v[0]).toString(QStringLiteral("HH:mm:ss")));
            ins.bindValue(3, v[7]);
            ins.bindValue(4, v[8]);
            ins.bindValue(5, v[10]);
            ins.bindValue(6, v[9]);
            ins.bindValue(7, 1000 + v[6]);
            ins.bindValue(8, QVariant(QMetaType::fromType<int>()));
            ins.bindValue(9, QVariant(QMetaType::fromType<int>()));
            if (!ins.exec())
                std::abort();
        }
    tx.commit();
    return secondsSince(t);
}

// What the synchronisation does with each fetched journal: identifiers reserved, the journal
// spooled durably, the driver's delete confirmed; then, as the reading of all controllers does,
// the spooled journals committed 16 at a time and their spool files removed after the commit.
double spoolSeconds = 0, reserveSeconds = 0, commitSeconds = 0;
constexpr int JournalsPerCommit = 16;

double storeJournals(const QSqlDatabase& db, const QString& spoolDir,
                     const QVector<QVector<qint32>>& journals, int* stored)
{
    JournalSpool spool(spoolDir);
    EventStore store(db);
    QList<SpooledJournal> waiting;
    const auto commit = [&] {
        QList<SpooledJournal*> batch;
        for (SpooledJournal& j : waiting)
            batch << &j;
        const auto c0 = Clock::now();
        for (const EventStore::Result& r : store.storeMany(batch))
            *stored += r.stored;
        commitSeconds += secondsSince(c0);
        for (const SpooledJournal& j : waiting)
            spool.remove(j);
        waiting.clear();
    };
    const auto t = Clock::now();
    for (const QVector<qint32>& raw : journals) {
        SpooledJournal j;
        j.database = db.databaseName();
        j.mode = SpooledJournal::DeviceRow;
        j.deviceId = 1000 + raw[6];
        j.controller = raw[6];
        j.forgotten = false;
        j.raw = raw;
        const auto r0 = Clock::now();
        j.firstId = store.reserveIds(j.count());
        reserveSeconds += secondsSince(r0);
        QString error;
        const auto s0 = Clock::now();
        if (!spool.write(j, &error) || !spool.markForgotten(j))
            std::abort();
        spoolSeconds += secondsSince(s0);
        waiting << j;
        if (waiting.size() == JournalsPerCommit)
            commit();
    }
    commit();
    return secondsSince(t);
}

void fillRights(const QSqlDatabase& db)
{
    SqlTransaction tx(db);
    Sql::exec(db, QStringLiteral("DELETE FROM CARDS"));
    QSqlQuery cards(db), rights(db), loaded(db);
    cards.prepare(QStringLiteral(
        "INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, VALID) VALUES (?, ?, ?, ?, 0)"));
    rights.prepare(
        QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) VALUES (?, ?, ?, ?)"));
    loaded.prepare(
        QStringLiteral("INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) VALUES (?, ?, ?, ?)"));
    QRandomGenerator rnd(5);
    for (int p = 0; p < CheckCards; ++p) {
        cards.bindValue(0, 300000 + p);
        cards.bindValue(1, 400000 + p);
        cards.bindValue(2, 1 + p % 60000);
        cards.bindValue(3, 10 + p / 60000);
        cards.exec();
        const int first = int(rnd.bounded(Controllers - RightsPerPerson));
        for (int k = 0; k < RightsPerPerson; ++k) {
            const int dev = 1001 + first + k;
            const int zone = int(rnd.bounded(4));
            rights.bindValue(0, dev);
            rights.bindValue(1, 400000 + p);
            rights.bindValue(2, 0);
            rights.bindValue(3, zone);
            rights.exec();
            if (rnd.bounded(50) == 0)
                continue; // not loaded
            loaded.bindValue(0, dev);
            loaded.bindValue(1, 300000 + p);
            loaded.bindValue(2, 0);
            loaded.bindValue(3, rnd.bounded(100) == 0 ? zone + 1 : zone);
            loaded.exec();
        }
    }
    tx.commit();
}

} // namespace

int main(int argc, char* argv[])
{
    Bench::Home home(argc, argv);
    Controllers = int(Bench::countArgument(argc, argv, Controllers, 1, 255));

    std::printf("Preparing %d journals of %d events...\n", Controllers, EventsPerJournal);
    const QVector<QVector<qint32>> journals =
        Bench::makeJournals(Controllers, EventsPerJournal, JournalCards);
    const QSqlDatabase base = home.newDatabase(QStringLiteral("BASE"));
    const QSqlDatabase ours = home.newDatabase(QStringLiteral("OURS"));
    Bench::fillJournalInstallation(base, Controllers, JournalCards);
    Bench::fillJournalInstallation(ours, Controllers, JournalCards);
    const double events = double(Controllers) * EventsPerJournal;

    const double tBase = baselineInsert(base, journals);
    int stored = 0;
    const double tOurs =
        storeJournals(ours, home.path() + QStringLiteral("/spool"), journals, &stored);
    const qint64 resolved =
        Sql::scalar(ours, QStringLiteral("SELECT COUNT(*) FROM EVENTS WHERE CARD IS NOT NULL"))
            .toLongLong();
    std::printf("\nEvent storing, %.0f events:\n", events);
    std::printf("  baseline (raw inserts, one statement, one transaction): %.2f s, %.0f events/s\n",
                tBase, events / tBase);
    std::printf("  journals (spool + resolution, 16 per transaction):      %.2f s, %.0f events/s "
                "(%d stored, %lld with a card resolved)\n",
                tOurs, stored / tOurs, stored, resolved);
    std::printf("  of which writing the spool: %.2f s, reserving identifiers %.2f s, storing "
                "%.2f s\n",
                spoolSeconds, reserveSeconds, commitSeconds);
    std::printf("  throughput ratio: %.2f (target >= 0.40)\n", (stored / tOurs) / (events / tBase));

    std::printf("\nPreparing %d cards and %d rights...\n", CheckCards,
                CheckCards * RightsPerPerson);
    fillRights(ours);
    TDMF dmf(ours);
    QList<double> pass, check;
    for (int r = 0; r < 3; ++r) {
        auto t = Clock::now();
        const QVariant n = Sql::scalar(
            ours, QStringLiteral("SELECT COUNT(*) + SUM(C.CARD_NO) FROM CARD_LIST L INNER JOIN "
                                 "CARDS C ON (C.CARD_ID = L.CARD)"));
        pass << secondsSince(t);
        Q_UNUSED(n);
        Sql::exec(ours, QStringLiteral("UPDATE CARDS SET VALID = NULL"));
        t = Clock::now();
        dmf.CheckPasses(nullptr);
        check << secondsSince(t);
    }
    const qint64 invalid =
        Sql::scalar(ours, QStringLiteral("SELECT COUNT(*) FROM CARDS WHERE VALID = 0"))
            .toLongLong();
    std::printf("\nPass check, %d cards, %d rights (%lld passes not loaded):\n", CheckCards,
                CheckCards * RightsPerPerson, invalid);
    std::printf("  baseline (one indexed pass over CARD_LIST): %.3f s\n", median(pass));
    std::printf("  CheckPasses:                                %.3f s\n", median(check));
    std::printf("  time ratio: %.2f (target <= 3)\n", median(check) / median(pass));
    return 0;
}

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <chrono>
#include <cstdio>

#include "benchbaselines.h"
#include "benchsupport.h"
#include "controllers/dmf.h"
#include "controllers/eventstore.h"
#include "controllers/journalspool.h"
#include "database/sqlexec.h"

// The synchronisation's two bulk paths against baselines measured in the same run:
// 1. Journals of 255 controllers x 4000 events, each kept in the spool and stored with card,
//    holder and event-code resolution, several journals per transaction, against the same
//    journals' events inserted raw in one transaction through the engine's C API and through
//    Qt's driver (dates formatted beforehand).
// 2. The pass check over 50,000 cards and 500,000 rights, 1 % of the marks stale, against the
//    same join read as one plain statement.
// bench_sync [CONTROLLERS] [passes]: "passes" runs the pass check alone.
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

using Bench::EventRow;

// Through Qt's driver: one prepared statement, one transaction.
double baselineInsert(const QSqlDatabase& db, const QList<EventRow>& rows)
{
    const auto t = Clock::now();
    SqlTransaction tx(db);
    QSqlQuery ins(db);
    ins.prepare(QStringLiteral("INSERT INTO EVENTS (EV_ID, EV_DATE, EV_TIME, EV_TYPE, EV_CODE, "
                               "NCARD, FCARD, DEVICE, CARD, STAFF) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                               "?, ?)"));
    for (const EventRow& r : rows) {
        ins.bindValue(0, r.id);
        ins.bindValue(1, QString::fromLatin1(r.date));
        ins.bindValue(2, QString::fromLatin1(r.time));
        ins.bindValue(3, r.type);
        ins.bindValue(4, r.code);
        ins.bindValue(5, r.ncard);
        ins.bindValue(6, r.fcard);
        ins.bindValue(7, r.device);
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

// Event storing against raw inserts into two more databases, in five rounds of a fifth of the
// journals each, the three alternating.
void journalBench(const Bench::Home& home, const QSqlDatabase& ours)
{
    std::printf("Preparing %d journals of %d events...\n", Controllers, EventsPerJournal);
    const QVector<QVector<qint32>> journals =
        Bench::makeJournals(Controllers, EventsPerJournal, JournalCards);
    const QSqlDatabase base = home.newDatabase(QStringLiteral("BASE"));
    Bench::fillJournalInstallation(base, Controllers, JournalCards);
    const QSqlDatabase raw = home.newDatabase(QStringLiteral("RAW"));
    Bench::fillJournalInstallation(raw, Controllers, JournalCards);

    constexpr int Rounds = 5;
    QList<double> qtRate, engineRate, oursRate;
    qint64 id = 1;
    int storedAll = 0;
    for (int r = 0; r < Rounds; ++r) {
        const int from = Controllers * r / Rounds, to = Controllers * (r + 1) / Rounds;
        if (from == to)
            continue;
        const QList<EventRow> rows = Bench::eventRows(journals, from, to, id);
        id += rows.size();
        const double n = double(rows.size());
        qtRate << n / baselineInsert(base, rows);
        engineRate << n / Bench::sqliteInsert(raw.databaseName(), rows);
        int stored = 0;
        const double t = storeJournals(ours, home.path() + QStringLiteral("/spool"),
                                       journals.mid(from, to - from), &stored);
        oursRate << stored / t;
        storedAll += stored;
    }
    const qint64 resolved =
        Sql::scalar(ours, QStringLiteral("SELECT COUNT(*) FROM EVENTS WHERE CARD IS NOT NULL"))
            .toLongLong();
    std::printf("\nEvent storing, %d events in %d rounds, alternating (medians):\n",
                Controllers * EventsPerJournal, Rounds);
    std::printf("  baseline, SQLite C API (one reused INSERT, one transaction): %.0f events/s\n",
                median(engineRate));
    std::printf("  baseline, Qt's driver (one prepared INSERT, one transaction): %.0f events/s\n",
                median(qtRate));
    std::printf("  journals (spool + resolution, 16 per transaction):            %.0f events/s "
                "(%d stored, %lld with a card resolved)\n",
                median(oursRate), storedAll, resolved);
    std::printf("  of which in all: writing the spool %.2f s, reserving identifiers %.2f s, "
                "storing %.2f s\n",
                spoolSeconds, reserveSeconds, commitSeconds);
    std::printf("  throughput ratio to the C API: %.2f; to Qt's driver: %.2f (target >= 0.40)\n",
                median(oursRate) / median(engineRate), median(oursRate) / median(qtRate));
}

} // namespace

int main(int argc, char* argv[])
{
    Bench::Home home(argc, argv);
    Controllers = int(Bench::countArgument(argc, argv, Controllers, 1, 255));
    // bench_sync [CONTROLLERS] passes: the pass check alone.
    const bool journalsToo = argc < 3 || qstrcmp(argv[2], "passes") != 0;

    const QSqlDatabase ours = home.newDatabase(QStringLiteral("OURS"));
    Bench::fillJournalInstallation(ours, Controllers, JournalCards);
    if (journalsToo)
        journalBench(home, ours);
    std::printf("\nPreparing %d cards and %d rights...\n", CheckCards,
                CheckCards * RightsPerPerson);
    fillRights(ours);
    TDMF dmf(ours);
    // The set of passes whose holder's rights the devices do not match: the read any check does.
    const QString mismatched = QStringLiteral(
        "SELECT C.CARD_ID FROM STAFF_LIST S INNER JOIN CARDS C ON (C.STAFF = S.STAFF) "
        "LEFT JOIN CARD_LIST L ON (L.DEVICE = S.DEVICE AND L.CARD = C.CARD_ID) "
        "WHERE L.CARD IS NULL OR COALESCE(L.ACCS, 0) <> COALESCE(S.ACCS, 0) "
        "OR COALESCE(L.ZONENO, 0) <> COALESCE(S.ZONENO, 0)");
    Sql::exec(ours, QStringLiteral("UPDATE CARDS SET VALID = NULL"));
    dmf.CheckPasses(nullptr);
    constexpr int Rounds = 5;
    QList<double> join, update, check;
    for (int r = 0; r < Rounds; ++r) {
        // Between two checks some passes changed: 1 % of them hold a stale mark.
        Sql::exec(ours, QStringLiteral("UPDATE CARDS SET VALID = NULL WHERE CARD_ID % 100 = ?"),
                  {r});
        auto t = Clock::now();
        dmf.CheckPasses(nullptr);
        check << secondsSince(t);
        t = Clock::now();
        const QVariant n = Sql::scalar(ours, QStringLiteral("SELECT COUNT(*) FROM (") +
                                                 mismatched + QStringLiteral(") M"));
        join << secondsSince(t);
        Q_UNUSED(n);
        t = Clock::now();
        {
            SqlTransaction tx(ours);
            Sql::exec(ours, QStringLiteral("UPDATE CARDS SET VALID = CASE WHEN CARD_ID IN (") +
                                mismatched + QStringLiteral(") THEN 0 ELSE 1 END"));
            tx.commit();
        }
        update << secondsSince(t);
    }
    const qint64 invalid =
        Sql::scalar(ours, QStringLiteral("SELECT COUNT(*) FROM CARDS WHERE VALID = 0"))
            .toLongLong();
    std::printf("\nPass check, %d cards, %d rights (%lld passes not loaded), 1 %% of the marks "
                "stale, median of %d rounds, alternating:\n",
                CheckCards, CheckCards * RightsPerPerson, invalid, Rounds);
    std::printf("  baseline (the join as one plain SELECT):            %.3f s\n", median(join));
    std::printf("  the join as one UPDATE writing every pass:          %.3f s\n", median(update));
    std::printf("  CheckPasses:                                        %.3f s\n", median(check));
    std::printf("  time ratio against the SELECT: %.2f (target <= 1.5)\n",
                median(check) / median(join));
    std::printf("  time ratio against the UPDATE: %.2f\n", median(check) / median(update));
    return 0;
}

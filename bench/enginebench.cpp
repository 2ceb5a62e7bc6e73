#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>
#include <chrono>
#include <cstdio>

#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/startupstate.h"
#include "benchbaselines.h"
#include "benchsupport.h"
#include "controllers/eventstore.h"
#include "controllers/journalspool.h"
#include "database/aliasregistry.h"
#include "database/dbcreator.h"
#include "database/dbengine.h"
#include "database/sqlexec.h"
#include "database/sqlstatement.h"

// The two engines side by side in one run: 255 journals x 4000 events stored the way the
// synchronisation stores them (identifier block, card and holder resolution, one transaction per
// journal), in five rounds of a fifth of the journals, against baselines run in the same rounds
// on 25 journals' rows formatted beforehand: Qt's driver (one prepared single-row INSERT, one
// transaction per journal), SQLite's C API (one reused single-row INSERT, one transaction) and
// libpq (COPY FROM STDIN, and prepared INSERTs of 100 rows, one transaction each); and the
// start-up database check. The server is the one PGHOST, PGPORT, PGUSER and PGPASSWORD name
// (pg_virtualenv sets them); without one the benchmark says so and ends.
namespace {

using Bench::Clock;
using Bench::median;
using Bench::secondsSince;
constexpr int Controllers = 255;
constexpr int EventsPerJournal = 4000;
constexpr int JournalCards = 20000;
constexpr int BaselineJournals = 25;

// One statement on the server's maintenance database; the error text, empty when it worked.
QString onMaintenance(const QString& sql)
{
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), "bench-maint");
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open())
            failure = db.lastError().text();
        else if (QSqlQuery q(db); !sql.isEmpty() && !q.exec(sql))
            failure = q.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-maint"));
    return failure.isEmpty() ? QString() : failure.trimmed() + QLatin1Char(' ');
}

// Events per second stored.
double storeJournals(const QSqlDatabase& db, const QVector<QVector<qint32>>& journals)
{
    EventStore store(db);
    int stored = 0;
    const auto t = Clock::now();
    for (const QVector<qint32>& raw : journals) {
        SpooledJournal j;
        j.database = db.databaseName();
        j.mode = SpooledJournal::DeviceRow;
        j.deviceId = 1000 + raw[6];
        j.controller = raw[6];
        j.raw = raw;
        j.firstId = store.reserveIds(j.count());
        stored += store.store(j).stored;
    }
    return stored / secondsSince(t);
}

// The baseline: the same rows, already resolved, through one prepared single-row insert in one
// transaction per journal; events per second. The first `count` journals (the rate is what
// counts, and on a server one statement per row is slow).
double rawInsert(const QSqlDatabase& db, const QVector<QVector<qint32>>& journals, int count,
                 qint64 firstId)
{
    const QList<Bench::EventRow> rows = Bench::eventRows(journals, 0, count, firstId);
    Sql::exec(db, QStringLiteral("DELETE FROM EVENTS WHERE EV_ID >= ?"), {firstId});
    const auto t = Clock::now();
    for (int k = 0; k * EventsPerJournal < rows.size(); ++k) {
        SqlTransaction tx(db);
        SqlStatement ins(db, QStringLiteral("INSERT INTO EVENTS (EV_ID, EV_DATE, EV_TIME, "
                                            "EV_TYPE, EV_CODE, NCARD, FCARD, DEVICE, CARD, "
                                            "STAFF) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = k * EventsPerJournal; i < (k + 1) * EventsPerJournal && i < rows.size();
             ++i) {
            const Bench::EventRow& e = rows[i];
            ins.run({e.id, QString::fromLatin1(e.date), QString::fromLatin1(e.time), e.type,
                     e.code, e.ncard, e.fcard, e.device, QVariant(), QVariant()});
        }
        tx.commit();
    }
    const double rate = rows.size() / secondsSince(t);
    Sql::exec(db, QStringLiteral("DELETE FROM EVENTS WHERE EV_ID >= ?"), {firstId});
    return rate;
}

// The console's start-up check of the alias's database, median of five, in seconds.
double startupCheck()
{
    QList<double> runs;
    for (int r = 0; r < 5; ++r) {
        AppSettings settings;
        StartupState state;
        TdmSCD77 dm(settings, state);
        const auto t = Clock::now();
        if (!dm.CheckDatabase() || !state.DbAvailable || !dm.OpenOperatorList())
            std::abort();
        runs << secondsSince(t);
        dm.closeConnections();
    }
    return median(runs);
}

} // namespace

int main(int argc, char* argv[])
{
    Bench::Home home(argc, argv);

    if (const QString why = onMaintenance(QString()); !why.isEmpty()) {
        std::printf("No PostgreSQL server reachable (%s): benchmark skipped.\n"
                    "Run it under pg_virtualenv -v 15.\n",
                    qPrintable(why));
        return 0;
    }
    AliasDef server;
    server.name = QStringLiteral("SCD77");
    server.driver = QStringLiteral("POSTGRES");
    server.host = qEnvironmentVariable("PGHOST");
    server.port = qEnvironmentVariableIntValue("PGPORT");
    server.user = qEnvironmentVariable("PGUSER");
    server.database = QStringLiteral("acs_bench_%1").arg(QCoreApplication::applicationPid());
    QString why;
    if (!EnsureServerDatabase(server, &why)) {
        std::printf("%s\n", qPrintable(why));
        return 1;
    }

    std::printf("Preparing %d journals of %d events on both engines...\n", Controllers,
                EventsPerJournal);
    const QVector<QVector<qint32>> journals =
        Bench::makeJournals(Controllers, EventsPerJournal, JournalCards);
    const QString dir = home.path() + QStringLiteral("/db");
    QDir().mkpath(dir);
    if (!CreateDatabaseFiles(QStringLiteral("SCD77"), dir))
        return 1;
    const double liteCheck = startupCheck();
    if (!CreateServerDatabase(QStringLiteral("SCD77"), server))
        return 1;
    const double pgCheck = startupCheck();

    constexpr int Rounds = 5;
    constexpr qint64 BaselineIds = 20000000;
    const QList<Bench::EventRow> rows =
        Bench::eventRows(journals, 0, BaselineJournals, BaselineIds);
    const double n = double(rows.size());
    QList<double> liteRate, pgRate, liteQt, pgQt, liteApi, pgCopy, pg100;
    {
        const QSqlDatabase lite = DbEngine::openDirectory(QStringLiteral("lite"), dir);
        const QSqlDatabase pg = DbEngine::openServer(QStringLiteral("pg"), server);
        Bench::fillJournalInstallation(lite, Controllers, JournalCards);
        Bench::fillJournalInstallation(pg, Controllers, JournalCards);
        const QString clear = QStringLiteral("DELETE FROM EVENTS WHERE EV_ID >= %1").arg(BaselineIds);
        for (int r = 0; r < Rounds; ++r) {
            const int from = Controllers * r / Rounds, to = Controllers * (r + 1) / Rounds;
            const QVector<QVector<qint32>> slice = journals.mid(from, to - from);
            liteRate << storeJournals(lite, slice);
            pgRate << storeJournals(pg, slice);
            liteQt << rawInsert(lite, journals, BaselineJournals, BaselineIds);
            pgQt << rawInsert(pg, journals, BaselineJournals, BaselineIds);
            Sql::exec(lite, clear);
            liteApi << n / Bench::sqliteInsert(lite.databaseName(), rows);
            Sql::exec(lite, clear);
            Sql::exec(pg, clear);
            const double copy = Bench::postgresCopy(server.database, rows);
            Sql::exec(pg, clear);
            const double hundred = Bench::postgresInsert100(server.database, rows);
            Sql::exec(pg, clear);
            if (copy <= 0 || hundred <= 0)
                return 1;
            pgCopy << n / copy;
            pg100 << n / hundred;
        }
    }
    DbEngine::close(QStringLiteral("lite"));
    DbEngine::close(QStringLiteral("pg"));
    onMaintenance(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(server.database));

    const double events = double(Controllers) * EventsPerJournal;
    std::printf("\nEvent storing, %.0f events, one transaction per journal, %d rounds alternating "
                "(medians, events/s):\n",
                events, Rounds);
    std::printf("  SQLite:     journals %.0f; baselines: C API %.0f, Qt's driver %.0f\n",
                median(liteRate), median(liteApi), median(liteQt));
    std::printf("              ratio to the C API %.2f, to Qt's driver %.2f (target >= 0.40)\n",
                median(liteRate) / median(liteApi), median(liteRate) / median(liteQt));
    std::printf("  PostgreSQL: journals %.0f; baselines: COPY %.0f, 100-row INSERT %.0f, Qt's "
                "driver %.0f\n",
                median(pgRate), median(pgCopy), median(pg100), median(pgQt));
    std::printf("              ratio to COPY %.2f, to 100-row INSERT %.2f, to Qt's driver %.2f "
                "(target >= 0.40)\n",
                median(pgRate) / median(pgCopy), median(pgRate) / median(pg100),
                median(pgRate) / median(pgQt));
    std::printf("  (baselines over the first %d journals' rows, dates formatted beforehand)\n",
                BaselineJournals);
    std::printf("  PostgreSQL / SQLite rate: %.2f\n", median(pgRate) / median(liteRate));
    std::printf("\nStart-up database check (median of 5):\n");
    std::printf("  SQLite:     %.3f s\n", liteCheck);
    std::printf("  PostgreSQL: %.3f s\n", pgCheck);
    std::printf("  PostgreSQL / SQLite time: %.2f\n", pgCheck / liteCheck);
    return 0;
}

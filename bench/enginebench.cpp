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
// journal), and the start-up database check. The server is the one PGHOST, PGPORT, PGUSER and
// PGPASSWORD name (pg_virtualenv sets them); without one the benchmark says so and ends.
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
                 int firstId)
{
    Sql::exec(db, QStringLiteral("DELETE FROM EVENTS"));
    int stored = 0;
    const auto t = Clock::now();
    for (int k = 0; k < count && k < journals.size(); ++k) {
        const QVector<qint32>& raw = journals[k];
        SqlTransaction tx(db);
        SqlStatement ins(db, QStringLiteral("INSERT INTO EVENTS (EV_ID, EV_DATE, EV_TIME, "
                                            "EV_TYPE, EV_CODE, NCARD, FCARD, DEVICE, CARD, "
                                            "STAFF) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < EventsPerJournal; ++i) {
            const qint32* e = raw.constData() + i * 11;
            ins.run({firstId++, QDate(e[5], e[4], e[3]), QTime(e[2], e[1], e[0]), e[7], e[8], e[10],
                     e[9], 1000 + e[6], QVariant(), QVariant()});
            ++stored;
        }
        tx.commit();
    }
    return stored / secondsSince(t);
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

    double liteRate = 0, pgRate = 0, liteRaw = 0, pgRaw = 0;
    {
        const QSqlDatabase lite = DbEngine::openDirectory(QStringLiteral("lite"), dir);
        Bench::fillJournalInstallation(lite, Controllers, JournalCards);
        liteRate = storeJournals(lite, journals);
        liteRaw = rawInsert(lite, journals, BaselineJournals, 10000000);
    }
    DbEngine::close(QStringLiteral("lite"));
    {
        const QSqlDatabase pg = DbEngine::openServer(QStringLiteral("pg"), server);
        Bench::fillJournalInstallation(pg, Controllers, JournalCards);
        pgRate = storeJournals(pg, journals);
        pgRaw = rawInsert(pg, journals, BaselineJournals, 10000000);
    }
    DbEngine::close(QStringLiteral("pg"));
    onMaintenance(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(server.database));

    const double events = double(Controllers) * EventsPerJournal;
    std::printf("\nEvent storing, %.0f events, one transaction per journal:\n", events);
    std::printf(
        "  SQLite:     %.0f events/s, baseline %.0f events/s, %.2f of it (target >= 0.40)\n",
        liteRate, liteRaw, liteRate / liteRaw);
    std::printf(
        "  PostgreSQL: %.0f events/s, baseline %.0f events/s, %.2f of it (target >= 0.40)\n",
        pgRate, pgRaw, pgRate / pgRaw);
    std::printf("  (baseline: the same rows resolved beforehand, one prepared single-row insert,\n"
                "   one transaction per journal, over the first %d journals)\n",
                BaselineJournals);
    std::printf("  PostgreSQL / SQLite rate: %.2f\n", pgRate / liteRate);
    std::printf("\nStart-up database check (median of 5):\n");
    std::printf("  SQLite:     %.3f s\n", liteCheck);
    std::printf("  PostgreSQL: %.3f s\n", pgCheck);
    std::printf("  PostgreSQL / SQLite time: %.2f\n", pgCheck / liteCheck);
    return 0;
}

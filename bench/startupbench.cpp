#include <QCoreApplication>
#include <QDir>
#include <QSqlQuery>
#include <cstdio>

#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/loginprompt.h"
#include "app/recordcount.h"
#include "app/startupstate.h"
#include "benchsupport.h"
#include "database/aliasregistry.h"
#include "database/dbengine.h"
#include "database/sqlexec.h"

// The console's start-up work on a database with a large journal against the same on a new
// one, in one run: the data module's checks as the main window runs them (the database opened,
// the collation, the table check with its in-place upgrades, the operator list and the login),
// no widgets. The journal's record count, shown when the journal opens, is measured apart.
// bench_startup [EVENTS] (default 10,000,000).
namespace {

using Bench::Clock;
using Bench::median;
using Bench::secondsSince;

// The administrator of a new database, with its empty password.
class AdminLogin : public ILoginPrompt
{
public:
    bool ask(QString& name, QString& password) override
    {
        name = QStringLiteral("admin");
        password.clear();
        return true;
    }
    void focusName() override {}
};

// Events spread over ten years, written by the engine itself in one statement.
void fillJournal(const QSqlDatabase& db, qint64 events)
{
    SqlTransaction tx(db);
    Sql::exec(db,
              QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                             "WHERE i < ?) INSERT INTO EVENTS (EV_ID, EV_DATE, EV_TIME, "
                             "EV_TYPE, EV_CODE, DEVICE, NCARD, STAFF) SELECT i, date('2015-01-"
                             "01', '+' || (i % 3650) || ' days'), time('08:00:00', '+' || (i "
                             "% 36000) || ' seconds'), 1, 1, 1 + i % 64, 1000 + i % 5000, 1 + "
                             "i % 3000 FROM n"),
              {events});
    tx.commit();
}

struct Round
{
    double startup = 0;
    double count = 0;
};

// One start-up of the data module on the alias's database, then the journal's count.
Round startOnce()
{
    AppSettings settings;
    StartupState state;
    AdminLogin login;
    Round r;
    {
        TdmSCD77 dm(settings, state);
        dm.setLoginPrompt(&login);
        auto t = Clock::now();
        dm.DataModuleCreate();
        if (!dm.CheckDM77() || !state.DbAvailable) {
            std::fprintf(stderr, "start-up failed\n");
            std::exit(2);
        }
        r.startup = secondsSince(t);
        t = Clock::now();
        CountRecords(dm.mainDb(), QStringLiteral("EVENTS"));
        r.count = secondsSince(t);
    }
    return r;
}

Round medianRound(const QString& dir)
{
    AliasRegistry().setPath(QStringLiteral("SCD77"), dir);
    QList<double> s, c;
    for (int i = 0; i < 5; ++i) {
        const Round r = startOnce();
        s << r.startup;
        c << r.count;
    }
    return {median(s), median(c)};
}

} // namespace

int main(int argc, char* argv[])
{
    Bench::Home home(argc, argv);
    const qint64 events = Bench::countArgument(argc, argv, 10000000, 1000);
    AliasRegistry().createStandard(QStringLiteral("SCD77"));
    std::printf("Preparing a database of %lld events...\n", events);
    {
        const QSqlDatabase big = home.newDatabase(QStringLiteral("BIG"));
        fillJournal(big, events);
        Sql::exec(big, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        const QSqlDatabase empty = home.newDatabase(QStringLiteral("EMPTY"));
        Q_UNUSED(empty);
    }
    DbEngine::close(QStringLiteral("BIG"));
    DbEngine::close(QStringLiteral("EMPTY"));
    // A first start-up of each runs the in-place upgrades once and warms the file cache.
    const Round warmEmpty = medianRound(home.filePath(QStringLiteral("EMPTY")));
    Q_UNUSED(warmEmpty);
    const Round empty = medianRound(home.filePath(QStringLiteral("EMPTY")));
    const Round big = medianRound(home.filePath(QStringLiteral("BIG")));
    std::printf("start-up (open, checks, upgrade, operators, login): empty %.4f s, %lld events "
                "%.4f s, ratio %.2f (target <= 1.2)\n",
                empty.startup, events, big.startup,
                empty.startup > 0 ? big.startup / empty.startup : 0.0);
    std::printf("the journal's record count when it opens: empty %.4f s, %lld events %.4f s\n",
                empty.count, events, big.count);
    return 0;
}

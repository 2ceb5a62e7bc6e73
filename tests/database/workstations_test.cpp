#include <QMutex>
#include <QSet>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

#include "database/dberror.h"
#include "database/lists.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "database/tablecheck.h"
#include "dbtestutil.h"

namespace {

// Runs `work` on `n` threads at once, each with its own connection (as separate workstations
// would have); the errors they met, as text.
QStringList onWorkstations(NewDatabase& t, int n,
                           const std::function<void(const QSqlDatabase&, int)>& work)
{
    std::atomic<int> ready{0};
    QStringList errors;
    QMutex guard;
    QList<QThread*> threads;
    for (int w = 0; w < n; ++w) {
        threads << QThread::create([&, w] {
            const QString name = QStringLiteral("workstation%1").arg(w);
            try {
                const QSqlDatabase db = t.open(name);
                ++ready;
                while (ready < n)
                    QThread::yieldCurrentThread();
                work(db, w);
            } catch (const std::exception& e) {
                const QMutexLocker lock(&guard);
                errors << QString::fromUtf8(e.what());
            }
            DbEngine::close(name);
        });
    }
    for (QThread* th : threads)
        th->start();
    for (QThread* th : threads) {
        th->wait();
        delete th;
    }
    return errors;
}

} // namespace

// Two workstations store events under identifiers they take from the shared counter at the
// same time: every identifier is issued once and every event is there.
TEST(Workstations, StoringEventsAtOnceLosesNothingAndSharesNoIdentifier)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    constexpr int PerWorkstation = 150;
    const QStringList errors = onWorkstations(t, 2, [](const QSqlDatabase& db, int w) {
        Lists lists(db);
        for (int i = 0; i < PerWorkstation; ++i) {
            SqlTransaction tx(db);
            const int id = lists.NextGlobal();
            Sql::exec(db,
                      QStringLiteral("INSERT INTO EVENTS (EV_ID, EV_DATE, EV_TIME, EV_TYPE, "
                                     "EV_CODE, DEVICE) VALUES (?, ?, ?, 0, 65, ?)"),
                      {id, QDate(2024, 3, 5), QTime(9, 0, i % 60), w});
            tx.commit();
        }
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    QSqlDatabase db = t.open();
    EXPECT_EQ(Sql::scalar(db, "SELECT COUNT(*) FROM EVENTS").toInt(), 2 * PerWorkstation);
    EXPECT_EQ(Sql::scalar(db, "SELECT COUNT(DISTINCT EV_ID) FROM EVENTS").toInt(),
              2 * PerWorkstation);
    for (int w = 0; w < 2; ++w)
        EXPECT_EQ(Sql::scalar(db, "SELECT COUNT(*) FROM EVENTS WHERE DEVICE = ?", {w}).toInt(),
                  PerWorkstation);
    // The counter stands at the last identifier issued.
    EXPECT_EQ(Sql::scalar(db, "SELECT MAX(EV_ID) FROM EVENTS").toInt(),
              Sql::scalar(db, "SELECT BASE FROM LIST_EL WHERE LIST = 4 AND EL = 1").toInt());
}

// Two workstations starting on a database without ErrEvents both find it there afterwards;
// neither fails because the other created it first.
TEST(Workstations, ErrEventsIsCreatedOnceWhenTwoStartAtOnce)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    for (int round = 0; round < 5; ++round) {
        Sql::exec(t.open(), QStringLiteral("DROP TABLE ERREVENTS"));
        const QStringList errors = onWorkstations(t, 2, [](const QSqlDatabase& db, int) {
            if (!EnsureErrEvents(db))
                throw std::runtime_error("EnsureErrEvents gave false");
        });
        EXPECT_TRUE(errors.isEmpty()) << round << ": " << errors.join('\n').toStdString();
        QSqlDatabase db = t.open();
        EXPECT_TRUE(DbEngine::dialect(db).tableNames(db).contains(QStringLiteral("ERREVENTS")));
    }
}

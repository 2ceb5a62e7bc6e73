/*
 * Tests Lists, which adds and removes list items and issues identifiers from counters stored in
 * LIST_EL. It checks that a failed addition is fully undone, that users sort by name without case,
 * and that a counter blocked by another connection's write lock fails with the busy message and
 * class 19. It also checks that two processes drawing product identifiers at once never receive
 * the same one. That last test re-runs this executable as two children filtered to
 * ProductCounter.ChildAllocates, passes the directory and count through environment variables, and
 * releases both children through stdin.
 */
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSet>
#include <cstdio>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "database/classifydberror.h"
#include "database/dberror.h"
#include "database/lists.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "dbtestutil.h"

TEST(Lists, AddAndRemoveItemsKeepListAndLinksTogether)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    QSqlDatabase db = t.open();
    Lists lists(db);

    // The returned global, 185 on a fresh database, must reappear as the second department
    // returned by itemsByCode, with a null code.
    const int g = lists.addItem(167, 2, QVariant(), "Бухгалтерия", QVariant());
    EXPECT_EQ(g, 185);
    QList<ListItem> departs = lists.itemsByCode("depart");
    ASSERT_EQ(departs.size(), 2);
    EXPECT_EQ(departs[1].global, 185);
    EXPECT_EQ(departs[1].list, 6);
    EXPECT_EQ(departs[1].name, "Бухгалтерия");
    EXPECT_TRUE(departs[1].code.isNull());

    // A failing step undoes the whole addition and issues nothing.
    Sql::exec(db, "INSERT INTO CHEM_EL (PARENT, OBJ) VALUES (167, 186)");
    EXPECT_THROW(lists.addItem(167, 3, "X", "Склад", QVariant()), DbError);
    EXPECT_EQ(Sql::scalar(db, "SELECT COUNT(*) FROM LIST_EL WHERE GLOBAL = 186").toInt(), 0);
    EXPECT_EQ(lists.NextGlobal(), 186);

    lists.removeItem(167, 185);
    // itemsByCode matches codes without case: depart and DEPART reach the same list.
    departs = lists.itemsByCode("DEPART");
    ASSERT_EQ(departs.size(), 1);
    EXPECT_EQ(departs[0].global, 168);
    EXPECT_EQ(Sql::scalar(db, "SELECT COUNT(*) FROM LIST_EL WHERE GLOBAL = 185").toInt(), 0);
}

TEST(Lists, OperatorsAreOrderedByName)
{
    NewDatabase t;
    QSqlDatabase db = t.open();
    Lists lists(db);
    // The users are added out of order and in mixed case; the expected order places lower-case
    // арсеньев before Петров, so ordering goes by letter and not by case.
    lists.addItem(41, 2, QVariant(), "Петров", "SNNNNNN4");
    lists.addItem(41, 3, QVariant(), "арсеньев", "SNNNNNN4");
    QStringList names;
    for (const ListItem& i : lists.itemsByCode("USERS"))
        names << i.name;
    EXPECT_EQ(names, (QStringList{"admin", "арсеньев", "Петров"}));
}

TEST(Lists, BusyCounterGivesUpWithTheSystemMessage)
{
    NewDatabase t;
    QSqlDatabase db = t.open();
    QSqlDatabase other = t.open("other");
    // other opens a write transaction and locks LIST_EL, so NextProductId on db cannot advance the
    // counter.
    DbEngine::dialect(other).beginWrite(other); // another workstation holds the write lock
    DbEngine::dialect(other).lockTable(other, "LIST_EL");
    Lists lists(db);
    try {
        lists.NextProductId();
        FAIL() << "an identifier was issued under another writer's lock";
    } catch (const DbError& e) {
        // The two lines of the message are separated by \r\n.
        EXPECT_EQ(e.message(),
                  "Таблица LIST_EL занята др. приложением\r\nПопробуйте повторить операцию");
        EXPECT_EQ(ClassifyDbError(e), 19);
    }
    Sql::exec(other, "ROLLBACK");
    other = QSqlDatabase();
    DbEngine::close("other");
    // Once other has rolled back and closed, the counter yields 106, so the failed attempt used up
    // no identifier.
    EXPECT_EQ(lists.NextProductId(), 106);
}

// Run by ProductCounter.TwoProcessesNeverShareAnIdentifier as a child process: allocates
// ACS_DB_CHILD_COUNT identifiers on the database in ACS_DB_CHILD_DIR and prints them.
TEST(ProductCounter, ChildAllocates)
{
    // Without the directory variable this test skips, so a normal run of the suite passes over it.
    const QString dir = qEnvironmentVariable("ACS_DB_CHILD_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "only run as a child of TwoProcessesNeverShareAnIdentifier";
    const int count = qEnvironmentVariableIntValue("ACS_DB_CHILD_COUNT");
    // The parent's home (inherited ACS_HOME) names the server database of a server run.
    QSqlDatabase db = TempHome::serverEngine() ? DbEngine::openAlias("child", "SCD77")
                                               : DbEngine::openDirectory("child", dir);
    Lists lists(db);
    // Connected: say so, then wait for the parent to release both children at once, so that
    // the two really compete for the counter.
    std::printf("READY\n");
    std::fflush(stdout);
    pollfd in{STDIN_FILENO, POLLIN, 0};
    char go = 0;
    // The child waits up to 120000 ms for the parent's release byte; any result other than 1 means
    // a timeout or an error.
    ASSERT_EQ(::poll(&in, 1, 120000), 1) << "never released";
    // A read of zero bytes means the parent closed the pipe without releasing the child.
    ASSERT_EQ(::read(STDIN_FILENO, &go, 1), 1) << "released by a closed pipe";
    for (int i = 0; i < count; ++i) {
        const int id = lists.NextProductId();
        // The parent collects these ID lines from stdout.
        std::printf("ID %d\n", id);
    }
    std::fflush(stdout);
    // The handle is cleared before close so the named connection has no live copies.
    db = QSqlDatabase();
    DbEngine::close("child");
}

TEST(ProductCounter, TwoProcessesNeverShareAnIdentifier)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    // 150 per child gives 300 identifiers in all, so values 106 through 405 are expected.
    const int perChild = 150;
    QList<QProcess*> children;
    for (int i = 0; i < 2; ++i) {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ACS_DB_CHILD_DIR", t.dir);
        env.insert("ACS_DB_CHILD_COUNT", QString::number(perChild));
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=ProductCounter.ChildAllocates"});
        children << p;
    }
    // The guard kills and deletes any child still running when the test returns, including when an
    // ASSERT fails.
    const auto cleanup = qScopeGuard([&children] {
        for (QProcess* p : children) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
            delete p;
        }
    });
    // Both connected before either starts: the start barrier.
    for (QProcess* p : children) {
        bool ready = false;
        while (!ready) {
            while (!p->canReadLine())
                ASSERT_TRUE(p->waitForReadyRead(120000))
                    << "a child never got ready: " << p->readAllStandardError().toStdString();
            ready = p->readLine().trimmed() == "READY"; // after the test runner's own lines
        }
    }
    for (QProcess* p : children) {
        // One byte to each child lifts the barrier; neither is released until both have printed
        // READY.
        p->write("g");
        p->waitForBytesWritten(10000);
    }
    QSet<int> all;
    int total = 0;
    for (QProcess* p : children) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        const QList<QByteArray> lines = p->readAllStandardOutput().split('\n');
        for (const QByteArray& l : lines) {
            // Only lines beginning with ID count; any other output from the child is skipped.
            if (!l.startsWith("ID "))
                continue;
            all.insert(l.mid(3).toInt());
            ++total;
        }
    }
    EXPECT_EQ(total, 2 * perChild);
    EXPECT_EQ(all.size(), 2 * perChild); // no identifier issued twice
    // Every value from 106 on was issued exactly once.
    for (int v = 106; v < 106 + 2 * perChild; ++v)
        EXPECT_TRUE(all.contains(v)) << v;
    QSqlDatabase db = t.open();
    // The stored counter must end on the last value issued: 105 + 2 × 150 = 405.
    EXPECT_EQ(Sql::scalar(db, "SELECT BASE FROM LIST_EL WHERE GLOBAL = 21").toInt(),
              105 + 2 * perChild);
}

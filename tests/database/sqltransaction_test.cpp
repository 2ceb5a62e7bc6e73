#include <QSqlDatabase>
#include <gtest/gtest.h>

#include "database/dberror.h"
#include "database/sqlexec.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

namespace {

// A statement that fails inside a transaction must not leave the connection stuck in it: the
// transaction's end rolls it back and the next statement works (on a server, an aborted
// transaction refuses everything until it is rolled back).
TEST(SqlTransactionEnd, FailedStatementIsRolledBackAndTheConnectionGoesOn)
{
    TempHome home;
    ScriptedMessageService msg;
    ASSERT_FALSE(home.createDatabase().isEmpty());
    {
        QSqlDatabase db = home.openDatabase(QStringLiteral("tx"));
        ASSERT_TRUE(db.isOpen());
        Sql::exec(db,
                  QStringLiteral("INSERT INTO TZONE (DEVICE_ID, ZONENO, NAME) VALUES (?, ?, ?)"),
                  {1, 0, QStringLiteral("a")});
        for (int round = 0; round < 3; ++round) {
            SqlTransaction tx(db);
            Sql::exec(
                db, QStringLiteral("INSERT INTO TZONE (DEVICE_ID, ZONENO, NAME) VALUES (?, ?, ?)"),
                {1, 1, QStringLiteral("kept only if committed")});
            if (round == 0) {
                EXPECT_THROW(Sql::exec(db,
                                       QStringLiteral("INSERT INTO TZONE (DEVICE_ID, ZONENO, NAME) "
                                                      "VALUES (?, ?, ?)"),
                                       {1, 0, QStringLiteral("duplicate")}),
                             DbError);
            } else {
                // A result whose later rows fail: a server reports it (and the transaction is
                // aborted), SQLite gives NULL for the division by zero.
                try {
                    Sql::scalar(db, QStringLiteral("SELECT 10 / (v - 1) FROM (SELECT 3 AS v UNION "
                                                   "ALL SELECT 2 UNION ALL SELECT 1) t"));
                } catch (const DbError&) {
                }
            }
            if (round == 2)
                tx.rollback();
        }
        EXPECT_EQ(Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM TZONE")).toInt(), 1);
        {
            SqlTransaction tx(db);
            Sql::exec(
                db, QStringLiteral("INSERT INTO TZONE (DEVICE_ID, ZONENO, NAME) VALUES (?, ?, ?)"),
                {2, 0, QStringLiteral("b")});
            tx.commit();
        }
        EXPECT_EQ(Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM TZONE")).toInt(), 2);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tx"));
}

} // namespace

/*
 * Checks TDMF::CheckPasses on one database holding ten cards, each built from one case's
 * STAFF_LIST rights and CARD_LIST loads. Giving every case its own card lets a single check cover
 * all of them. A second check must then leave every CARDS row unwritten.
 */
#include <QSqlQuery>
#include <gtest/gtest.h>

#include "controllers/dmf.h"
#include "database/sqlexec.h"
#include "support/driverdatabasetest.h"

// The pass check marks a pass loaded (VALID 1) when every right of its holder is held by the
// controller with the same access and zone, and writes only the marks that change.
namespace {

// Fixture over DriverDatabaseTest, which supplies m_db and scalar(). It adds writes() to tell
// whether a check rewrote any pass.
class PassCheck : public DriverDatabaseTest
{
protected:
    PassCheck() : DriverDatabaseTest(QStringLiteral("acs_passcheck")) {}

    // What the engine reports of the CARDS rows' last writes: a row not written keeps it.
    QStringList writes()
    {
        QStringList out;
        // On PostgreSQL a row's xmin changes whenever the row is rewritten, so one line per card
        // is compared. The other branch relies on SQLite's total_changes(), a count of all rows
        // this connection has changed, which stays the same when nothing is written.
        if (m_db.driverName() == QLatin1String("QPSQL")) {
            QSqlQuery q = Sql::exec(
                m_db, QStringLiteral("SELECT CARD_ID, xmin::text FROM CARDS ORDER BY CARD_ID"));
            while (Sql::next(q))
                out << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
        } else {
            out << scalar(QStringLiteral("SELECT total_changes()")).toString();
        }
        return out;
    }
};

// A CARD_LIST row: what a controller device holds for the case's card.
struct Loaded
{
    int device, accs;
    QVariant zone;
};
// A STAFF_LIST row: one right of the case's holder.
struct Right
{
    int device, accs;
    QVariant zone;
};
// One card: before is its VALID as seeded (null for no mark), after is the VALID the check must
// leave.
struct Case
{
    const char* what;
    QVariant staff;
    QList<Right> rights;
    QList<Loaded> loaded;
    QVariant before;
    int after;
};

} // namespace

TEST_F(PassCheck, MarksFollowWhatTheControllersHold)
{
    // A null QVariant binds as SQL NULL, which stands for no zone, no holder or no mark.
    const QVariant none;
    const QList<Case> cases{
        {"every right held, no mark yet", 1, {{1, 0, 0}, {2, 2, 1}}, {{1, 0, 0}, {2, 2, 1}}, none,
         1},
        {"every right held, marked not loaded", 2, {{1, 0, 3}}, {{1, 0, 3}}, 0, 1},
        {"every right held, already marked", 3, {{1, 0, 3}}, {{1, 0, 3}}, 1, 1},
        {"a right not held", 4, {{1, 0, 0}, {2, 0, 0}}, {{1, 0, 0}}, 1, 0},
        {"another zone held", 5, {{1, 0, 2}}, {{1, 0, 1}}, none, 0},
        {"another access held", 6, {{1, 2, 0}}, {{1, 0, 0}}, 0, 0},
        {"no zone is zone 0", 7, {{1, 0, none}}, {{1, 0, 0}}, 0, 1},
        {"no holder", none, {}, {{1, 0, 0}}, 0, 1},
        {"a holder without rights", 9, {}, {{2, 0, 0}}, none, 1},
        {"an odd mark", 10, {{2, 0, 0}}, {{2, 0, 0}}, 2, 1},
    };
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Card id 100 + i is also the card number, so the fourth case is card 103.
        const int card = 100 + i;
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, VALID) "
                                 "VALUES (?, ?, ?, 1, ?)"),
                  {card, c.staff, card, c.before});
        for (const Right& r : c.rights)
            Sql::exec(m_db,
                      QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) VALUES "
                                     "(?, ?, ?, ?)"),
                      {r.device, c.staff, r.accs, r.zone});
        for (const Loaded& l : c.loaded)
            Sql::exec(m_db,
                      QStringLiteral("INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) VALUES "
                                     "(?, ?, ?, ?)"),
                      {l.device, card, l.accs, l.zone});
    }
    TDMF dmf(m_db);
    // No log is passed; only the database outcome is checked.
    dmf.CheckPasses(nullptr);
    EXPECT_EQ(dmf.failures(), 0);
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QVariant v =
            scalar(QStringLiteral("SELECT VALID FROM CARDS WHERE CARD_ID = ?"), {100 + i});
        EXPECT_FALSE(v.isNull());
        EXPECT_EQ(v.toInt(), cases[i].after);
    }

    // Nothing changed since: the second check writes no pass.
    const QStringList before = writes();
    dmf.CheckPasses(nullptr);
    EXPECT_EQ(writes(), before);
    // Cases one to three and seven to ten end at 1, seven in all, and the second check must not
    // have changed that.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CARDS WHERE VALID = 1")).toInt(), 7);
}

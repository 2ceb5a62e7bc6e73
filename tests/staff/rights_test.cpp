#include <gtest/gtest.h>

#include "database/sqlexec.h"
#include "staff/accessrights.h"
#include "stafffixture.h"

// The group grant adds rights and never removes anybody's.
TEST_F(StaffTest, GroupGrantKeepsExistingRights)
{
    const int device = 42;
    QList<int> existing;
    for (int i = 0; i < 3; ++i) {
        const int id = person(QStringLiteral("Был%1").arg(i));
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) VALUES "
                                 "(?, ?, ?, ?)"),
                  {device, id, 2, 3});
        existing << id;
    }
    const int a = person(QStringLiteral("Новый А")), b = person(QStringLiteral("Новый Б"));
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, VALID) VALUES "
                             "(?, ?, ?, ?, ?)"),
              {620001, a, 1, 1, true});
    EXPECT_EQ(AccessRights(m_db).grantGroup(device, {a, b, existing.first()}, 0, 0), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF_LIST WHERE DEVICE = ?"), {device}),
              5);
    // The existing right of a listed person keeps its category and zone.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF_LIST WHERE DEVICE = ? AND ACCS = 2 "
                                   "AND ZONENO = 3"),
                    {device}),
              3);
    EXPECT_FALSE(
        scalar(QStringLiteral("SELECT VALID FROM CARDS WHERE CARD_ID = ?"), {620001}).toBool());
}

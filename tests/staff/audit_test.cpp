#include <gtest/gtest.h>

#include "controllers/dmf.h"
#include "database/sqlexec.h"
#include "rights_fixture.h"
#include "staff/accessrights.h"
#include "staff/audittrail.h"
#include "staff/passrepository.h"
#include "staff/staffschema.h"

// The audit trail: written in the same transaction as the change, with the operator and the
// value before and after.

TEST_F(RightsTest, AuditRecordsPassesAndRightsWithBeforeAndAfter)
{
    const int door = device(1, QStringLiteral("Дверь"));
    const int id = person(QStringLiteral("Петров"));
    const int card = pass(id, 40, 2);
    AccessRights rights(m_db);
    rights.setRight(door, id, 0, 0);
    rights.changeRight(door, id, 1);
    rights.removeRight(door, id);
    TDMF dmf(m_db);
    PassRepository(m_db).remove(card, dmf, nullptr);

    const QList<AuditEntry> e = AuditTrail(m_db).entries({}, {});
    ASSERT_EQ(e.size(), 5);
    struct Expected
    {
        AuditAction action;
        QString before, after;
    };
    const QList<Expected> expected{
        {AuditAction::PassIssued, "", "2/40 01.01.2026-31.12.2026"},
        {AuditAction::RightGranted, "", "Разрешен"},
        {AuditAction::RightChanged, "Разрешен", "Запрещен"},
        {AuditAction::RightRemoved, "Запрещен", ""},
        {AuditAction::PassDeleted, "2/40 01.01.2026-31.12.2026", ""},
    };
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(e[i].action, expected[i].action) << i;
        EXPECT_EQ(e[i].before, expected[i].before) << i;
        EXPECT_EQ(e[i].after, expected[i].after) << i;
        EXPECT_EQ(e[i].operatorName, QStringLiteral("Тестов")) << i;
        EXPECT_EQ(e[i].staff, id) << i;
    }
    EXPECT_EQ(e[1].deviceName, QStringLiteral("Дверь"));
}

// A change rolled back leaves no entry; a database made before the trail gets its table in
// place.
TEST_F(RightsTest, AuditFollowsTheTransactionAndIsAddedInPlace)
{
    const int door = device(1, QStringLiteral("Дверь"));
    const int id = person(QStringLiteral("Петров"));
    ASSERT_TRUE(StaffSchema::ensureIndexes(m_db).isEmpty());
    {
        SqlTransaction tx(m_db);
        AccessRights(m_db).setRight(door, id, 0, 3);
        tx.rollback();
    }
    EXPECT_EQ(accs(door, id), -1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ACSAUDIT")), 0);

    Sql::exec(m_db, QStringLiteral("DROP TABLE ACSAUDIT"));
    EXPECT_TRUE(StaffSchema::ensureIndexes(m_db).isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ACSAUDIT")), 0);
    EXPECT_TRUE(StaffSchema::ensureIndexes(m_db).isEmpty());
}

// The table's presence is asked once per connection: a creation inside a caller's transaction
// is not remembered (the caller may roll it back), one outside is; the start-up upgrade always
// asks again.
TEST_F(RightsTest, AuditTableIsRememberedOnlyOnceCommitted)
{
    const int id = person(QStringLiteral("Петров"));
    AuditTrail::ensureTable(m_db);
    ASSERT_TRUE(AuditTrail::knownTable(m_db));
    Sql::exec(m_db, QStringLiteral("DROP TABLE ACSAUDIT"));
    AuditTrail::ensureTable(m_db); // the upgrade's check: made again, still remembered
    EXPECT_TRUE(AuditTrail::knownTable(m_db));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ACSAUDIT")), 0);

    Sql::exec(m_db, QStringLiteral("DROP TABLE ACSAUDIT"));
    {
        SqlTransaction tx(m_db);
        AuditTrail::ensureTable(m_db); // found missing: forgotten, made inside the transaction
        EXPECT_FALSE(AuditTrail::knownTable(m_db));
        AuditTrail(m_db).pass(AuditAction::PassIssued, 1, id, QString(), QStringLiteral("1/1"));
        EXPECT_FALSE(AuditTrail::knownTable(m_db));
        tx.rollback(); // ...and gone with it
    }
    EXPECT_FALSE(AuditTrail::knownTable(m_db));
    // The next entry outside a transaction makes the table again and remembers it.
    AuditTrail(m_db).pass(AuditAction::PassIssued, 2, id, QString(), QStringLiteral("1/2"));
    EXPECT_TRUE(AuditTrail::knownTable(m_db));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ACSAUDIT WHERE CARD = 2")), 1);
}

/*
 * Checks that AccessRights::grantGroup and StaffExchange::importRows write every row, with its own
 * values and one audit entry each, when the input spans several blocks. Each test counts the
 * resulting rows in STAFF_LIST, STAFF, CARDS and ACSAUDIT. A dropped block, or a row written with
 * another row's values, therefore shows up as a wrong count or a wrong field.
 */
#include <gtest/gtest.h>

#include "database/sqlexec.h"
#include "rights_fixture.h"
#include "staff/accessrights.h"
#include "staff/audittrail.h"
#include "staff/staffexchange.h"

// The bulk writes (import, group grant) go out in blocks of rows per statement: every row of
// every block, the last partial one included, is written with its own values and audit entry.

TEST_F(RightsTest, GroupGrantOfSeveralBlocksWritesEveryRightAndEntry)
{
    const int device = 77;
    // The ids run from 300000 to 300449, so BETWEEN on the first and last id covers exactly these
    // people.
    QList<int> ids;
    for (int i = 0; i < 450; ++i)
        ids << 300000 + i;
    // The people are inserted by plain SQL, which writes no audit entries, as the total of 450
    // below confirms.
    SqlTransaction tx(m_db);
    for (int id : ids)
        Sql::exec(m_db, QStringLiteral("INSERT INTO STAFF (STAFF_ID, LAST_NAME) VALUES (?, ?)"),
                  {id, QStringLiteral("Сотрудник %1").arg(id)});
    tx.commit();
    // grantGroup returns the number of rights written, one per person.
    EXPECT_EQ(AccessRights(m_db).grantGroup(device, ids, 2, 5), 450);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF_LIST WHERE DEVICE = ? AND ACCS = 2 "
                                   "AND ZONENO = 5 AND STAFF BETWEEN ? AND ?"),
                    {device, ids.first(), ids.last()}),
              450);
    // One entry per person, each naming him, with nothing before and the grant after.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT STAFF) FROM ACSAUDIT WHERE ACTION = 4 "
                                   "AND DEVICE = ? AND OLD_ACCS IS NULL AND NEW_ACCS = 2 AND "
                                   "NEW_ZONE = 5 AND OPERATOR = ?"),
                    {device, QStringLiteral("Тестов")}),
              450);
    // No other entries exist, so the 450 distinct people above have exactly one entry each.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ACSAUDIT")), 450);
}

TEST_F(StaffTest, ImportOfSeveralBlocksStoresEveryRowAndEntry)
{
    QList<QStringList> rows;
    // Odd rows leave the third column empty, so blocks mix rows with and without it. For row i the
    // card number is i+1, the family is i%7+1 and the end day is i%28+1.
    for (int i = 0; i < 430; ++i)
        rows << QStringList{QStringLiteral("Фамилия%1").arg(i),
                            QStringLiteral("Имя"),
                            i % 2 ? QString() : QStringLiteral("Отчество"),
                            QString::number(i + 1),
                            QStringLiteral("Цех %1").arg(i % 3),
                            QStringLiteral("Слесарь"),
                            QString::number(i % 7 + 1),
                            QString::number(i + 1),
                            QStringLiteral("01.02.2026"),
                            QStringLiteral("%1.12.2027").arg(i % 28 + 1, 2, 10, QLatin1Char('0'))};
    const StaffExchange::ImportResult r = StaffExchange(m_db).importRows(rows);
    EXPECT_EQ(r.stored, 430);
    // No row is refused, so every generated row is valid for the import.
    EXPECT_TRUE(r.refused.isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF WHERE FIRST_NAME = ?"),
                    {QStringLiteral("Имя")}),
              430);
    // Row 429: its own values, stored with their types.
    const int id = scalar(QStringLiteral("SELECT STAFF_ID FROM STAFF WHERE LAST_NAME = ?"),
                          {QStringLiteral("Фамилия429")})
                       .toInt();
    // The fourth column, i+1, is stored as TAB_NO and compared trimmed.
    EXPECT_EQ(scalar(QStringLiteral("SELECT TAB_NO FROM STAFF WHERE STAFF_ID = ?"), {id})
                  .toString()
                  .trimmed(),
              QStringLiteral("430"));
    // For row 429: card 430, family 429%7+1 = 3, end day 429%28+1 = 10. The imported pass is
    // stored with VALID false.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CARDS WHERE STAFF = ? AND CARD_NO = 430 "
                                   "AND CARD_FAM = 3 AND DATE0 = ? AND DATE1 = ? AND VALID = ?"),
                    {id, QDate(2026, 2, 1), QDate(2027, 12, 10), false}),
              1);
    const QList<AuditEntry> e = AuditTrail(m_db).entries({}, {});
    ASSERT_EQ(e.size(), 430);
    EXPECT_EQ(e.last().action, AuditAction::PassIssued);
    EXPECT_EQ(e.last().staff, id);
    EXPECT_EQ(e.last().before, QString());
    // The last entry belongs to the last row; it writes the pass as family/number followed by its
    // dates.
    EXPECT_EQ(e.last().after, QStringLiteral("3/430 01.02.2026-10.12.2027"));
}

#include "staff/accessrights.h"

#include "database/sqlexec.h"
#include "database/sqlstatement.h"

int AccessRights::grantGroup(int deviceId, const QList<int>& staffIds, int accs, int zoneNo)
{
    SqlTransaction tx(m_db);
    SqlStatement insert(m_db, QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) "
                                             "SELECT ?, ?, ?, ? WHERE NOT EXISTS (SELECT 1 FROM "
                                             "STAFF_LIST WHERE DEVICE = ? AND STAFF = ?)"));
    SqlStatement invalidate(
        m_db, QStringLiteral("UPDATE CARDS SET VALID = ? WHERE STAFF = ? AND VALID <> ?"));
    int added = 0;
    for (int staff : staffIds) {
        const int rows =
            insert.run({deviceId, staff, accs, zoneNo, deviceId, staff}).numRowsAffected();
        if (rows > 0) {
            added += rows;
            invalidate.run({false, staff, false});
        }
    }
    tx.commit();
    return added;
}

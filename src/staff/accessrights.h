#pragma once

#include <QList>
#include <QSqlDatabase>

// Writes of access rights (STAFF_LIST). Every write marks the passes of the persons concerned
// as not loaded; the synchronisation brings the controllers up to date.
class AccessRights
{
public:
    explicit AccessRights(const QSqlDatabase& db) : m_db(db) {}

    // The group grant: each listed person without a right at the device gets one; existing
    // rights there (of these persons or anybody else) stay as they are. One transaction;
    // returns the number of rights added.
    int grantGroup(int deviceId, const QList<int>& staffIds, int accs, int zoneNo);

private:
    QSqlDatabase m_db;
};

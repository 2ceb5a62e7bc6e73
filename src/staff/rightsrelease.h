#pragma once

#include <QSqlDatabase>
#include <QStringList>

#include "staff/rightsactor.h"

// The one-off release of a controller's double-pass block for the passes of one person
// ("Отменить бл. дв входа" / "Отменить бл. дв. выхода").
class RightsRelease
{
public:
    explicit RightsRelease(const QSqlDatabase& db);
    RightsRelease(const QSqlDatabase& db, const RightsActor& actor);

    // AllowCard for every pass of the person at the controller, the direction taken from the
    // controller's reader orientation (entry: that side, exit: the other). Every call is made;
    // the returned lines name each pass whose call failed with the driver's text (empty: all
    // done). StaffError when the controller or its reader orientation is not known, or the
    // actor may not edit room access.
    QStringList allowPass(int deviceId, int staffId, bool entry);

private:
    QSqlDatabase m_db;
    RightsActor m_actor;
};

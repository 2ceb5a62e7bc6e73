#include "events/eventschema.h"

#include "staff/staffschema.h"

QStringList EventSchema::ensureIndexes(const QSqlDatabase& db)
{
    return StaffSchema::ensureIndexes(db, {QStringLiteral("EVENTS")});
}

#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QStringList>

#include "staff/rightsactor.h"

// How a copy treats a target that already has rights.
enum class CopyMode {
    Add,     // "Дополнить": only the rights the target did not have are added
    Replace, // "Заменить": the target's rights become the copied ones
};

struct CopyTarget
{
    int id = 0; // STAFF_ID of a person, or DEVICE_ID of a controller
    CopyMode mode = CopyMode::Add;
};

// Copies of rights: a person's to other persons, a controller's to other controllers. Each
// copy runs in one transaction with its audit entries; a right taken away while a pass of its
// person is still loaded at that controller stays as denied, so that the next reload unloads
// it. Throws StaffError (no right to edit) or DbError (nothing written).
class RightsCopy
{
public:
    explicit RightsCopy(const QSqlDatabase& db);
    RightsCopy(const QSqlDatabase& db, const RightsActor& actor);

    // The source person's rights at existing controllers; schedules too when copyZones (else
    // added rights get schedule 0). The targets' passes are rechecked afterwards.
    void copyPerson(int sourceStaff, const QList<CopyTarget>& targets, bool copyZones);

    // The source controller's rights to each target: the category mapped by the target's
    // device type (a lock keeps it; passage devices 2-5 turn guard into allowed), the schedule
    // kept only when the target has that schedule, else 0. A target of unknown type gets
    // nothing and a line "Неправильный код типа устройства: <name>". Persons given a right
    // have their passes marked not loaded.
    QStringList copyDevice(int sourceDevice, const QList<CopyTarget>& targets);

private:
    void copyToDevice(int source, int target, int type, CopyMode mode);

    QSqlDatabase m_db;
    RightsActor m_actor;
};

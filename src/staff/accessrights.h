#pragma once

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

#include "staff/rightsactor.h"

// One STAFF_LIST row: a person's right at a controller.
class AuditTrail;

struct StaffRight
{
    int device = 0;
    int staff = 0;
    int accs = 0; // 0 allowed, 1 denied (to be unloaded), 2 guard
    int zoneNo = 0;
};

// A controller of the room list of TfrmAccess.
struct RoomChoice
{
    int deviceId = 0;
    QString name;
    bool checked = false; // the person has a right there with category 0 or 2
};

// An element of the list ACCESS_TYPE.
struct AccessCategory
{
    int el = 0;
    QString name;
};

// A controller as the copy dialog lists it.
struct RightsDevice
{
    int id = 0;
    QString name;
    QString typeName; // "ЗАМОК", "ТУРНИКЕТ", ...
    bool absent = false;
};

// The head line of a person in the rights dialogs.
struct PersonHead
{
    QString name, depart, position;
};

// Writes of access rights (STAFF_LIST). Every write checks the actor's right to edit room
// access, runs in one transaction with its audit entries, and leaves loading to the
// synchronisation: passes are only ever marked not loaded, or rechecked against what the
// controllers hold (CARD_LIST) by the pass-check rule for the persons concerned.
// Refusals throw StaffError with the operator's text; database errors throw DbError.
class AccessRights
{
public:
    // The console's logged-in operator.
    explicit AccessRights(const QSqlDatabase& db);
    AccessRights(const QSqlDatabase& db, const RightsActor& actor);

    // ---- look-ups
    std::optional<StaffRight> right(int deviceId, int staffId) const;
    QList<StaffRight> rightsOf(int staffId) const; // by DEVICE
    // The EL of the controller's DEVICES.TYPE in DEVICE_TYPE (1 lock .. 5 wicket); 0 unknown.
    int deviceType(int deviceId) const;
    QString deviceName(int deviceId) const;
    // The categories offered at the controller, in list order; "Охрана" only at a lock. Throws
    // StaffError "Не найден список прав сотрудника ''ACCESS_TYPE'" when the list is empty.
    QList<AccessCategory> categoriesFor(int deviceId) const;
    // The controllers that are present (ABSENT false), in DEVICE_ID order, checked as the
    // person's rights say.
    QList<RoomChoice> rooms(int staffId) const;
    // Every controller in DEVICE_ID order.
    QList<RightsDevice> devices() const;
    PersonHead personHead(int staffId) const;
    // Persons holding a right at the controller.
    QSet<int> holders(int deviceId) const;
    // Whether a pass of the person is loaded at the controller (a CARD_LIST row).
    bool loadedAt(int deviceId, int staffId) const;

    // ---- writes
    // The OK of TfrmAccess: checked controllers get a right (a denied one is allowed again),
    // unchecked ones lose it (kept as denied while a pass of the person is loaded there).
    // The person's passes are then rechecked. True when any right changed. A database error
    // discards everything: StaffError "Данное действие производит другой оператор".
    bool applyRooms(int staffId, const QSet<int>& checkedDevices);
    // One right gets the category (the grid edit, "Изменить" for one); the person's passes are
    // rechecked. StaffError when there is no such right.
    void changeRight(int deviceId, int staffId, int accs);
    // "Для всех помещений": every right of the person; guard becomes allowed at passage
    // devices (types 2-5). Returns a line "Не определен тип устройства для <name>" per
    // controller of unknown type, whose right stays as it was.
    QStringList changeAllRooms(int staffId, int accs);
    // "Для всех сотрудников": every right at the controller; returns the number changed.
    int changeAllStaff(int deviceId, int accs);
    // The right of the person at the controller becomes (accs, zoneNo), granted when missing;
    // his passes are marked not loaded when it changed. True when it changed.
    bool setRight(int deviceId, int staffId, int accs, int zoneNo);
    // The right is taken away: deleted, or kept as denied while a pass of the person is loaded
    // there (the next reload unloads it). True when it changed.
    bool removeRight(int deviceId, int staffId);
    // The schedule of one right; the person's passes are marked not loaded when it changed.
    void setZone(int deviceId, int staffId, int zoneNo);
    // The group grant: each listed person without a right at the device gets one; existing
    // rights there (of these persons or anybody else) stay as they are. One transaction;
    // returns the number of rights added.
    int grantGroup(int deviceId, const QList<int>& staffIds, int accs, int zoneNo);

    // CARDS.VALID of the person's passes by the pass-check rule (a pass is loaded when every
    // right of its holder is matched by CARD_LIST), in the caller's transaction.
    void recheckPasses(int staffId);
    // The category a passage device (types 2-5) can hold: guard becomes allowed.
    static int passageCategory(int accs) { return accs == 2 ? 0 : accs; }

    const RightsActor& actor() const { return m_actor; }

private:
    void markNotLoaded(int staffId);
    // An existing right gets (accs, zoneNo), with its audit entry; false when it already had them.
    bool rewrite(const StaffRight& old, int accs, int zoneNo, AuditTrail* audit = nullptr);

    QSqlDatabase m_db;
    RightsActor m_actor;
};

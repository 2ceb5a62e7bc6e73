/*
 * Reads and writes staff access rights per controller in STAFF_LIST, and looks up DEVICES,
 * LIST_EL, CARDS and CARD_LIST to decide what to write. On the paths that change something, each
 * write method calls m_actor.require(), opens an SqlTransaction and records every right change
 * through AuditTrail with m_actor.name. It then updates CARDS.VALID for the persons concerned,
 * commits, and only after the commit calls ChangeNotifier::notify for rights and passes.
 * CARDS.VALID is updated through recheckPasses, markNotLoaded or a set-based update. The private
 * rewrite is the shared path for changing an existing row, and lookups such as right, rooms and
 * loadedAt supply the facts the writes decide on.
 */
#include "staff/accessrights.h"

#include <QSqlError>
#include <QSqlQuery>

#include "database/changenotifier.h"
#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/lists.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "staff/audittrail.h"
#include "staff/bulkinsert.h"
#include "staff/stafferror.h"
#include "staff/stafflistquery.h"

namespace {

// applyRooms reports this text in place of any DbError raised while it writes.
const QString OtherOperator = QStringLiteral("Данное действие производит другой оператор");

} // namespace

// Without an explicit actor, RightsActor::current() becomes the actor whose require() and name
// every write uses.
AccessRights::AccessRights(const QSqlDatabase& db) : m_db(db), m_actor(RightsActor::current()) {}

AccessRights::AccessRights(const QSqlDatabase& db, const RightsActor& actor)
    : m_db(db), m_actor(actor)
{
}

// Returns nullopt when the person holds no right at the controller. A NULL ACCS or ZONENO reads as
// 0 through toInt, so callers cannot tell NULL from 0.
std::optional<StaffRight> AccessRights::right(int deviceId, int staffId) const
{
    QSqlQuery q = Sql::exec(
        m_db, QStringLiteral("SELECT ACCS, ZONENO FROM STAFF_LIST WHERE DEVICE = ? AND STAFF = ?"),
        {deviceId, staffId});
    if (!Sql::next(q))
        return std::nullopt;
    return StaffRight{deviceId, staffId, q.value(0).toInt(), q.value(1).toInt()};
}

// An unknown staffId yields an empty list.
QList<StaffRight> AccessRights::rightsOf(int staffId) const
{
    QList<StaffRight> out;
    QSqlQuery q = Sql::exec(m_db,
                            QStringLiteral("SELECT DEVICE, ACCS, ZONENO FROM STAFF_LIST WHERE "
                                           "STAFF = ? ORDER BY DEVICE"),
                            {staffId});
    while (Sql::next(q))
        out << StaffRight{q.value(0).toInt(), staffId, q.value(1).toInt(), q.value(2).toInt()};
    return out;
}

// Maps DEVICES.TYPE through LIST_EL to its EL. When nothing matches, the empty result converts to
// 0, which changeAllRooms treats as an unknown type.
int AccessRights::deviceType(int deviceId) const
{
    return Sql::scalar(m_db,
                       QStringLiteral("SELECT L.EL FROM DEVICES D INNER JOIN LIST_EL L ON "
                                      "(L.GLOBAL = D.TYPE) WHERE D.DEVICE_ID = ?"),
                       {deviceId})
        .toInt();
}

QString AccessRights::deviceName(int deviceId) const
{
    const QVariant v = Sql::scalar(
        m_db, QStringLiteral("SELECT NAME FROM DEVICES WHERE DEVICE_ID = ?"), {deviceId});
    return v.isValid() ? v.toString() : QStringLiteral("????");
}

QList<AccessCategory> AccessRights::categoriesFor(int deviceId) const
{
    const QList<ListItem> items = Lists(m_db).itemsByCode(QStringLiteral("ACCESS_TYPE"));
    if (items.isEmpty())
        throw StaffError(QStringLiteral("Не найден список прав сотрудника ''ACCESS_TYPE'"));
    // EL 2 is offered only when the controller's type is 1. For example, list elements 0, 1 and 2
    // at a type-3 controller give 0 and 1.
    const bool lock = deviceType(deviceId) == 1;
    QList<AccessCategory> out;
    for (const ListItem& i : items)
        if (i.el != 2 || lock)
            out << AccessCategory{i.el, i.name};
    return out;
}

QList<RoomChoice> AccessRights::rooms(int staffId) const
{
    QList<RoomChoice> out;
    QSqlQuery q = Sql::exec(m_db,
                            QStringLiteral("SELECT D.DEVICE_ID, D.NAME, S.ACCS FROM DEVICES D "
                                           "LEFT JOIN STAFF_LIST S ON (S.DEVICE = D.DEVICE_ID AND "
                                           "S.STAFF = ?) WHERE COALESCE(D.ABSENT, 0) = 0 ORDER BY "
                                           "D.DEVICE_ID"),
                            {staffId});
    while (Sql::next(q)) {
        // A controller without a right has NULL ACCS, so it shows unchecked. A denied right (ACCS
        // 1) also shows unchecked, so applyRooms sees it as not chosen. Controllers with a nonzero
        // ABSENT are not listed.
        const bool has = !q.value(2).isNull();
        const int accs = q.value(2).toInt();
        out << RoomChoice{q.value(0).toInt(), q.value(1).toString(),
                          has && (accs == 0 || accs == 2)};
    }
    return out;
}

QList<RightsDevice> AccessRights::devices() const
{
    QList<RightsDevice> out;
    // The LEFT JOIN keeps controllers whose TYPE matches no list element; their type name is then
    // an empty string.
    QSqlQuery q =
        Sql::exec(m_db, QStringLiteral("SELECT D.DEVICE_ID, D.NAME, COALESCE(L.ABOUT, L.NAME), "
                                       "D.ABSENT FROM DEVICES D LEFT JOIN LIST_EL L ON "
                                       "(L.GLOBAL = D.TYPE) ORDER BY D.DEVICE_ID"));
    while (Sql::next(q))
        out << RightsDevice{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toBool()};
    return out;
}

PersonHead AccessRights::personHead(int staffId) const
{
    QSqlQuery q =
        Sql::exec(m_db,
                  QStringLiteral("SELECT ") + StaffListQuery::nameSql(QStringLiteral("S")) +
                      QStringLiteral(", L2.NAME, L1.NAME FROM STAFF S LEFT JOIN LIST_EL "
                                     "L1 ON (S.OCUPATE = L1.GLOBAL) LEFT JOIN LIST_EL L2 "
                                     "ON (S.DEPART = L2.GLOBAL) WHERE S.STAFF_ID = ?"),
                  {staffId});
    PersonHead h;
    // When no STAFF row matches, the default PersonHead with empty strings is returned. Department
    // comes from L2 (DEPART) and position from L1 (OCUPATE).
    if (Sql::next(q))
        h = {q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    return h;
}

QSet<int> AccessRights::holders(int deviceId) const
{
    QSet<int> out;
    // grantGroup uses this set to skip persons who already hold a right at the controller.
    QSqlQuery q = Sql::exec(m_db, QStringLiteral("SELECT STAFF FROM STAFF_LIST WHERE DEVICE = ?"),
                            {deviceId});
    while (Sql::next(q))
        out.insert(q.value(0).toInt());
    return out;
}

bool AccessRights::loadedAt(int deviceId, int staffId) const
{
    // True when at least one CARD_LIST row at the controller belongs to any card of the person.
    // Writes use this to choose between deleting a right and keeping it as denied.
    return Sql::scalar(m_db,
                       QStringLiteral("SELECT COUNT(*) FROM CARD_LIST L INNER JOIN CARDS C ON "
                                      "(C.CARD_ID = L.CARD) WHERE L.DEVICE = ? AND C.STAFF = ?"),
                       {deviceId, staffId})
               .toInt() > 0;
}

bool AccessRights::applyRooms(int staffId, const QSet<int>& checkedDevices)
{
    m_actor.require();
    if (staffId <= 0)
        throw StaffError(QStringLiteral("Сначала сохраните информацию о сотруднике"));
    try {
        SqlTransaction tx(m_db);
        AuditTrail audit(m_db);
        bool changed = false;
        // Only controllers returned by rooms() are visited. Rights at absent controllers therefore
        // stay untouched whatever checkedDevices holds, and ids in checkedDevices outside that
        // list are ignored.
        for (const RoomChoice& room : rooms(staffId)) {
            const std::optional<StaffRight> r = right(room.deviceId, staffId);
            const bool checked = checkedDevices.contains(room.deviceId);
            if (checked && r) {
                // A checked room that already has a right changes only when that right is denied:
                // it becomes allowed, while 0 and 2 stay as they are. right() reads a NULL ZONENO
                // as 0 and COALESCE stores 0, so the audit entry matches the row.
                if (r->accs == 1) {
                    Sql::exec(m_db,
                              QStringLiteral("UPDATE STAFF_LIST SET ACCS = 0, ZONENO = "
                                             "COALESCE(ZONENO, 0) WHERE DEVICE = ? AND STAFF = ?"),
                              {room.deviceId, staffId});
                    audit.right(AuditAction::RightChanged, room.deviceId, staffId, 1, r->zoneNo, 0,
                                r->zoneNo, m_actor.name);
                    changed = true;
                }
            } else if (checked) {
                // A checked room without a right gets an allowed right with schedule 0, and its
                // audit entry has no old values.
                Sql::exec(m_db,
                          QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) "
                                         "VALUES (?, ?, 0, 0)"),
                          {room.deviceId, staffId});
                audit.right(AuditAction::RightGranted, room.deviceId, staffId, {}, {}, 0, 0,
                            m_actor.name);
                changed = true;
            } else if (r) {
                // A loaded pass keeps its right as denied, so that the next reload unloads it.
                if (loadedAt(room.deviceId, staffId)) {
                    if (r->accs != 1) {
                        Sql::exec(m_db,
                                  QStringLiteral("UPDATE STAFF_LIST SET ACCS = 1 WHERE DEVICE = ? "
                                                 "AND STAFF = ?"),
                                  {room.deviceId, staffId});
                        audit.right(AuditAction::RightChanged, room.deviceId, staffId, r->accs,
                                    r->zoneNo, 1, r->zoneNo, m_actor.name);
                        changed = true;
                    }
                } else {
                    // No pass of the person is loaded here, so nothing needs unloading and the row
                    // is deleted.
                    Sql::exec(
                        m_db,
                        QStringLiteral("DELETE FROM STAFF_LIST WHERE DEVICE = ? AND STAFF = ?"),
                        {room.deviceId, staffId});
                    audit.right(AuditAction::RightRemoved, room.deviceId, staffId, r->accs,
                                r->zoneNo, {}, {}, m_actor.name);
                    changed = true;
                }
            }
        }
        // Runs after every row change, still inside the transaction, so CARDS.VALID reflects the
        // final rights. The notification is sent even when changed stays false.
        recheckPasses(staffId);
        tx.commit();
        ChangeNotifier::notify(m_db, DataKind::Rights | DataKind::Passes);
        return changed;
    } catch (const DbError&) {
        throw StaffError(OtherOperator);
    }
}

void AccessRights::changeRight(int deviceId, int staffId, int accs)
{
    m_actor.require();
    SqlTransaction tx(m_db);
    const std::optional<StaffRight> r = right(deviceId, staffId);
    // Unlike setRight, a missing right is an error here, not a grant. When accs already matches,
    // rewrite writes nothing, but recheckPasses still runs.
    if (!r)
        throw StaffError(QStringLiteral("Заполните список помещений, куда разрешен доступ"));
    rewrite(*r, accs, r->zoneNo);
    recheckPasses(staffId);
    tx.commit();
    ChangeNotifier::notify(m_db, DataKind::Rights | DataKind::Passes);
}

QStringList AccessRights::changeAllRooms(int staffId, int accs)
{
    m_actor.require();
    QStringList unknown;
    SqlTransaction tx(m_db);
    AuditTrail audit(m_db);
    for (const StaffRight& r : rightsOf(staffId)) {
        const int type = deviceType(r.device);
        int target = accs;
        // Type 1 keeps accs as asked. Types 2 to 5 go through passageCategory, so guard becomes
        // allowed. Any other type, including 0 from an unresolved type, is skipped and reported.
        // For example, accs 2 stores 2 at a type-1 controller and 0 at a type-3 one.
        if (type == 1) {
            target = accs;
        } else if (type >= 2 && type <= 5) {
            target = passageCategory(accs);
        } else {
            unknown << QStringLiteral("Не определен тип устройства для ") + deviceName(r.device);
            continue;
        }
        // One AuditTrail is shared across the loop instead of rewrite building its own for each
        // right.
        rewrite(r, target, r.zoneNo, &audit);
    }
    recheckPasses(staffId);
    tx.commit();
    ChangeNotifier::notify(m_db, DataKind::Rights | DataKind::Passes);
    return unknown;
}

int AccessRights::changeAllStaff(int deviceId, int accs)
{
    m_actor.require();
    SqlTransaction tx(m_db);
    AuditTrail audit(m_db);
    // The audit rows are inserted by INSERT … SELECT before the UPDATE, because the SELECT reads
    // each row's current ACCS as OLD_ACCS and filters on ACCS <> accs. Run after the UPDATE, it
    // would match no rows. The bound values are the four head values, accs as NEW_ACCS, deviceId,
    // then accs for the filter; ZONENO fills both zone columns.
    QVariantList head = AuditTrail::headValues(AuditAction::RightChanged, m_actor.name);
    Sql::exec(m_db,
              AuditTrail::insertSelectHead() +
                  QStringLiteral("STAFF, DEVICE, ACCS, ZONENO, ?, ZONENO FROM STAFF_LIST WHERE "
                                 "DEVICE = ? AND ACCS <> ?"),
              head << accs << deviceId << accs);
    // Every pass of every holder at the controller is marked not loaded, whether or not that
    // holder's right changes.
    Sql::exec(m_db,
              QStringLiteral("UPDATE CARDS SET VALID = ? WHERE VALID <> ? AND STAFF IN (SELECT "
                             "STAFF FROM STAFF_LIST WHERE DEVICE = ?)"),
              {false, false, deviceId});
    // The count comes from numRowsAffected, so holders already at accs are left out. For example,
    // holders with ACCS 0, 1 and 1 and accs 1 give 1.
    const int n = Sql::exec(m_db,
                            QStringLiteral("UPDATE STAFF_LIST SET ACCS = ? WHERE DEVICE = ? AND "
                                           "ACCS <> ?"),
                            {accs, deviceId, accs})
                      .numRowsAffected();
    tx.commit();
    ChangeNotifier::notify(m_db, DataKind::Rights | DataKind::Passes);
    return n;
}

bool AccessRights::setRight(int deviceId, int staffId, int accs, int zoneNo)
{
    m_actor.require();
    SqlTransaction tx(m_db);
    const std::optional<StaffRight> r = right(deviceId, staffId);
    // An unchanged right returns false before anything is written, leaving the transaction
    // uncommitted. A missing right is inserted with a RightGranted entry that has no old values.
    if (r && r->accs == accs && r->zoneNo == zoneNo)
        return false;
    if (r) {
        rewrite(*r, accs, zoneNo);
    } else {
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) VALUES (?, "
                                 "?, ?, ?)"),
                  {deviceId, staffId, accs, zoneNo});
        AuditTrail(m_db).right(AuditAction::RightGranted, deviceId, staffId, {}, {}, accs, zoneNo,
                               m_actor.name);
    }
    // Every pass of the person is marked not loaded, not only the passes at this controller.
    markNotLoaded(staffId);
    tx.commit();
    ChangeNotifier::notify(m_db, DataKind::Rights | DataKind::Passes);
    return true;
}

bool AccessRights::removeRight(int deviceId, int staffId)
{
    m_actor.require();
    SqlTransaction tx(m_db);
    const std::optional<StaffRight> r = right(deviceId, staffId);
    if (!r)
        return false;
    if (loadedAt(deviceId, staffId)) {
        // When the loaded right is already denied, rewrite returns false. The method then reports
        // no change and leaves the passes alone.
        if (!rewrite(*r, 1, r->zoneNo))
            return false;
    } else {
        Sql::exec(m_db, QStringLiteral("DELETE FROM STAFF_LIST WHERE DEVICE = ? AND STAFF = ?"),
                  {deviceId, staffId});
        AuditTrail(m_db).right(AuditAction::RightRemoved, deviceId, staffId, r->accs, r->zoneNo, {},
                               {}, m_actor.name);
    }
    markNotLoaded(staffId);
    tx.commit();
    ChangeNotifier::notify(m_db, DataKind::Rights | DataKind::Passes);
    return true;
}

void AccessRights::setZone(int deviceId, int staffId, int zoneNo)
{
    m_actor.require();
    SqlTransaction tx(m_db);
    const std::optional<StaffRight> r = right(deviceId, staffId);
    if (!r)
        throw StaffError(QStringLiteral("Заполните список помещений, куда разрешен доступ"));
    // Passes are marked not loaded only when the zone actually changed; the notification goes out
    // either way.
    if (rewrite(*r, r->accs, zoneNo))
        markNotLoaded(staffId);
    tx.commit();
    ChangeNotifier::notify(m_db, DataKind::Rights | DataKind::Passes);
}

int AccessRights::grantGroup(int deviceId, const QList<int>& staffIds, int accs, int zoneNo)
{
    m_actor.require();
    SqlTransaction tx(m_db);
    // The table must exist before MAX(ID) is read. On an empty table MAX(ID) is NULL and reads as
    // 0, so every entry written afterwards has a larger ID.
    AuditTrail::ensureTableOnce(m_db);
    const qint64 lastEntry =
        Sql::scalar(m_db, QStringLiteral("SELECT MAX(ID) FROM ACSAUDIT")).toLongLong();
    QSet<int> present = holders(deviceId);
    // Multi-row statements: the per-statement cost, not the rows, is what a bulk write pays.
    BulkInsert insert(m_db, QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO)"),
                      QStringLiteral("?, CAST(V.column1 AS INTEGER), ?, ?"),
                      {deviceId, accs, zoneNo}, 1);
    // Each entry differs from the others only in its person.
    BulkInsert note(m_db, AuditTrail::rightColumnsSql(),
                    QStringLiteral("?, ?, ?, ?, CAST(V.column1 AS INTEGER), ?, NULL, NULL, ?, ?"),
                    AuditTrail::headValues(AuditAction::RightGranted, m_actor.name) +
                        QVariantList{deviceId, accs, zoneNo},
                    1);
    int added = 0;
    // present grows as persons are queued, so a person listed twice is inserted once. For example,
    // staffIds 5, 8, 5, with 8 already holding a right, add one row for 5 and return 1.
    for (int staff : staffIds) {
        if (present.contains(staff))
            continue;
        present.insert(staff);
        insert.add({staff});
        note.add({staff});
        ++added;
    }
    // finish writes the rows still queued in each BulkInsert. Both must run before the CARDS
    // update, which selects persons from the new audit rows. Those rows carry NULL old values, and
    // only their staff id varies.
    insert.finish();
    note.finish();
    // The new holders are exactly the persons of the entries just written.
    Sql::exec(m_db,
              QStringLiteral("UPDATE CARDS SET VALID = ? WHERE VALID <> ? AND STAFF IN (SELECT "
                             "STAFF FROM ACSAUDIT WHERE ID > ?)"),
              {false, false, lastEntry});
    tx.commit();
    ChangeNotifier::notify(m_db, DataKind::Rights | DataKind::Passes);
    return added;
}

void AccessRights::recheckPasses(int staffId)
{
    // A pass is mismatched when any right of its holder has no CARD_LIST row for that card at that
    // controller, or has one whose ACCS or ZONENO differs, with NULL counting as 0.
    const QString mismatched = QStringLiteral(
        "SELECT C.CARD_ID FROM STAFF_LIST S INNER JOIN CARDS C ON (C.STAFF = S.STAFF) "
        "LEFT JOIN CARD_LIST L ON (L.DEVICE = S.DEVICE AND L.CARD = C.CARD_ID) "
        "WHERE S.STAFF = ? AND (L.CARD IS NULL OR COALESCE(L.ACCS, 0) <> COALESCE(S.ACCS, 0) "
        "OR COALESCE(L.ZONENO, 0) <> COALESCE(S.ZONENO, 0))");
    // staffId is bound twice: first in the subquery, then in the outer WHERE. For example, rights
    // at controllers 3 and 7 with card 10 loaded only at 3 make L.CARD NULL for controller 7, so
    // card 10 gets VALID 0. A person with no rights gets VALID 1 on every pass.
    Sql::exec(m_db,
              QStringLiteral("UPDATE CARDS SET VALID = CASE WHEN CARD_ID IN (") + mismatched +
                  QStringLiteral(") THEN 0 ELSE 1 END WHERE STAFF = ?"),
              {staffId, staffId});
}

void AccessRights::markNotLoaded(int staffId)
{
    // VALID <> ? skips passes already false, so only rows that change are written.
    Sql::exec(m_db, QStringLiteral("UPDATE CARDS SET VALID = ? WHERE STAFF = ? AND VALID <> ?"),
              {false, staffId, false});
}

bool AccessRights::rewrite(const StaffRight& old, int accs, int zoneNo, AuditTrail* audit)
{
    // Returns false without touching the database when both values already match.
    if (old.accs == accs && old.zoneNo == zoneNo)
        return false;
    // Only what changes is written: a schedule left unset stays unset.
    const bool accsChanges = old.accs != accs;
    const bool zoneChanges = old.zoneNo != zoneNo;
    QString sets;
    QVariantList values;
    if (accsChanges) {
        sets = QStringLiteral("ACCS = ?");
        values << accs;
    }
    if (zoneChanges) {
        // For example, accs 2 to 0 with an unchanged zone builds "ACCS = ?" and binds 0, device,
        // staff, so a NULL ZONENO is not overwritten with 0.
        sets += (sets.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("ZONENO = ?");
        values << zoneNo;
    }
    Sql::exec(m_db,
              QStringLiteral("UPDATE STAFF_LIST SET ") + sets +
                  QStringLiteral(" WHERE DEVICE = ? AND STAFF = ?"),
              values << old.device << old.staff);
    // own is built only when the caller gives no AuditTrail, and it lives until return, so the
    // pointer stays valid for the call.
    std::optional<AuditTrail> own;
    if (!audit)
        audit = &own.emplace(m_db);
    audit->right(AuditAction::RightChanged, old.device, old.staff, old.accs, old.zoneNo, accs,
                 zoneNo, m_actor.name);
    return true;
}

/*
 * Copies access rights from one person to other persons or from one controller to other
 * controllers. Each public call checks the actor, opens a SqlTransaction, writes STAFF_LIST
 * together with AuditTrail rows, commits and then notifies listeners. In Replace mode a right the
 * source lacks is turned into a denial (ACCS 1) while a pass of its person is loaded there
 * (CARD_LIST); otherwise it is deleted. Copies between controllers run as set-based SQL. In every
 * such pair, the audit INSERT ... SELECT runs before the write, because it reads the rows as they
 * were.
 */
#include "staff/rightscopy.h"

#include <QSqlQuery>

#include "database/changenotifier.h"
#include "database/sqlexec.h"
#include "staff/accessrights.h"
#include "staff/audittrail.h"

namespace {

// A pass of the person of the STAFF_LIST row `row` is loaded at that row's controller.
QString loadedAt(const QString& row)
{
    // The alias is substituted into the text: loadedAt("T") tests T.DEVICE and T.STAFF and is true
    // when any pass of that person is listed at that controller.
    return QStringLiteral("EXISTS (SELECT 1 FROM CARD_LIST L INNER JOIN CARDS C ON (C.CARD_ID = "
                          "L.CARD) WHERE L.DEVICE = %1.DEVICE AND C.STAFF = %1.STAFF)")
        .arg(row);
}

} // namespace

RightsCopy::RightsCopy(const QSqlDatabase& db) : m_db(db), m_actor(RightsActor::current()) {}

RightsCopy::RightsCopy(const QSqlDatabase& db, const RightsActor& actor) : m_db(db), m_actor(actor)
{
}

void RightsCopy::copyPerson(int sourceStaff, const QList<CopyTarget>& targets, bool copyZones)
{
    // The actor is checked before the transaction opens, so a refused call touches nothing.
    m_actor.require();
    SqlTransaction tx(m_db);
    AuditTrail audit(m_db);
    AccessRights rights(m_db, m_actor);
    QList<StaffRight> source;
    // The join with DEVICES drops rights pointing at controllers that no longer exist.
    QSqlQuery q = Sql::exec(m_db,
                            QStringLiteral("SELECT S.DEVICE, S.ACCS, S.ZONENO FROM STAFF_LIST S "
                                           "INNER JOIN DEVICES D ON (D.DEVICE_ID = S.DEVICE) "
                                           "WHERE S.STAFF = ? ORDER BY S.DEVICE"),
                            {sourceStaff});
    while (Sql::next(q))
        source << StaffRight{q.value(0).toInt(), sourceStaff, q.value(1).toInt(),
                             q.value(2).toInt()};
    for (const CopyTarget& t : targets) {
        // Copying a person onto himself is skipped, so Replace cannot strip his own rights.
        if (t.id == sourceStaff)
            continue;
        QHash<int, StaffRight> current;
        for (const StaffRight& r : rights.rightsOf(t.id))
            current.insert(r.device, r);
        QSet<int> copied;
        for (const StaffRight& s : source) {
            copied.insert(s.device);
            // Without copyZones every copied right gets schedule 0, so in Replace mode a target
            // with the same category but schedule 5 is changed to 0.
            const int zone = copyZones ? s.zoneNo : 0;
            const auto had = current.constFind(s.device);
            // A controller the target lacks is always granted, in both modes; Add never changes a
            // right the target already has.
            if (had == current.constEnd()) {
                Sql::exec(m_db,
                          QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) "
                                         "VALUES (?, ?, ?, ?)"),
                          {s.device, t.id, s.accs, zone});
                audit.right(AuditAction::RightGranted, s.device, t.id, {}, {}, s.accs, zone,
                            m_actor.name);
            } else if (t.mode == CopyMode::Replace &&
                       (had->accs != s.accs || had->zoneNo != zone)) {
                // The audit row keeps the old category and schedule taken from the target's rights
                // read before the loop.
                Sql::exec(m_db,
                          QStringLiteral("UPDATE STAFF_LIST SET ACCS = ?, ZONENO = ? WHERE DEVICE "
                                         "= ? AND STAFF = ?"),
                          {s.accs, zone, s.device, t.id});
                audit.right(AuditAction::RightChanged, s.device, t.id, had->accs, had->zoneNo,
                            s.accs, zone, m_actor.name);
            }
        }
        // Only Replace takes away the target's rights at controllers the source has no right at.
        if (t.mode == CopyMode::Replace) {
            for (const StaffRight& r : std::as_const(current)) {
                if (copied.contains(r.device))
                    continue;
                // A right at a controller where the person's pass is still loaded stays as a
                // denial with its schedule, and one already at 1 is left without an audit row.
                if (rights.loadedAt(r.device, t.id)) {
                    if (r.accs == 1)
                        continue;
                    Sql::exec(m_db,
                              QStringLiteral("UPDATE STAFF_LIST SET ACCS = 1 WHERE DEVICE = ? AND "
                                             "STAFF = ?"),
                              {r.device, t.id});
                    audit.right(AuditAction::RightChanged, r.device, t.id, r.accs, r.zoneNo, 1,
                                r.zoneNo, m_actor.name);
                } else {
                    Sql::exec(
                        m_db,
                        QStringLiteral("DELETE FROM STAFF_LIST WHERE DEVICE = ? AND STAFF = ?"),
                        {r.device, t.id});
                    audit.right(AuditAction::RightRemoved, r.device, t.id, r.accs, r.zoneNo, {}, {},
                                m_actor.name);
                }
            }
        }
        // Each target's passes are rechecked inside the same transaction, after its rights are
        // final.
        rights.recheckPasses(t.id);
    }
    tx.commit();
    ChangeNotifier::notify(m_db, DataKind::Rights | DataKind::Passes);
}

QStringList RightsCopy::copyDevice(int sourceDevice, const QList<CopyTarget>& targets)
{
    m_actor.require();
    QStringList problems;
    SqlTransaction tx(m_db);
    AuditTrail audit(m_db);
    AccessRights rights(m_db, m_actor);
    for (const CopyTarget& t : targets) {
        // A target equal to the source controller is skipped.
        if (t.id == sourceDevice)
            continue;
        const int type = rights.deviceType(t.id);
        // Types 1 to 5 are the ones copyToDevice maps; any other type is reported by name and that
        // target gets nothing.
        if (type < 1 || type > 5) {
            problems << QStringLiteral("Неправильный код типа устройства: ") +
                            rights.deviceName(t.id);
            continue;
        }
        copyToDevice(sourceDevice, t.id, type, t.mode);
    }
    // The commit happens even when some targets were refused, so the valid targets are written and
    // the refusals come back as text.
    tx.commit();
    ChangeNotifier::notify(m_db, DataKind::Rights | DataKind::Passes);
    return problems;
}

void RightsCopy::copyToDevice(int source, int target, int type, CopyMode mode)
{
    // A type 1 target keeps the category; for other types category 2 becomes 0, so a guard right
    // copies as allowed.
    const QString accs = type == 1 ? QStringLiteral("S.ACCS")
                                   : QStringLiteral("CASE WHEN S.ACCS = 2 THEN 0 ELSE S.ACCS END");
    // Needs the target bound once.
    const QString zone = QStringLiteral(
        "CASE WHEN EXISTS (SELECT 1 FROM TZONE Z WHERE Z.DEVICE_ID = ? AND Z.ZONENO = "
        "S.ZONENO) THEN S.ZONENO ELSE 0 END");
    // In Replace mode every right of the target is settled first: denied when the person is
    // missing at the source and still loaded, deleted otherwise.
    if (mode == CopyMode::Replace) {
        const QString atSource = QStringLiteral(
            "EXISTS (SELECT 1 FROM STAFF_LIST S WHERE S.DEVICE = ? AND S.STAFF = %1.STAFF)");
        // All passes of persons with any right at the target get VALID false; VALID <> ? leaves
        // rows already false untouched.
        Sql::exec(m_db,
                  QStringLiteral("UPDATE CARDS SET VALID = ? WHERE VALID <> ? AND STAFF IN "
                                 "(SELECT STAFF FROM STAFF_LIST WHERE DEVICE = ?)"),
                  {false, false, target});
        // Rights of persons the source does not have: kept as denied while loaded.
        const QString keep = QStringLiteral("NOT ") + atSource.arg(QStringLiteral("T")) +
                             QStringLiteral(" AND ") + loadedAt(QStringLiteral("T"));
        QVariantList a = AuditTrail::headValues(AuditAction::RightChanged, m_actor.name);
        // Parameters are the target for T.DEVICE, then the source for the ? inside atSource;
        // rights already at 1 are neither audited nor updated.
        Sql::exec(m_db,
                  AuditTrail::insertSelectHead() +
                      QStringLiteral("T.STAFF, T.DEVICE, T.ACCS, T.ZONENO, 1, T.ZONENO FROM "
                                     "STAFF_LIST T WHERE T.DEVICE = ? AND T.ACCS <> 1 AND ") +
                      keep,
                  a << target << source);
        Sql::exec(m_db,
                  QStringLiteral("UPDATE STAFF_LIST SET ACCS = 1 WHERE DEVICE = ? AND ACCS <> 1 "
                                 "AND NOT ") +
                      atSource.arg(QStringLiteral("STAFF_LIST")) + QStringLiteral(" AND ") +
                      loadedAt(QStringLiteral("STAFF_LIST")),
                  {target, source});
        // Rights of persons whom the source also has are deleted here, so the insert below
        // re-creates them with the source's mapped values.
        const QString drop = QStringLiteral("(") + atSource.arg(QStringLiteral("T")) +
                             QStringLiteral(" OR NOT ") + loadedAt(QStringLiteral("T")) +
                             QStringLiteral(")");
        QVariantList r = AuditTrail::headValues(AuditAction::RightRemoved, m_actor.name);
        // Removals are audited with NULL new values before the DELETE with the same condition
        // runs.
        Sql::exec(m_db,
                  AuditTrail::insertSelectHead() +
                      QStringLiteral("T.STAFF, T.DEVICE, T.ACCS, T.ZONENO, CAST(NULL AS INTEGER), "
                                     "CAST(NULL AS INTEGER) FROM STAFF_LIST T WHERE T.DEVICE = ? "
                                     "AND ") +
                      drop,
                  r << target << source);
        Sql::exec(m_db,
                  QStringLiteral("DELETE FROM STAFF_LIST WHERE DEVICE = ? AND (") +
                      atSource.arg(QStringLiteral("STAFF_LIST")) + QStringLiteral(" OR NOT ") +
                      loadedAt(QStringLiteral("STAFF_LIST")) + QStringLiteral(")"),
                  {target, source});
    }
    // Persons with a right at the source and none at the target; binds the source, then the
    // target.
    const QString newOnes = QStringLiteral(
        " FROM STAFF_LIST S WHERE S.DEVICE = ? AND NOT EXISTS (SELECT 1 FROM STAFF_LIST T WHERE "
        "T.DEVICE = ? AND T.STAFF = S.STAFF)");
    // Passes are marked first, because once the insert below has run, newOnes no longer matches
    // these persons.
    Sql::exec(m_db,
              QStringLiteral("UPDATE CARDS SET VALID = ? WHERE VALID <> ? AND STAFF IN (SELECT "
                             "S.STAFF") +
                  newOnes + QStringLiteral(")"),
              {false, false, source, target});
    // Bindings in order: the target as DEVICE, the target for the schedule test in zone, then the
    // source and target of newOnes.
    QVariantList a = AuditTrail::headValues(AuditAction::RightGranted, m_actor.name);
    Sql::exec(m_db,
              AuditTrail::insertSelectHead() +
                  QStringLiteral("S.STAFF, ?, CAST(NULL AS INTEGER), "
                                 "CAST(NULL AS INTEGER), ") +
                  accs + QStringLiteral(", ") + zone + newOnes,
              a << target << target << source << target);
    // The insert runs after its audit rows for the same reason: the audit selects exactly the
    // persons this insert adds.
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) SELECT ?, "
                             "S.STAFF, ") +
                  accs + QStringLiteral(", ") + zone + newOnes,
              {target, target, source, target});
}

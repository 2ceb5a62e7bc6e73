/*
 * Compares what a pass is loaded with (CARD_LIST) against a person's rights (STAFF_LIST), then
 * hands the pass over. mismatches reports each device where the person has no row or a
 * lower-ranked category. assign refuses while a controller still owes a ban of the pass.
 * Otherwise, in one transaction, it may copy the loaded rights to the person, then rebinds the
 * pass as not loaded, and notifies listeners of passes and rights after commit.
 */
#include "staff/passassignment.h"

#include <QDate>

#include "controllers/pendingbans.h"
#include "database/changenotifier.h"
#include "database/sqlexec.h"
#include "staff/stafferror.h"

// Categories outside 0 and 2, 1 included, rank 0. For example, a person with ACCS 1 (rank 0) at a
// device where the pass is loaded with ACCS 0 (rank 1) is a mismatch.
int PassAssignment::rank(int accs)
{
    switch (accs) {
    case 0:
        return 1;
    case 2:
        return 2;
    default:
        return 0;
    }
}

QStringList PassAssignment::mismatches(int cardId, int staffId) const
{
    QStringList out;
    QSqlQuery q =
        Sql::exec(m_db,
                  QStringLiteral("SELECT D.NAME, L.ACCS, S.ACCS, S.STAFF FROM CARD_LIST L "
                                 "INNER JOIN DEVICES D ON (D.DEVICE_ID = L.DEVICE) "
                                 "LEFT JOIN STAFF_LIST S ON (S.DEVICE = L.DEVICE AND S.STAFF = ?) "
                                 "WHERE L.CARD = ? ORDER BY L.DEVICE"),
                  {staffId, cardId});
    while (Sql::next(q)) {
        QString reason;
        // A null STAFF column means the LEFT JOIN found no STAFF_LIST row for this person at the
        // device.
        if (q.value(3).isNull())
            reason = QStringLiteral("Сотрудник не имеет доступа к устройству");
        else if (rank(q.value(2).toInt()) < rank(q.value(1).toInt()))
            reason = QStringLiteral("Доступ сотрудника ниже, чем внесен в аппаратуру");
        if (!reason.isEmpty())
            // One substitution pass: a controller name holding "%2" stays as it is.
            out << QStringLiteral("%1 : %2").arg(q.value(0).toString().leftJustified(20),
                                                 reason.leftJustified(20));
    }
    return out;
}

void PassAssignment::assign(int cardId, int staffId, Resolve resolve)
{
    // The check runs before the transaction starts, so a refusal changes nothing.
    const QStringList waiting = PendingBans(m_db).waitingForCard(cardId);
    if (!waiting.isEmpty())
        throw StaffError(PendingBans::refusalText(waiting));
    SqlTransaction tx(m_db);
    if (resolve == Resolve::StaffRights) {
        // Upsert in the portable subset: the person's row for each device the pass is loaded at.
        Sql::exec(m_db,
                  QStringLiteral("UPDATE STAFF_LIST SET ACCS = (SELECT L.ACCS FROM CARD_LIST L "
                                 "WHERE L.CARD = ? AND L.DEVICE = STAFF_LIST.DEVICE), ZONENO = "
                                 "(SELECT L.ZONENO FROM CARD_LIST L WHERE L.CARD = ? AND "
                                 "L.DEVICE = STAFF_LIST.DEVICE) WHERE STAFF = ? AND DEVICE IN "
                                 "(SELECT DEVICE FROM CARD_LIST WHERE CARD = ?)"),
                  {cardId, cardId, staffId, cardId});
        // The update above has already fixed the rows the person had; NOT EXISTS limits this
        // insert to the devices where he had none, so no row is written twice.
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) SELECT "
                                 "L.DEVICE, ?, L.ACCS, L.ZONENO FROM CARD_LIST L WHERE L.CARD = "
                                 "? AND NOT EXISTS (SELECT 1 FROM STAFF_LIST S WHERE S.DEVICE = "
                                 "L.DEVICE AND S.STAFF = ?)"),
                  {staffId, cardId, staffId});
    }
    // With PassRights the loaded rows stay as the controllers hold them: the pass is marked
    // not loaded and the synchronisation sends the person's rights.
    const QDate today = QDate::currentDate();
    // VALID false marks the pass as not loaded. If assigned on 1 March, DATE0 is 1 March and DATE1
    // is 31 March.
    Sql::exec(m_db,
              QStringLiteral("UPDATE CARDS SET STAFF = ?, VALID = ?, DATE0 = ?, DATE1 = ? WHERE "
                             "CARD_ID = ?"),
              {staffId, false, today, today.addDays(30), cardId});
    tx.commit();
    ChangeNotifier::notify(m_db, DataKind::Passes | DataKind::Rights);
}

/*
 * Brings each controller's card list in line with the rights in STAFF_LIST and the passes in CARDS
 * through the current driver gateway, and writes CARD_LIST only once the driver has reported
 * success. loadDevice is the one full load: reloadAll runs it over every device, and syncStaff
 * runs it over the devices missing one of a person's passes, both sharing one capacity count
 * through excessOnce. syncStaff and prohibit first send the pending bans of the controllers they
 * reach, then send single card-mode changes, and ban takes a pass out of a controller and out of
 * CARD_LIST. checkPasses derives CARDS.VALID from CARD_LIST alone, without talking to any
 * controller.
 */
#include "controllers/cardlistsync.h"

#include <QSet>
#include <QSqlQuery>

#include "controllers/drivergateway.h"
#include "controllers/driverresult.h"
#include "controllers/engine.h"
#include "controllers/pendingbans.h"
#include "controllers/synclogwriter.h"
#include "controllers/tcardlist.h"
#include "database/classifydberror.h"
#include "database/dberror.h"
#include "database/sqlexec.h"
#include "database/sqlstatement.h"

namespace {

// The operator's text for a database failure, after it is classified.
QString dbText(const DbError& e)
{
    return DbErrorText(ClassifyDbError(e));
}

// One row of a device's rights joined to the holder's passes; a person with two passes gives two
// rows.
struct CardRow
{
    int staff = 0;
    int accs = 0;
    int cardId = 0;
    int cardNo = 0;
    int cardFam = 0;
    // Kept as the raw value so that a NULL ZONENO is written back to CARD_LIST as NULL, while the
    // card list sent gets toInt(), which is 0 for NULL.
    QVariant zone;
};

} // namespace

// Counts the capacities at a job's first call and hands back the cached count afterwards; the
// reference points into the caller's optional, so it lives only as long as that does.
const CardListSync::Excess& CardListSync::excessOnce(std::optional<Excess>& counted) const
{
    if (!counted)
        counted = m_devices.capacityExcess();
    return *counted;
}

// A lone load counts the capacities afresh.
CardListSync::Result CardListSync::loadDevice(int deviceId, SyncLogWriter& out)
{
    return loadDevice(deviceId, out, m_devices.capacityExcess());
}

CardListSync::Result CardListSync::loadDevice(int deviceId, SyncLogWriter& out,
                                              const Excess& excess)
{
    Result result;
    result.capacityExcess = excess;
    // A counted excess stops the load before any query or driver call, and the returned result
    // carries that excess to the caller.
    if (result.stopped()) {
        out.countFailure();
        return result;
    }
    const int cap = m_devices.cardCapacity(deviceId);
    QList<CardRow> rows;
    QSqlQuery q = Sql::exec(m_db,
                            QStringLiteral("SELECT S.STAFF, S.ACCS, C.CARD_ID, C.CARD_NO, "
                                           "C.CARD_FAM, S.ZONENO FROM STAFF_LIST S INNER JOIN "
                                           "CARDS C ON (S.STAFF = C.STAFF) WHERE S.DEVICE = ?"),
                            {deviceId});
    // Only rights with ACCS 0 or 2 count against capacity; for example, a cap of 100 with 101 such
    // rows is refused, however many ACCS 1 rows there are.
    int loadable = 0;
    while (Sql::next(q)) {
        CardRow r{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(),
                  q.value(3).toInt(), q.value(4).toInt(), q.value(5)};
        if (r.accs == 0 || r.accs == 2)
            ++loadable;
        rows << r;
    }
    // A loaded list replaces everything the controller held, its pending bans too. A load refused
    // here sends them on their own, after the device's line (which the caller wrote and the
    // result rewrites); one the controller failed leaves them to the next job.
    if (cap < loadable) {
        out.fail(QStringLiteral("Превышено допустимое количество пропусков"));
        PendingBans(m_db).applyDevice(deviceId, out);
        return result;
    }
    // Every row except a withdrawn right (ACCS 1) goes into the list sent.
    const int code = m_devices.codeOf(deviceId);
    TCardList list;
    for (const CardRow& r : std::as_const(rows))
        if (r.accs != 1)
            list.AddCard(r.cardNo, r.cardFam, r.accs, r.zone.toInt());
    const int rc = DriverGateway::current().loadCardList(out.hasLog(), code, list.records());
    if (rc != DriverResult::Ok) {
        // The controller kept its old list, and CARD_LIST keeps recording it.
        out.fail(DriverErrorText(rc));
        return result;
    }
    try {
        PendingBans bans(m_db);
        SqlTransaction tx(m_db);
        // CARD_LIST for the device is rewritten from scratch, in the same transaction as the
        // pending-ban clear and the purge.
        Sql::exec(m_db, QStringLiteral("DELETE FROM CARD_LIST WHERE DEVICE = ?"), {deviceId});
        // The controller holds this list and nothing else: what it had to ban is gone from it.
        bans.clearDevice(deviceId);
        // Prepared only at the first withdrawn right, so a list without one never prepares it.
        std::optional<SqlStatement> purge;
        // When two rows name the same card, the first is kept and the rest are dropped instead of
        // failing the transaction.
        SqlStatement insert(m_db,
                            QStringLiteral("INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) "
                                           "VALUES (?, ?, ?, ?) ON CONFLICT (DEVICE, CARD) DO "
                                           "NOTHING"));
        for (const CardRow& r : std::as_const(rows)) {
            if (r.accs == 1) {
                // The withdrawn right has reached the controller; a right granted again since
                // the list was built stays.
                if (!purge)
                    purge.emplace(m_db, QStringLiteral("DELETE FROM STAFF_LIST WHERE DEVICE = ? "
                                                       "AND STAFF = ? AND ACCS = 1"));
                purge->run({deviceId, r.staff});
                continue;
            }
            insert.run({deviceId, r.cardId, r.accs, r.zone});
        }
        tx.commit();
    } catch (const DbError& e) {
        // The controller already holds the new list at this point; only its record failed.
        out.fail(dbText(e));
        return result;
    }
    out.ok();
    return result;
}

CardListSync::Result CardListSync::reloadAll(SyncLogWriter& out)
{
    QList<int> loaded;
    // One capacity count for the whole job, made at the first device actually loaded.
    std::optional<Excess> excess;
    try {
        for (const DeviceRepository::Device& d : m_devices.inOrder()) {
            if (out.cancelRequested()) {
                // The controllers done so far keep what they got; the rest stay as they were.
                out.cancelled();
                break;
            }
            if (d.absent) {
                out.notConnected(d.name);
                continue;
            }
            out.working(QStringLiteral("Перезагрузка"), d.name);
            // Comparing failure counts tells whether this device's load succeeded, since
            // loadDevice reports through out and not through its result.
            const int before = out.failures();
            const Result r = loadDevice(d.id, out, excessOnce(excess));
            // A capacity stop ends the job before the purge, so nothing is purged, even where
            // earlier loads succeeded.
            if (r.stopped())
                return r;
            if (out.failures() == before)
                loaded << d.id;
            out.nameOut(d.nameOut);
        }
        // Withdrawn rights are purged where the controller was reloaded; an absent or failed
        // controller still holds those cards, so their withdrawal stays on record.
        SqlTransaction tx(m_db);
        for (int id : std::as_const(loaded)) {
            Sql::exec(m_db, QStringLiteral("DELETE FROM STAFF_LIST WHERE ACCS = 1 AND DEVICE = ?"),
                      {id});
            Sql::exec(m_db, QStringLiteral("DELETE FROM CARD_LIST WHERE ACCS = 1 AND DEVICE = ?"),
                      {id});
        }
        tx.commit();
    } catch (const std::exception& e) {
        // Any exception, from the database or elsewhere, ends the whole job here; controllers
        // loaded before it keep their lists.
        qWarning("full reload ended: %s", e.what());
        out.countFailure();
        out.add(QStringLiteral("Контроллеры   НЕ перезагружены"));
    }
    // The result is empty on every way out except the capacity stop above; failures reach the
    // operator only through out.
    return {};
}

CardListSync::Result CardListSync::syncStaff(int staffId, SyncLogWriter& out)
{
    // The controllers this job reaches: those of the person's rights and those holding a pass
    // of his.
    QSet<int> reached;
    QSqlQuery r = Sql::exec(
        m_db,
        QStringLiteral("SELECT DEVICE FROM STAFF_LIST WHERE STAFF = ? UNION SELECT L.DEVICE FROM "
                       "CARD_LIST L INNER JOIN CARDS C ON (C.CARD_ID = L.CARD) WHERE C.STAFF = ?"),
        {staffId, staffId});
    while (Sql::next(r))
        reached.insert(r.value(0).toInt());
    // Pending bans are sent first and only to those controllers; the others wait for their own
    // jobs.
    PendingBans(m_db).apply(out, &reached);
    QList<int> missing;
    std::optional<Excess> excess;
    // Devices where the person has a right but at least one of his passes is missing from
    // CARD_LIST; each of them gets a full load instead of single changes.
    QSqlQuery q = Sql::exec(
        m_db,
        QStringLiteral("SELECT DISTINCT S.DEVICE FROM STAFF_LIST S, CARDS C WHERE S.STAFF = ? "
                       "AND S.STAFF = C.STAFF AND NOT EXISTS (SELECT L.CARD FROM CARD_LIST L "
                       "WHERE L.DEVICE = S.DEVICE AND L.CARD = C.CARD_ID) ORDER BY S.DEVICE"),
        {staffId});
    while (Sql::next(q))
        missing << q.value(0).toInt();
    // Cancelling here returns at once: controllers loaded so far keep their lists, and the mode
    // changes and bans below are not sent.
    for (int id : std::as_const(missing)) {
        if (out.cancelRequested()) {
            out.cancelled();
            return {};
        }
        const DeviceRepository::Device d = m_devices.device(id);
        if (d.absent) {
            out.absent(d.name);
            continue;
        }
        out.working(QStringLiteral("Перезагрузка"), d.name);
        const Result r = loadDevice(id, out, excessOnce(excess));
        if (r.stopped())
            return r;
        out.nameOut(d.nameOut);
    }
    struct Change
    {
        int device, card;
        TCardRec rec;
        QVariant zone;
    };
    QList<Change> changes;
    // Read after the loads, so a device just loaded in full no longer shows a difference; NULL
    // ACCS and ZONENO compare as 0, so NULL against 0 is no change.
    q = Sql::exec(m_db,
                  QStringLiteral("SELECT S.DEVICE, C.CARD_ID, C.CARD_NO, C.CARD_FAM, S.ACCS, "
                                 "S.ZONENO FROM STAFF_LIST S INNER JOIN CARDS C ON (S.STAFF = "
                                 "C.STAFF) INNER JOIN CARD_LIST L ON (L.DEVICE = S.DEVICE AND "
                                 "L.CARD = C.CARD_ID) WHERE S.STAFF = ? AND (COALESCE(L.ACCS, 0) "
                                 "<> COALESCE(S.ACCS, 0) OR COALESCE(L.ZONENO, 0) <> "
                                 "COALESCE(S.ZONENO, 0)) ORDER BY S.DEVICE, C.CARD_ID"),
                  {staffId});
    // TCardRec is filled as family, number, mode, zone; the raw zone is kept beside it so that
    // CARD_LIST gets NULL back where STAFF_LIST had NULL.
    while (Sql::next(q))
        changes.append({q.value(0).toInt(), q.value(1).toInt(),
                        TCardRec{quint8(q.value(3).toInt()), q.value(2).toInt(),
                                 quint8(q.value(4).toInt()), quint8(q.value(5).toInt())},
                        q.value(5)});
    for (const Change& c : std::as_const(changes)) {
        if (out.cancelRequested()) {
            out.cancelled();
            return {};
        }
        const DeviceRepository::Device d = m_devices.device(c.device);
        if (d.absent) {
            out.absent(d.name);
            continue;
        }
        out.working(QStringLiteral("Обновление"), d.name, true);
        // A failed change leaves the old mode in CARD_LIST, so the next job finds the same
        // difference and sends it again.
        const int rc = DriverGateway::current().changeCardMode(out.hasLog(),
                                                               m_devices.codeOf(c.device), c.rec);
        if (rc != DriverResult::Ok) {
            out.fail(DriverErrorText(rc));
            continue;
        }
        try {
            SqlTransaction tx(m_db);
            Sql::exec(m_db,
                      QStringLiteral("UPDATE CARD_LIST SET ACCS = ?, ZONENO = ? WHERE DEVICE = ? "
                                     "AND CARD = ?"),
                      {int(c.rec.Accs), c.zone, c.device, c.card});
            tx.commit();
        } catch (const DbError& e) {
            out.fail(dbText(e));
            continue;
        }
        out.okAfterHead();
        out.nameOut(d.nameOut);
    }
    // Passes the person holds now that a controller still has from a former holder's right.
    q = Sql::exec(m_db,
                  QStringLiteral("SELECT L.DEVICE, D.NAME, L.CARD, C.CARD_NO, C.CARD_FAM, "
                                 "L.ZONENO FROM CARD_LIST L INNER JOIN CARDS C ON (L.CARD = "
                                 "C.CARD_ID) INNER JOIN DEVICES D ON (D.DEVICE_ID = L.DEVICE) "
                                 "WHERE C.STAFF = ? AND NOT EXISTS (SELECT S.DEVICE FROM "
                                 "STAFF_LIST S WHERE S.STAFF = C.STAFF AND S.DEVICE = L.DEVICE) "
                                 "ORDER BY L.DEVICE, L.CARD"),
                  {staffId});
    // Rows of absent controllers are reported and kept on record; only the rest are banned.
    QList<Loaded> leftovers;
    for (const Loaded& r : loadedRows(q)) {
        if (m_devices.device(r.device).absent)
            out.absent(r.name); // stays on record until the controller is back
        else
            leftovers << r;
    }
    // A cancel is honoured here only when something is left to ban.
    if (out.cancelRequested() && !leftovers.isEmpty()) {
        out.cancelled();
        return {};
    }
    ban(leftovers, out);
    return {};
}

// Every row becomes a ban: Accs is set to 1 whatever the loaded mode was, and a NULL ZONENO
// becomes zone 0.
QList<CardListSync::Loaded> CardListSync::loadedRows(QSqlQuery& q)
{
    QList<Loaded> rows;
    while (Sql::next(q))
        rows.append({q.value(0).toInt(), q.value(2).toInt(), q.value(1).toString(),
                     TCardRec{quint8(q.value(4).toInt()), q.value(3).toInt(), 1,
                              quint8(q.value(5).toInt())}});
    return rows;
}

void CardListSync::ban(const QList<Loaded>& rows, SyncLogWriter& out)
{
    for (const Loaded& r : rows) {
        out.starting(QStringLiteral("Запрет "), r.name);
        int rc = DriverResult::Ok;
        try {
            // A SyncError thrown by the gateway fails only this row; the loop goes on to the next
            // controller.
            rc = DriverGateway::current().changeCardMode(false, m_devices.codeOf(r.device), r.rec);
        } catch (const SyncError& e) {
            out.fail(e.text());
            continue;
        }
        if (rc != DriverResult::Ok) {
            out.fail(DriverErrorText(rc));
            continue;
        }
        // The CARD_LIST row is removed only after the controller confirmed the ban; a row whose
        // ban failed stays, so a later job bans it again.
        try {
            SqlTransaction tx(m_db);
            Sql::exec(m_db, QStringLiteral("DELETE FROM CARD_LIST WHERE DEVICE = ? AND CARD = ?"),
                      {r.device, r.card});
            tx.commit();
        } catch (const DbError& e) {
            out.fail(dbText(e));
            continue;
        }
        out.okLatin();
    }
}

void CardListSync::prohibit(int cardId, SyncLogWriter& out)
{
    QSet<int> reached;
    QSqlQuery h =
        Sql::exec(m_db, QStringLiteral("SELECT DEVICE FROM CARD_LIST WHERE CARD = ?"), {cardId});
    while (Sql::next(h))
        reached.insert(h.value(0).toInt());
    // Pending bans are sent first, only to the controllers holding this card.
    PendingBans(m_db).apply(out, &reached);
    QSqlQuery q = Sql::exec(
        m_db,
        QStringLiteral("SELECT L.DEVICE, D.NAME, L.CARD, C.CARD_NO, C.CARD_FAM, L.ZONENO FROM "
                       "CARD_LIST L INNER JOIN CARDS C ON (L.CARD = C.CARD_ID) INNER JOIN "
                       "DEVICES D ON (D.DEVICE_ID = L.DEVICE) WHERE L.CARD = ? ORDER BY "
                       "L.DEVICE"),
        {cardId});
    // Every controller recorded as holding the card gets the ban, whoever the card's holder is
    // now.
    ban(loadedRows(q), out);
}

void CardListSync::checkPasses(SyncLogWriter& out)
{
    out.passCheckStart();
    // A pass is loaded when every right of its holder is matched by what the device holds.
    const QString mismatched = QStringLiteral(
        "SELECT C.CARD_ID FROM STAFF_LIST S INNER JOIN CARDS C ON (C.STAFF = S.STAFF) "
        "LEFT JOIN CARD_LIST L ON (L.DEVICE = S.DEVICE AND L.CARD = C.CARD_ID) "
        "WHERE L.CARD IS NULL OR COALESCE(L.ACCS, 0) <> COALESCE(S.ACCS, 0) "
        "OR COALESCE(L.ZONENO, 0) <> COALESCE(S.ZONENO, 0)");
    // One pass over the rights: the mismatched set is built once and every pass is set from it;
    // only the passes whose mark changes are written.
    const QString mark =
        QStringLiteral("CASE WHEN CARD_ID IN (SELECT CARD_ID FROM M) THEN 0 ELSE 1 END");
    SqlTransaction tx(m_db);
    // A pass is marked 0 when any right of its holder is missing from CARD_LIST or differs there,
    // and 1 otherwise, so a pass whose holder has no rights gets 1. For example, a pass in M with
    // VALID 1 becomes 0, while a pass outside M with VALID 1 is not written.
    Sql::exec(m_db, QStringLiteral("WITH M AS MATERIALIZED (") + mismatched +
                        QStringLiteral(") UPDATE CARDS SET VALID = ") + mark +
                        QStringLiteral(" WHERE VALID IS NULL OR VALID <> ") + mark);
    tx.commit();
    out.passCheckEnd();
}

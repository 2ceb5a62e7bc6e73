/*
 * Keeps the ACSBAN table of bans that controllers have not confirmed: record and recordHolders add
 * rows, read and its wrappers list them, and apply sends each ban through the driver gateway and
 * calls confirm when the controller accepts it. confirm removes the ban and updates CARD_LIST, and
 * clearDevice drops every ban of a controller that got a whole card list. Writers make the table
 * through ensureTable. Readers check tablePresent instead and treat a missing table as no waiting
 * bans. Which tables are present is cached through Schema.
 */
#include "controllers/pendingbans.h"

#include <QSqlQuery>

#include "controllers/devicerepository.h"
#include "controllers/drivergateway.h"
#include "controllers/driverresult.h"
#include "controllers/engine.h"
#include "controllers/synclogwriter.h"
#include "database/classifydberror.h"
#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/schema.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"

namespace {

// The table's definition, made once by table().
TableDef makeTable()
{
    TableDef t;
    t.name = QStringLiteral("ACSBAN");
    t.description = QStringLiteral("Неподтвержденные запреты пропусков");
    t.fields << FieldDef{QStringLiteral("DEVICE"), FieldType::Integer, 0}
             << FieldDef{QStringLiteral("CARD_NO"), FieldType::Integer, 0}
             << FieldDef{QStringLiteral("CARD_FAM"), FieldType::SmallInt, 0}
             << FieldDef{QStringLiteral("ZONENO"), FieldType::Integer, 0}
             << FieldDef{QStringLiteral("CARD_ID"), FieldType::Integer, 0}
             << FieldDef{QStringLiteral("MADE_DATE"), FieldType::Date, 0}
             << FieldDef{QStringLiteral("MADE_TIME"), FieldType::Time, 0};
    // The first index covers the device and pass pair that record and confirm look up. The second
    // covers the pair alone, which waitingFor filters by.
    t.indexes << IndexDef{
        QString(),
        {QStringLiteral("DEVICE"), QStringLiteral("CARD_NO"), QStringLiteral("CARD_FAM")},
        true,
        true,
        false};
    t.indexes << IndexDef{QStringLiteral("CARD"),
                          {QStringLiteral("CARD_NO"), QStringLiteral("CARD_FAM")},
                          false,
                          false,
                          false};
    return t;
}

// Both joins are LEFT, so a ban is still listed after its device or pass row is gone. A NULL
// D.NAME marks the device as gone, and a NULL C.CARD_ID becomes 0.
const QString Select = QStringLiteral(
    "SELECT B.DEVICE, D.NAME, B.CARD_NO, B.CARD_FAM, B.ZONENO, C.CARD_ID, B.MADE_DATE, "
    "B.MADE_TIME FROM ACSBAN B LEFT JOIN DEVICES D ON (D.DEVICE_ID = B.DEVICE) LEFT JOIN CARDS C "
    "ON (C.CARD_NO = B.CARD_NO AND C.CARD_FAM = B.CARD_FAM) ");

} // namespace

PendingBans::PendingBans(const QSqlDatabase& db) : m_db(db) {}

// The table is remembered as present only after ensureExtraTable reports success.
void PendingBans::ensureTable(const QSqlDatabase& db)
{
    // Only what a committed transaction holds may be remembered.
    if (!Schema::extraTableKnown(db, table().name) && Schema::ensureExtraTable(db, table()))
        Schema::rememberExtraTable(db, table().name, true);
}

// A table seen inside an open transaction is reported but not cached, since that transaction might
// be the one that made it and could still roll back.
bool PendingBans::tablePresent(const QSqlDatabase& db)
{
    if (Schema::extraTableKnown(db, table().name))
        return true;
    // Reading makes nothing: a database without the table has no ban waiting, and a reader
    // never needs the write lock that making it takes.
    if (!DbEngine::dialect(db).tableNames(db).contains(table().name, Qt::CaseInsensitive))
        return false;
    if (!DbEngine::dialect(db).inTransaction(db))
        Schema::rememberExtraTable(db, table().name, true);
    return true;
}

const TableDef& PendingBans::table()
{
    // A function-local static, built on the first call only.
    static const TableDef t = makeTable();
    return t;
}

void PendingBans::record(int deviceId, int cardNo, int cardFam, int zoneNo, int cardId)
{
    // Called before the transaction opens, so the schema change happens outside it.
    ensureTable(m_db);
    const QDateTime now = QDateTime::currentDateTime();
    SqlTransaction tx(m_db);
    // A newer ban of the same pair replaces the older: the controller needs it once.
    Sql::exec(
        m_db,
        QStringLiteral("DELETE FROM ACSBAN WHERE DEVICE = ? AND CARD_NO = ? AND CARD_FAM = ?"),
        {deviceId, cardNo, cardFam});
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO ACSBAN (DEVICE, CARD_NO, CARD_FAM, ZONENO, CARD_ID, "
                             "MADE_DATE, MADE_TIME) VALUES (?, ?, ?, ?, ?, ?, ?)"),
              {deviceId, cardNo, cardFam, zoneNo, cardId == 0 ? QVariant() : QVariant(cardId),
               now.date(), now.time()});
    tx.commit();
}

// Returns the controller names in DEVICE order, one entry per CARD_LIST row of the pass.
QStringList PendingBans::recordHolders(int cardId)
{
    struct Holder
    {
        int device, no, fam, zone;
        QString name;
    };
    QList<Holder> holders;
    QSqlQuery q = Sql::exec(
        m_db,
        QStringLiteral("SELECT L.DEVICE, C.CARD_NO, C.CARD_FAM, L.ZONENO, D.NAME FROM CARD_LIST L "
                       "INNER JOIN CARDS C ON (C.CARD_ID = L.CARD) INNER JOIN DEVICES D ON "
                       "(D.DEVICE_ID = L.DEVICE) WHERE L.CARD = ? ORDER BY L.DEVICE"),
        {cardId});
    // Every holder is read before any ban is written, so the select is finished before record
    // issues its deletes and inserts.
    while (Sql::next(q))
        holders.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(),
                        q.value(3).toInt(), q.value(4).toString()});
    QStringList names;
    SqlTransaction tx(m_db);
    for (const Holder& h : std::as_const(holders)) {
        record(h.device, h.no, h.fam, h.zone, cardId);
        names << h.name;
    }
    tx.commit();
    return names;
}

// where is appended after the joins and before the ORDER BY, so it must start with WHERE or be
// empty. A missing table gives an empty list.
QList<PendingBans::Ban> PendingBans::read(const QString& where, const QVariantList& params) const
{
    QList<Ban> out;
    if (!tablePresent(m_db))
        return out;
    QSqlQuery q = Sql::exec(
        m_db, Select + where + QStringLiteral(" ORDER BY D.NAME, B.DEVICE, B.CARD_FAM, B.CARD_NO"),
        params);
    while (Sql::next(q)) {
        Ban b;
        b.deviceId = q.value(0).toInt();
        b.deviceGone = q.value(1).isNull();
        b.deviceName = b.deviceGone ? QStringLiteral("????") : q.value(1).toString();
        b.cardNo = q.value(2).toInt();
        b.cardFam = q.value(3).toInt();
        b.zoneNo = q.value(4).toInt();
        // Taken from CARDS by the pair, not from ACSBAN.CARD_ID. It is 0 when no pass has that
        // pair any more.
        b.cardId = q.value(5).toInt();
        b.made = QDateTime(q.value(6).toDate(), q.value(7).toTime());
        out << b;
    }
    return out;
}

QList<PendingBans::Ban> PendingBans::all() const
{
    return read(QString(), {});
}

QList<PendingBans::Ban> PendingBans::ofDevice(int deviceId) const
{
    return read(QStringLiteral("WHERE B.DEVICE = ?"), {deviceId});
}

QSet<int> PendingBans::devices() const
{
    QSet<int> out;
    if (!tablePresent(m_db))
        return out;
    QSqlQuery q = Sql::exec(m_db, QStringLiteral("SELECT DISTINCT DEVICE FROM ACSBAN"));
    while (Sql::next(q))
        out.insert(q.value(0).toInt());
    return out;
}

QStringList PendingBans::waitingFor(int cardNo, int cardFam) const
{
    QStringList names;
    for (const Ban& b :
         read(QStringLiteral("WHERE B.CARD_NO = ? AND B.CARD_FAM = ?"), {cardNo, cardFam}))
        names << b.deviceName;
    return names;
}

// An unknown card id gives an empty list, the same as a pass with nothing waiting.
QStringList PendingBans::waitingForCard(int cardId) const
{
    QSqlQuery q = Sql::exec(
        m_db, QStringLiteral("SELECT CARD_NO, CARD_FAM FROM CARDS WHERE CARD_ID = ?"), {cardId});
    if (!Sql::next(q))
        return {};
    return waitingFor(q.value(0).toInt(), q.value(1).toInt());
}

QString PendingBans::refusalText(const QStringList& devices)
{
    return QStringLiteral("Пропуск ожидает запрета в контроллерах: ") +
           devices.join(QStringLiteral(", ")) +
           QStringLiteral(".\nВыдать его можно после того, как контроллеры подтвердят запрет");
}

void PendingBans::clearDevice(int deviceId)
{
    if (!tablePresent(m_db))
        return;
    Sql::exec(m_db, QStringLiteral("DELETE FROM ACSBAN WHERE DEVICE = ?"), {deviceId});
}

// The deletion happens in one transaction together with the CARD_LIST update, so a ban never
// leaves ACSBAN without its effect being recorded.
void PendingBans::confirm(int deviceId, int cardNo, int cardFam)
{
    if (!tablePresent(m_db))
        return;
    SqlTransaction tx(m_db);
    // Read before the DELETE, because once the ban row is gone this is the only id that ties the
    // pair to a CARD_LIST row of a deleted pass.
    const QVariant recorded =
        Sql::scalar(m_db,
                    QStringLiteral("SELECT CARD_ID FROM ACSBAN WHERE DEVICE = ? AND CARD_NO = ? "
                                   "AND CARD_FAM = ?"),
                    {deviceId, cardNo, cardFam});
    Sql::exec(
        m_db,
        QStringLiteral("DELETE FROM ACSBAN WHERE DEVICE = ? AND CARD_NO = ? AND CARD_FAM = ?"),
        {deviceId, cardNo, cardFam});
    QSqlQuery q = Sql::exec(m_db,
                            QStringLiteral("SELECT CARD_ID, STAFF FROM CARDS WHERE CARD_NO = ? AND "
                                           "CARD_FAM = ?"),
                            {cardNo, cardFam});
    // Each branch touches only this device's CARD_LIST row. When no pass row exists and no id was
    // stored, CARD_LIST is left as it is.
    if (Sql::next(q)) {
        const int cardId = q.value(0).toInt();
        const bool held = !q.value(1).isNull();
        // A pass someone holds was banned at this one controller (the monitor's ban): the list
        // keeps it as banned there. A free pass is no longer in the controller.
        if (held)
            Sql::exec(m_db,
                      QStringLiteral("UPDATE CARD_LIST SET ACCS = ? WHERE DEVICE = ? AND CARD = ?"),
                      {1, deviceId, cardId});
        else
            Sql::exec(m_db, QStringLiteral("DELETE FROM CARD_LIST WHERE DEVICE = ? AND CARD = ?"),
                      {deviceId, cardId});
    } else if (recorded.isValid() && !recorded.isNull()) {
        // The pass row is gone: the controller's row still names it by its old identifier.
        Sql::exec(m_db, QStringLiteral("DELETE FROM CARD_LIST WHERE DEVICE = ? AND CARD = ?"),
                  {deviceId, recorded.toInt()});
    }
    tx.commit();
}

// Wraps the device in a one-element set, so only that controller's bans are sent.
int PendingBans::applyDevice(int deviceId, SyncLogWriter& out, DriverGateway* gateway)
{
    const QSet<int> one{deviceId};
    return apply(out, &one, gateway);
}

// Bans of a device whose row is gone are cleared and not counted. Every other ban that is not
// confirmed is counted as waiting. For example, with bans for an absent controller A, then B
// answering busy, then C, the result is 3, and C is never sent to the driver.
int PendingBans::apply(SyncLogWriter& out, const QSet<int>* deviceIds, DriverGateway* gateway)
{
    QList<Ban> bans;
    for (const Ban& b : all())
        if (!deviceIds || deviceIds->contains(b.deviceId))
            bans << b;
    if (bans.isEmpty())
        return 0;
    // Falls back to the process-wide gateway when the caller gives none.
    DriverGateway& gw = gateway ? *gateway : DriverGateway::current();
    DeviceRepository devices(m_db);
    int waiting = 0;
    bool busy = false;
    for (const Ban& b : std::as_const(bans)) {
        if (b.deviceGone) {
            // No controller of that row is left to let the card in.
            clearDevice(b.deviceId);
            continue;
        }
        const DeviceRepository::Device d = devices.device(b.deviceId);
        // Once one ban has seen a busy gateway, every later ban is counted as waiting without a
        // driver call.
        if (busy || d.absent) {
            ++waiting;
            continue;
        }
        out.starting(QStringLiteral("Запрет "), b.deviceName);
        int rc = DriverResult::Ok;
        try {
            // The series and zone are narrowed to 8 bits for the record.
            const TCardRec rec{quint8(b.cardFam), b.cardNo, 1, quint8(b.zoneNo)};
            rc = gw.changeCardMode(false, devices.codeOf(b.deviceId), rec);
        } catch (const SyncError& e) {
            out.fail(e.text());
            ++waiting;
            continue;
        }
        if (rc != DriverResult::Ok) {
            out.fail(DriverErrorText(rc));
            ++waiting;
            // The gateway is taken by another command: the rest waits for the next job.
            busy = rc == DriverBusyResult;
            continue;
        }
        // A DbError here leaves the row in ACSBAN even though the controller took the ban. The ban
        // is counted as waiting and is sent again on a later round.
        try {
            confirm(b.deviceId, b.cardNo, b.cardFam);
        } catch (const DbError& e) {
            out.fail(DbErrorText(ClassifyDbError(e)));
            ++waiting;
            continue;
        }
        // Rewrites the line that starting wrote for this ban.
        out.okLatin();
    }
    return waiting;
}

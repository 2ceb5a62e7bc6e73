/*
 * Keeps the monitor's list of controllers, read from DEVICES, and drives them through a driver
 * gateway: polling state and mode, setting modes, raising and dropping alarms, reading journals,
 * restoring parameters, and reloading or banning cards. m_rows holds the controllers in name
 * order, m_byNumber maps a controller number to its first row, and m_restored holds the numbers
 * already restored since the last poll. load must run before the other calls and rebuilds all
 * three. When the driver returns DriverBusyResult, most calls leave the row's state untouched;
 * other errors are stored on the row. Bans that cannot reach a controller are kept as pending and
 * sent on later successful polls or card reloads.
 */
#include "monitor/monitorcore.h"

#include "configuration/deviceparams.h"
#include "controllers/dmf.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"
#include "controllers/loadedcards.h"
#include "controllers/pendingbans.h"
#include "controllers/synclogwriter.h"
#include "controllers/tcardlist.h"
#include "database/dberror.h"
#include "database/lists.h"
#include "database/sqlexec.h"

namespace {

const char* const kDbBanFailed = "Запрет карты не удалось зафиксировать в БД";
const char* const kBanWaits = "запрет будет передан при следующем обращении к контроллеру";
constexpr int kSystemDevice = 65535;

bool isConfiguredNumber(int n)
{
    return n > 0 && n <= 65535;
}

} // namespace

MonitorCore::MonitorCore(const QSqlDatabase& db, DriverGateway* gateway)
    : m_db(db), m_gateway(gateway)
{
}

DriverGateway& MonitorCore::gateway() const
{
    // Uses the gateway passed to the constructor when there is one, otherwise the current one.
    return m_gateway ? *m_gateway : DriverGateway::current();
}

void MonitorCore::load()
{
    const QList<DeviceTypeRow> types = Lists(m_db).LoadDeviceTypes();
    QList<MonitoredController> rows;
    QSqlQuery q = Sql::exec(m_db, QStringLiteral("SELECT DEVICE_ID, CODE, NAME, TYPE, ABSENT, "
                                                 "CTRLTIMZONES, ANTIPASS FROM DEVICES ORDER BY "
                                                 "NAME, DEVICE_ID"));
    while (Sql::next(q)) {
        MonitoredController c;
        c.deviceId = q.value(0).toInt();
        // A code that is not a valid controller number gives number 0. Such a row stays
        // unconfigured and is kept out of m_byNumber.
        try {
            c.number = DeviceParamRules::controllerNumber(q.value(1).toString());
        } catch (const DeviceParamError&) {
            c.number = 0;
        }
        c.name = q.value(2).toString();
        c.model = DeviceParamRules::modelOfType(types, q.value(3).toInt());
        // A row counts as configured only when the device is not marked absent and its number is
        // in 1..65535.
        c.configured = !q.value(4).toBool() && isConfiguredNumber(c.number);
        c.ctrlTimZones = q.value(5).toInt() == 1;
        c.antiPass = q.value(6).toInt() == 1;
        rows << c;
    }
    m_rows = rows;
    m_byNumber.clear();
    // When a number repeats, only its first row goes into m_byNumber, so rowOfNumber finds that
    // row.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].number > 0 && !m_byNumber.contains(m_rows[i].number))
            m_byNumber.insert(m_rows[i].number, i);
    // Restore marks are cleared because the controllers behind the rows may have changed.
    m_restored.clear();
}

int MonitorCore::rowOfDevice(int deviceId) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].deviceId == deviceId)
            return i;
    return -1;
}

bool MonitorCore::hasLock() const
{
    for (const MonitoredController& c : m_rows)
        if (c.configured && c.isLock())
            return true;
    return false;
}

void MonitorCore::applyRecord(int row, quint8 state, quint8 mode)
{
    m_rows[row].setPolled(state, mode);
}

// If the driver list cannot be read, nothing changes and the error is returned. Otherwise
// controllers missing from the list lose configured, and the rest take the state and mode the
// driver reports.
int MonitorCore::attachDriverList()
{
    QList<TDriverRec> list;
    const int r = gateway().readDriverList(list);
    if (r != 0)
        return r;
    QSet<int> present;
    for (const TDriverRec& rec : list)
        present.insert(rec.Number);
    for (MonitoredController& c : m_rows)
        if (!present.contains(c.number))
            c.configured = false;
    for (const TDriverRec& rec : list) {
        const int row = rowOfNumber(rec.Number);
        if (row >= 0 && m_rows[row].configured)
            applyRecord(row, rec.State, rec.Mode);
    }
    m_restored.clear();
    return 0;
}

// A busy driver returns at once and keeps the restore marks. Any other error is stored on every
// configured row. On success the rows take the reported states, then all rows go to settleBans,
// which chooses the ones it can reach.
int MonitorCore::pollAll()
{
    QList<TDriverRec> list;
    const int r = gateway().readDriverList(list);
    if (r == DriverBusyResult)
        return r;
    m_restored.clear();
    if (r != 0) {
        for (MonitoredController& c : m_rows)
            if (c.configured)
                c.setError(r);
        return r;
    }
    for (const TDriverRec& rec : list) {
        const int row = rowOfNumber(rec.Number);
        if (row >= 0 && m_rows[row].configured)
            applyRecord(row, rec.State, rec.Mode);
    }
    QList<int> rows;
    for (int i = 0; i < m_rows.size(); ++i)
        rows << i;
    settleBans(rows);
    return 0;
}

void MonitorCore::settleBans(const QList<int>& rows)
{
    try {
        PendingBans bans(m_db);
        const QSet<int> waiting = bans.devices();
        if (waiting.isEmpty())
            return;
        // Only a controller that just answered well: one in fault or silent would hold the
        // poll up, and its bans wait for the next poll.
        QSet<int> reach;
        for (int row : rows)
            if (row >= 0 && row < m_rows.size() && m_rows[row].healthy() && !m_rows[row].fault() &&
                waiting.contains(m_rows[row].deviceId))
                reach.insert(m_rows[row].deviceId);
        if (reach.isEmpty())
            return;
        SyncLogWriter out(nullptr);
        bans.apply(out, &reach, &gateway());
    } catch (const DbError& e) {
        // The bans stay on record and go with the next poll.
        qWarning("pending bans not sent: %s", e.what());
    }
}

// A row that is out of range or not configured returns 0 without calling the driver. Any answer
// other than busy clears the row's restore mark, so a new fault can be restored again.
int MonitorCore::pollOne(int row)
{
    if (row < 0 || row >= m_rows.size() || !m_rows[row].configured)
        return 0;
    TDriverRec rec;
    rec.Number = m_rows[row].number;
    const int r = gateway().getDeviceState(rec);
    if (r == DriverBusyResult)
        return r;
    m_restored.remove(rec.Number);
    if (r != 0) {
        m_rows[row].setError(r);
    } else {
        applyRecord(row, rec.State, rec.Mode);
        settleBans({row});
    }
    return r;
}

// Skips rows that cannot be commanded, that are already in the mode, or that are asked for mode 4
// without being a lock. A busy driver sets *refused and stops the loop, so the remaining rows are
// not tried. Returns how many rows the driver failed: three rows with one error give 1.
int MonitorCore::setMode(const QList<int>& rows, int mode, bool* refused)
{
    if (refused)
        *refused = false;
    int failed = 0;
    for (int row : rows) {
        if (row < 0 || row >= m_rows.size())
            continue;
        MonitoredController& c = m_rows[row];
        // Guard mode exists on locks only.
        if (!c.commandable() || (mode == 4 && !c.isLock()) || c.mode == mode)
            continue;
        const int r = gateway().setDeviceMode(false, c.number, quint8(mode));
        if (r == DriverBusyResult) {
            if (refused)
                *refused = true;
            break;
        }
        if (r != 0) {
            c.setError(r);
            ++failed;
        } else {
            c.mode = quint8(mode);
        }
    }
    return failed;
}

// Acts only on commandable locks. On success, value 4 in bits is set on raise and cleared on drop;
// on error the result is stored on the row.
int MonitorCore::alarm(int row, bool raise)
{
    if (row < 0 || row >= m_rows.size() || !m_rows[row].commandable() || !m_rows[row].isLock())
        return 0;
    MonitoredController& c = m_rows[row];
    const int r =
        raise ? gateway().raiseAlarm(false, c.number) : gateway().dropAlarm(false, c.number);
    if (r == DriverBusyResult)
        return r;
    if (r != 0)
        c.setError(r);
    else if (raise)
        c.bits |= 4;
    else
        c.bits &= ~quint8(4);
    return r;
}

// One call addressed to kSystemDevice covers the whole system. Any non-zero result, busy included,
// returns with nothing changed. On success every commandable lock gets value 4 set in bits on
// raise, and on drop its bits are cut to the two low bits.
int MonitorCore::systemAlarm(bool raise)
{
    const int r = raise ? gateway().raiseAlarm(false, kSystemDevice)
                        : gateway().dropAlarm(false, kSystemDevice);
    if (r != 0)
        return r;
    for (MonitoredController& c : m_rows) {
        if (!c.isLock() || !c.commandable())
            continue;
        if (raise)
            c.bits |= 4;
        else
            c.bits &= 3;
    }
    return 0;
}

// True while at least one configured lock is not in alarm. Three locks with two in alarm give
// true; three of three, or no locks at all, give false.
bool MonitorCore::systemRaiseEnabled() const
{
    int locks = 0, inAlarm = 0;
    for (const MonitoredController& c : m_rows) {
        if (!c.configured || !c.isLock())
            continue;
        ++locks;
        if (c.alarm())
            ++inAlarm;
    }
    return locks > 0 && inAlarm < locks;
}

bool MonitorCore::systemDropEnabled() const
{
    for (const MonitoredController& c : m_rows)
        if (c.configured && c.alarm())
            return true;
    return false;
}

// Returns the first row that has events and is not in fault, or -1 when there is none.
int MonitorCore::nextJournalRow() const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].hasEvents() && !m_rows[i].fault())
            return i;
    return -1;
}

int MonitorCore::readJournal(int row, TDMF& dmf)
{
    if (row < 0 || row >= m_rows.size())
        return 0;
    const int number = m_rows[row].number;
    // The journal read settles the controller's pending bans first (TDMF does).
    const int r = dmf.ReadAndStoreEvents(number, nullptr);
    // The rows may have been reloaded while the read waited: find the controller again.
    const int now = rowOfNumber(number);
    if (r == DriverBusyResult || now < 0)
        return r;
    if (r != 0)
        m_rows[now].setError(r);
    else
        m_rows[now].bits &= ~quint8(2);
    return r;
}

// Offers each faulted controller once, until pollAll, pollOne or load clears the marks.
QList<int> MonitorCore::restoreRows() const
{
    QList<int> rows;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].fault() && !m_restored.contains(m_rows[i].number))
            rows << i;
    return rows;
}

// The time is sent first, and a failure returns before anything else. A missing or renumbered
// device record, or parameters the rules reject, are logged and marked as restored, so they are
// not offered again before the marks are next cleared. Once the parameters are sent, the number is
// marked restored even on error, unless the driver was busy. The state is then read back onto the
// row found again by number.
int MonitorCore::restore(int row, QStringList* log)
{
    if (row < 0 || row >= m_rows.size())
        return 0;
    const MonitoredController c = m_rows[row];
    int r = gateway().sendTime();
    if (r != 0)
        return r;
    const DeviceRow dev = DeviceRows::read(m_db, c.deviceId);
    if (dev.deviceId == 0 || DeviceParamRules::controllerNumber(dev.code) != c.number) {
        if (log)
            *log << QStringLiteral("%1: нет записи устройства, параметры не переданы").arg(c.name);
        m_restored.insert(c.number);
        return 0;
    }
    DeviceParams p;
    try {
        p = DeviceParamRules::fromRow(dev, Lists(m_db).LoadDeviceTypes());
    } catch (const DeviceParamError& e) {
        if (log)
            *log << QStringLiteral("%1: %2").arg(c.name, e.text());
        m_restored.insert(c.number);
        return 0;
    }
    r = gateway().sendDriverParam(false, c.number, p.openTime, p.unblockTime, p.signalFlags,
                                  p.directionFlags, p.zoneControl, p.reserved);
    if (r == DriverBusyResult)
        return r;
    m_restored.insert(c.number);
    if (r != 0)
        return r;
    TDriverRec rec;
    rec.Number = c.number;
    r = gateway().getDeviceState(rec);
    const int now = rowOfNumber(c.number);
    if (now >= 0 && r != DriverBusyResult) {
        if (r != 0)
            m_rows[now].setError(r);
        else
            applyRecord(now, rec.State, rec.Mode);
    }
    return r;
}

int MonitorCore::sendTime()
{
    return gateway().sendTime();
}

QList<MonitorCore::CardRow> MonitorCore::cards(int deviceId, CardOrder order) const
{
    LoadedCards::Order by = LoadedCards::Order::Number;
    switch (order) {
    case CardOrder::Number:
        break;
    case CardOrder::Access:
        by = LoadedCards::Order::Access;
        break;
    case CardOrder::Name:
        by = LoadedCards::Order::Name;
        break;
    }
    return LoadedCards(m_db).at(deviceId, by);
}

QHash<int, QString> MonitorCore::accessNames() const
{
    QHash<int, QString> names;
    for (const ListItem& item : Lists(m_db).itemsByCode(QStringLiteral("ACCESS_TYPE")))
        names.insert(item.el, item.name);
    return names;
}

// In one transaction, optionally invalidates the card and clears REM, then sets ACCS to 1 on this
// device's entry. Returns false on DbError.
bool MonitorCore::recordBan(int deviceId, int cardId, bool cardToo)
{
    try {
        SqlTransaction t(m_db);
        if (cardToo)
            Sql::exec(m_db, QStringLiteral("UPDATE CARDS SET VALID = ?, REM = ? WHERE CARD_ID = ?"),
                      {false, QString(), cardId});
        Sql::exec(m_db,
                  QStringLiteral("UPDATE CARD_LIST SET ACCS = ? WHERE DEVICE = ? AND CARD = ?"),
                  {1, deviceId, cardId});
        t.commit();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

// Returns an empty string on success, otherwise the message to show, and puts the driver's result
// in *result. Older pending bans for this controller are settled before the new ban with Accs 1 is
// sent. A non-busy driver error records the ban as pending. If the controller took the ban but the
// database write fails, the old access is sent back so the controller and the database agree.
QString MonitorCore::banInDevice(int row, int cardId, int* result)
{
    if (result)
        *result = 0;
    if (row < 0 || row >= m_rows.size() || !m_rows[row].configured)
        return QStringLiteral("Нет выделенного в списке контроллера");
    const MonitoredController c = m_rows[row];
    QSqlQuery q = Sql::exec(m_db,
                            QStringLiteral("SELECT C.CARD_NO, C.CARD_FAM, L.ACCS, L.ZONENO FROM "
                                           "CARD_LIST L INNER JOIN CARDS C ON (L.CARD = "
                                           "C.CARD_ID) WHERE L.DEVICE = ? AND L.CARD = ?"),
                            {c.deviceId, cardId});
    if (!Sql::next(q))
        return QStringLiteral("Карта не найдена в списке контроллера");
    TCardRec rec;
    rec.CardNo = q.value(0).toInt();
    rec.CardFam = quint8(q.value(1).toInt());
    const quint8 oldAccs = quint8(q.value(2).toInt());
    rec.ZoneNo = quint8(q.value(3).toInt());
    rec.Accs = 1;
    // Releases the query's result before the later statements on the same connection.
    q.finish();
    settleBans({row});
    const int r = gateway().changeCardMode(false, c.number, rec);
    if (result)
        *result = r;
    if (r != 0) {
        if (r != DriverBusyResult && recordPending(c.deviceId, cardId, rec))
            return DriverErrorText(r) + QLatin1Char('\n') + QString::fromUtf8(kBanWaits);
        return DriverErrorText(r);
    }
    if (recordBan(c.deviceId, cardId, true))
        return {};
    // The controller holds the ban the database could not record: take it back.
    rec.Accs = oldAccs;
    const int back = gateway().changeCardMode(false, c.number, rec);
    if (back == 0)
        return QString::fromUtf8(kDbBanFailed) + QStringLiteral("\nЗапрет в контроллере отменен");
    return DriverErrorText(back) + QStringLiteral(" :\n") + QString::fromUtf8(kDbBanFailed);
}

// Collects every device that holds the card first, then works through them inside one
// DriverJobScope. A device with no row is skipped. A device with a row that is not configured gets
// a pending ban. Only the first successful recordBan invalidates the card itself; later ones
// update only that device's entry.
QStringList MonitorCore::banInSystem(int cardId)
{
    QStringList lines;
    QSqlQuery q = Sql::exec(m_db,
                            QStringLiteral("SELECT L.DEVICE, C.CARD_NO, C.CARD_FAM, L.ZONENO FROM "
                                           "CARD_LIST L INNER JOIN CARDS C ON (L.CARD = "
                                           "C.CARD_ID) WHERE L.CARD = ?"),
                            {cardId});
    QList<QPair<int, TCardRec>> holders;
    while (Sql::next(q)) {
        TCardRec rec;
        rec.CardNo = q.value(1).toInt();
        rec.CardFam = quint8(q.value(2).toInt());
        rec.ZoneNo = quint8(q.value(3).toInt());
        rec.Accs = 1;
        holders << qMakePair(q.value(0).toInt(), rec);
    }
    DriverJobScope job(gateway());
    bool cardDone = false;
    for (const auto& [deviceId, rec] : holders) {
        const int row = rowOfDevice(deviceId);
        if (row < 0 || !m_rows[row].configured) {
            // The controller is out of reach now, yet it holds the card.
            if (row >= 0 && recordPending(deviceId, cardId, rec))
                lines << DeviceRepository(m_db).nameOf(deviceId) +
                             QStringLiteral(": не подключен - ") + QString::fromUtf8(kBanWaits);
            continue;
        }
        const MonitoredController& c = m_rows[row];
        settleBans({row});
        const int r = gateway().changeCardMode(false, c.number, rec);
        if (r != 0) {
            lines << c.name + QStringLiteral(": ") + DriverErrorText(r);
            if (r != DriverBusyResult && recordPending(deviceId, cardId, rec))
                lines << c.name + QStringLiteral(": ") + QString::fromUtf8(kBanWaits);
            continue;
        }
        lines << c.name + QStringLiteral(": запрещена");
        if (recordBan(deviceId, cardId, !cardDone))
            cardDone = true;
        else
            lines << QString::fromUtf8(kDbBanFailed) + QStringLiteral(" - контроллер: ") + c.name;
    }
    return lines;
}

// Reloads the controller's whole card list from CARD_LIST. Any pass whose ban is still pending
// goes in with Accs 1, so the reload carries those bans too. After a successful load those bans
// are confirmed in one transaction.
int MonitorCore::reloadCards(int row)
{
    if (row < 0 || row >= m_rows.size() || !m_rows[row].configured)
        return 0;
    const MonitoredController c = m_rows[row];
    PendingBans bans(m_db);
    // A pass whose ban the controller still owes goes in banned.
    QSet<QPair<int, int>> banned;
    for (const PendingBans::Ban& b : bans.ofDevice(c.deviceId))
        banned.insert(qMakePair(b.cardFam, b.cardNo));
    QSqlQuery q = Sql::exec(m_db,
                            QStringLiteral("SELECT C.CARD_NO, C.CARD_FAM, L.ACCS, L.ZONENO FROM "
                                           "CARD_LIST L INNER JOIN CARDS C ON (L.CARD = "
                                           "C.CARD_ID) WHERE L.DEVICE = ?"),
                            {c.deviceId});
    TCardList list;
    while (Sql::next(q)) {
        const int no = q.value(0).toInt(), fam = q.value(1).toInt();
        list.AddCard(no, fam, banned.contains(qMakePair(fam, no)) ? 1 : q.value(2).toInt(),
                     q.value(3).toInt());
    }
    const int r = gateway().loadCardList(true, c.number, list.records());
    if (r == 0 && !banned.isEmpty()) {
        try {
            SqlTransaction t(m_db);
            for (const auto& [fam, no] : std::as_const(banned))
                bans.confirm(c.deviceId, no, fam);
            t.commit();
        } catch (const DbError& e) {
            // The bans stay on record: sending them again does no harm.
            qWarning("confirmed bans not recorded: %s", e.what());
        }
    }
    return r;
}

// Makes sure the pending table exists, then records the ban and invalidates the card in one
// transaction. On DbError it logs a warning and returns false.
bool MonitorCore::recordPending(int deviceId, int cardId, const TCardRec& rec)
{
    try {
        PendingBans bans(m_db);
        PendingBans::ensureTable(m_db);
        SqlTransaction t(m_db);
        bans.record(deviceId, rec.CardNo, rec.CardFam, rec.ZoneNo, cardId);
        Sql::exec(m_db, QStringLiteral("UPDATE CARDS SET VALID = ? WHERE CARD_ID = ?"),
                  {false, cardId});
        t.commit();
        return true;
    } catch (const DbError& e) {
        qWarning("pending ban not recorded: %s", e.what());
        return false;
    }
}

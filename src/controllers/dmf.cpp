#include "controllers/dmf.h"

#include <QDateTime>
#include <QSet>
#include <QSqlQuery>
#include <QTime>
#include <algorithm>

#include "common/messageservice.h"
#include "controllers/engine.h"
#include "controllers/eventstore.h"
#include "controllers/journalspool.h"
#include "controllers/synclog.h"
#include "controllers/tcardlist.h"
#include "controllers/zoneintervallist.h"
#include "database/classifydberror.h"
#include "database/dberror.h"
#include "database/lists.h"
#include "database/sqlexec.h"

namespace {

constexpr int SpoolWaitMs = 10000;
constexpr int KeepFailed = 22;

QString pad(const QString& s, int width)
{
    return s.leftJustified(width, QLatin1Char(' '));
}

// The text of a log line up to its ":".
QString head(const QString& line)
{
    const int i = line.indexOf(QLatin1Char(':'));
    return i < 0 ? line : line.left(i);
}

// "%-10s %-20s: Работаю..." and "%-10s %-20s : Работаю...".
QString working(const QString& what, const QString& name, bool spaced = false)
{
    return pad(what, 10) + QLatin1Char(' ') + pad(name, 20) +
           (spaced ? QStringLiteral(" : Работаю...") : QStringLiteral(": Работаю..."));
}

void add(ISyncLog* log, const QString& line)
{
    if (log)
        log->addLine(line);
}

QString dbText(const DbError& e)
{
    return DbErrorText(ClassifyDbError(e));
}

// The journal of one read, put in the spool before the driver forgets it.
class SpoolKeeper : public IJournalKeeper
{
public:
    SpoolKeeper(JournalSpool& spool, EventStore& store, const SpooledJournal& proto)
        : m_spool(spool), m_store(store), journal(proto)
    {
    }

    int keep(int device, const QVector<qint32>& raw, int count, int) override
    {
        called = true;
        journal.controller = device;
        journal.raw = raw.mid(0, count * 11);
        journal.forgotten = false;
        if (count == 0)
            return 0; // nothing to keep
        // 0 when the database is busy: the identifiers are then reserved when it is stored.
        journal.firstId = m_store.tryReserveIds(count);
        if (!m_spool.write(journal, &error))
            return KeepFailed;
        kept = true;
        JournalSpool::crashPoint("after-spool");
        return 0;
    }

    void forgotten(bool confirmed) override
    {
        if (confirmed && m_spool.markForgotten(journal))
            JournalSpool::crashPoint("after-delete");
    }

    bool called = false;
    bool kept = false;
    QString error;

private:
    JournalSpool& m_spool;
    EventStore& m_store;

public:
    SpooledJournal journal;
};

// How many events at the end of `older` the controller delivered again at the start of
// `fresh` (it did not forget them).
int overlap(const QVector<qint32>& older, const QVector<qint32>& fresh)
{
    const int n = int(older.size()) / 11, m = int(fresh.size()) / 11;
    for (int k = qMin(n, m); k > 0; --k)
        if (std::equal(older.begin() + (n - k) * 11, older.end(), fresh.begin()))
            return k;
    return 0;
}

QVector<qint32> rawOf(const QList<TEventRec>& events)
{
    QVector<qint32> raw;
    raw.reserve(events.size() * 11);
    for (const TEventRec& e : events) {
        const bool d = e.EvDate.isValid(), t = e.EvTime.isValid();
        raw << (t ? e.EvTime.second() : -1) << (t ? e.EvTime.minute() : -1)
            << (t ? e.EvTime.hour() : -1) << (d ? e.EvDate.day() : 0) << (d ? e.EvDate.month() : 0)
            << (d ? e.EvDate.year() : 0) << e.Device << e.EvType << e.EvCode << e.CardFam
            << e.CardNo;
    }
    return raw;
}

} // namespace

TDMF::TDMF(const QSqlDatabase& db) : m_db(db) {}

TDMF::~TDMF() = default;

void TDMF::setDatabase(const QSqlDatabase& db)
{
    m_db = db;
}

void TDMF::setSpoolDir(const QString& dir)
{
    m_spoolDir = dir;
}

void TDMF::setWorkPeriod(const QDate& from, const QDate& to)
{
    m_workFrom = from;
    m_workTo = to;
}

QString TDMF::databaseFile() const
{
    return m_db.databaseName();
}

// ---- log lines

void TDMF::okLine(ISyncLog* log)
{
    if (log)
        log->replaceLastLine(pad(head(log->lastLine()), 32) + QStringLiteral("  ОК"));
}

void TDMF::failLine(ISyncLog* log, const QString& message)
{
    ++m_failures;
    if (!log)
        return;
    log->replaceLastLine(pad(head(log->lastLine()), 33) + QStringLiteral("  Ошибка"));
    log->addLine(QStringLiteral("<<") + message + QStringLiteral(">>"));
    log->addLine(QString());
}

void TDMF::nameOutLine(ISyncLog* log, const QVariant& nameOut)
{
    add(log, nameOut.toString() != QLatin1String("0")
                 ? QStringLiteral("Графики доступа в у-ве изменились и не перезагружены ")
                 : QString());
}

void TDMF::absentLines(ISyncLog* log, const QString& name)
{
    add(log, pad(QStringLiteral("Устройство отсутствует"), 10) + QLatin1Char(' ') + pad(name, 20));
    add(log, QStringLiteral("-"));
}

// ---- devices

QString TDMF::DeviceNameOf(int deviceId)
{
    const QVariant v = Sql::scalar(
        m_db, QStringLiteral("SELECT NAME FROM DEVICES WHERE DEVICE_ID = ?"), {deviceId});
    return v.isValid() ? v.toString() : QStringLiteral("????");
}

int TDMF::DeviceCodeOf(int deviceId)
{
    const QVariant v = Sql::scalar(
        m_db, QStringLiteral("SELECT CODE FROM DEVICES WHERE DEVICE_ID = ?"), {deviceId});
    if (!v.isValid())
        throw SyncError(QStringLiteral("Не найдено устройство"));
    bool ok = false;
    const int code = v.toString().trimmed().toInt(&ok);
    if (!ok)
        throw SyncError(QStringLiteral("Неверный код устройства: \"%1\"").arg(v.toString()));
    return code;
}

int TDMF::NextProductId()
{
    return Lists(m_db).NextProductId();
}

int TDMF::AddDevice(const NewDevice& d)
{
    SqlTransaction tx(m_db);
    const int id = NextProductId();
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO DEVICES (DEVICE_ID, TYPE, CODE, NAME, ABOUT, READER, "
                             "CARDCAP, SOUND, T_OPEN, T_UNBLOCK, TYPE_DU, ORIENT, ORIENTDU) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 15, 2, 0, 0, 0)"),
              {id, d.type, d.code, d.name, d.about.isNull() ? QVariant() : QVariant(d.about),
               d.reader, d.cardCap, true});
    tx.commit();
    return id;
}

void TDMF::DeleteDevice(int deviceId)
{
    SqlTransaction tx(m_db);
    Sql::exec(m_db, QStringLiteral("DELETE FROM STAFF_LIST WHERE DEVICE = ?"), {deviceId});
    Sql::exec(m_db, QStringLiteral("DELETE FROM CARD_LIST WHERE DEVICE = ?"), {deviceId});
    Sql::exec(m_db, QStringLiteral("DELETE FROM EVENTS WHERE DEVICE = ?"), {deviceId});
    Sql::exec(m_db, QStringLiteral("DELETE FROM DEVICES WHERE DEVICE_ID = ?"), {deviceId});
    tx.commit();
}

// ---- time zones

int TDMF::LoadDeviceZones(int deviceId, ISyncLog* log)
{
    m_failures = 0;
    const QString name = DeviceNameOf(deviceId);
    struct Interval
    {
        int day, zone;
        QTime begin, end;
    };
    QList<Interval> intervals;
    QSqlQuery q = Sql::exec(m_db,
                            QStringLiteral("SELECT DAY_NO, ZONENO, TIMEBEG, TIMEEND FROM TZONELIST "
                                           "WHERE DEVICE_ID = ? AND TIMEBEG <> TIMEEND "
                                           "ORDER BY ID, DEVICE_ID, ZONENO, DAY_NO"),
                            {deviceId});
    while (Sql::next(q)) {
        const int day = q.value(0).toInt();
        intervals.append(
            {day == 7 ? 0 : day, q.value(1).toInt(), q.value(2).toTime(), q.value(3).toTime()});
    }
    if (intervals.isEmpty() &&
        !Msg::question(QStringLiteral("Для контроллера ") + name + QStringLiteral("\n\r") +
                       QStringLiteral("не были заполнены временные интервалы") +
                       QStringLiteral("\n\r") +
                       QStringLiteral(" вы желаете запретить доступ по всем временным зонам?")))
        return 0;
    const int code = DeviceCodeOf(deviceId);
    ZoneIntervalList zones;
    for (const Interval& i : intervals)
        zones.add(i.day, i.zone, i.begin, i.end);
    QStringList lines;
    int rc = 0;
    QString error;
    try {
        rc = DriverGateway::current().sendZoneList(code, zones.intervals(), log ? &lines : nullptr);
        error = DriverErrorText(rc);
    } catch (const GatewayError& e) {
        rc = -1;
        error = e.text();
    }
    for (const QString& l : std::as_const(lines))
        add(log, l);
    if (rc != 0) {
        ++m_failures;
        add(log, QStringLiteral("Произошла ошибка !!! ") + error + QLatin1Char(' ') + name);
        return rc;
    }
    add(log, QStringLiteral("Успешно загружены графики доступа в ") + name);
    Sql::exec(m_db, QStringLiteral("UPDATE DEVICES SET NAMEOUT = '0' WHERE DEVICE_ID = ?"),
              {deviceId});
    return 0;
}

// ---- card lists

bool TDMF::capacityExceeded()
{
    QSqlQuery q = Sql::exec(
        m_db, QStringLiteral("SELECT D.DEVICE_ID, D.NAME, D.CARDCAP, "
                             "(SELECT COUNT(S.DEVICE) FROM STAFF_LIST S INNER JOIN CARDS C ON "
                             "(S.STAFF = C.STAFF) WHERE S.DEVICE = D.DEVICE_ID AND S.ACCS IN (0, "
                             "2)) FROM DEVICES D ORDER BY D.DEVICE_ID"));
    while (Sql::next(q)) {
        const int count = q.value(3).toInt();
        const int cap = q.value(2).toInt(); // an unknown capacity holds nothing
        if (cap < count) {
            ++m_failures;
            Msg::error(QStringLiteral("Количество загружаемых карт-(%1) превышает\n\r максимально "
                                      "допустимое для %2 (%3)")
                           .arg(count)
                           .arg(q.value(1).toString())
                           .arg(cap));
            return true;
        }
    }
    return false;
}

struct TDMF::CardRow
{
    int staff = 0;
    int accs = 0;
    int cardId = 0;
    int cardNo = 0;
    int cardFam = 0;
    QVariant zone;
};

int TDMF::LoadDeviceCards(int deviceId, ISyncLog* log)
{
    m_failures = 0;
    return loadCards(deviceId, log);
}

int TDMF::loadCards(int deviceId, ISyncLog* log)
{
    if (capacityExceeded())
        return 1;
    const int cap =
        Sql::scalar(m_db, QStringLiteral("SELECT CARDCAP FROM DEVICES WHERE DEVICE_ID = ?"),
                    {deviceId})
            .toInt();
    QList<CardRow> rows;
    QSqlQuery q = Sql::exec(m_db,
                            QStringLiteral("SELECT S.STAFF, S.ACCS, C.CARD_ID, C.CARD_NO, "
                                           "C.CARD_FAM, S.ZONENO FROM STAFF_LIST S INNER JOIN "
                                           "CARDS C ON (S.STAFF = C.STAFF) WHERE S.DEVICE = ?"),
                            {deviceId});
    int loadable = 0;
    while (Sql::next(q)) {
        CardRow r{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(),
                  q.value(3).toInt(), q.value(4).toInt(), q.value(5)};
        if (r.accs == 0 || r.accs == 2)
            ++loadable;
        rows << r;
    }
    if (cap < loadable) {
        failLine(log, QStringLiteral("Превышено допустимое количество пропусков"));
        return 0;
    }
    const int code = DeviceCodeOf(deviceId);
    TCardList list;
    for (const CardRow& r : std::as_const(rows))
        if (r.accs != 1)
            list.AddCard(r.cardNo, r.cardFam, r.accs, r.zone.toInt());
    const int rc = DriverGateway::current().loadCardList(log != nullptr, code, list.records());
    if (rc != 0) {
        // The controller kept its old list, and CARD_LIST keeps recording it.
        failLine(log, DriverErrorText(rc));
        return 0;
    }
    try {
        SqlTransaction tx(m_db);
        Sql::exec(m_db, QStringLiteral("DELETE FROM CARD_LIST WHERE DEVICE = ?"), {deviceId});
        for (const CardRow& r : std::as_const(rows)) {
            if (r.accs == 1) {
                // The withdrawn right has reached the controller; a right granted again since
                // the list was built stays.
                Sql::exec(m_db,
                          QStringLiteral("DELETE FROM STAFF_LIST WHERE DEVICE = ? AND STAFF = ? "
                                         "AND ACCS = 1"),
                          {deviceId, r.staff});
                continue;
            }
            Sql::exec(m_db,
                      QStringLiteral("INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) VALUES "
                                     "(?, ?, ?, ?) ON CONFLICT (DEVICE, CARD) DO NOTHING"),
                      {deviceId, r.cardId, r.accs, r.zone});
        }
        tx.commit();
    } catch (const DbError& e) {
        failLine(log, dbText(e));
        return 0;
    }
    okLine(log);
    return 0;
}

QList<TDMF::DeviceRow> TDMF::devicesInOrder() const
{
    QList<DeviceRow> devices;
    QSqlQuery q = Sql::exec(m_db, QStringLiteral("SELECT DEVICE_ID, NAME, ABSENT, NAMEOUT FROM "
                                                 "DEVICES ORDER BY DEVICE_ID"));
    while (Sql::next(q))
        devices.append(
            {q.value(0).toInt(), q.value(1).toString(), q.value(2).toBool(), q.value(3)});
    return devices;
}

bool TDMF::ReloadAllDevices(ISyncLog* log)
{
    m_failures = 0;
    QList<int> loaded;
    try {
        for (const DeviceRow& d : devicesInOrder()) {
            if (d.absent) {
                add(log, pad(d.name, 32) + QStringLiteral(" : Не подключено"));
                continue;
            }
            add(log, working(QStringLiteral("Перезагрузка"), d.name));
            const int before = m_failures;
            if (loadCards(d.id, log) == 1)
                return true;
            if (m_failures == before)
                loaded << d.id;
            nameOutLine(log, d.nameOut);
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
    } catch (const std::exception&) {
        ++m_failures;
        add(log, QStringLiteral("Контроллеры   НЕ перезагружены"));
    }
    return false;
}

int TDMF::GrantDeviceAccess(const QList<int>& staffIds, int deviceId)
{
    m_failures = 0;
    const int code = DeviceCodeOf(deviceId);
    const QSet<int> staff(staffIds.begin(), staffIds.end());
    struct Card
    {
        int id, staff;
    };
    QList<Card> cards;
    TCardList list;
    {
        QSet<int> seen;
        for (int s : staffIds) {
            if (seen.contains(s))
                continue;
            seen.insert(s);
            QSqlQuery q = Sql::exec(
                m_db,
                QStringLiteral("SELECT CARD_ID, CARD_NO, CARD_FAM FROM CARDS WHERE STAFF = ?"),
                {s});
            while (Sql::next(q)) {
                cards.append({q.value(0).toInt(), s});
                list.AddCard(q.value(1).toInt(), q.value(2).toInt(), 0, 0);
            }
        }
    }
    const int rc = DriverGateway::current().loadCardList(true, code, list.records());
    if (rc != 0) {
        ++m_failures;
        return rc;
    }
    SqlTransaction tx(m_db);
    Sql::exec(m_db, QStringLiteral("DELETE FROM CARD_LIST WHERE DEVICE = ?"), {deviceId});
    QSet<int> withCards;
    for (const Card& c : std::as_const(cards)) {
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) VALUES (?, ?, "
                                 "0, NULL) ON CONFLICT (DEVICE, CARD) DO NOTHING"),
                  {deviceId, c.id});
        withCards.insert(c.staff);
    }
    for (int s : std::as_const(withCards))
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS) VALUES (?, ?, 0) "
                                 "ON CONFLICT (DEVICE, STAFF) DO NOTHING"),
                  {deviceId, s});
    QList<int> others;
    QSqlQuery q = Sql::exec(m_db, QStringLiteral("SELECT STAFF FROM STAFF_LIST WHERE DEVICE = ?"),
                            {deviceId});
    while (Sql::next(q))
        if (!staff.contains(q.value(0).toInt()))
            others << q.value(0).toInt();
    for (int s : std::as_const(others))
        Sql::exec(m_db, QStringLiteral("DELETE FROM STAFF_LIST WHERE DEVICE = ? AND STAFF = ?"),
                  {deviceId, s});
    tx.commit();
    return 0;
}

bool TDMF::SyncStaffCards(int staffId, ISyncLog* log)
{
    m_failures = 0;
    struct Device
    {
        QString name;
        bool absent = false;
        QVariant nameOut;
    };
    auto device = [&](int id) {
        Device d;
        QSqlQuery q = Sql::exec(
            m_db, QStringLiteral("SELECT NAME, ABSENT, NAMEOUT FROM DEVICES WHERE DEVICE_ID = ?"),
            {id});
        if (Sql::next(q))
            d = {q.value(0).toString(), q.value(1).toBool(), q.value(2)};
        else
            d.name = QStringLiteral("????");
        return d;
    };
    QList<int> missing;
    QSqlQuery q = Sql::exec(
        m_db,
        QStringLiteral("SELECT DISTINCT S.DEVICE FROM STAFF_LIST S, CARDS C WHERE S.STAFF = ? "
                       "AND S.STAFF = C.STAFF AND NOT EXISTS (SELECT L.CARD FROM CARD_LIST L "
                       "WHERE L.DEVICE = S.DEVICE AND L.CARD = C.CARD_ID) ORDER BY S.DEVICE"),
        {staffId});
    while (Sql::next(q))
        missing << q.value(0).toInt();
    for (int id : std::as_const(missing)) {
        const Device d = device(id);
        if (d.absent) {
            absentLines(log, d.name);
            continue;
        }
        add(log, working(QStringLiteral("Перезагрузка"), d.name));
        if (loadCards(id, log) == 1)
            return false;
        nameOutLine(log, d.nameOut);
    }
    struct Change
    {
        int device, card;
        TCardRec rec;
        QVariant zone;
    };
    QList<Change> changes;
    q = Sql::exec(m_db,
                  QStringLiteral("SELECT S.DEVICE, C.CARD_ID, C.CARD_NO, C.CARD_FAM, S.ACCS, "
                                 "S.ZONENO FROM STAFF_LIST S INNER JOIN CARDS C ON (S.STAFF = "
                                 "C.STAFF) INNER JOIN CARD_LIST L ON (L.DEVICE = S.DEVICE AND "
                                 "L.CARD = C.CARD_ID) WHERE S.STAFF = ? AND (COALESCE(L.ACCS, 0) "
                                 "<> COALESCE(S.ACCS, 0) OR COALESCE(L.ZONENO, 0) <> "
                                 "COALESCE(S.ZONENO, 0)) ORDER BY S.DEVICE, C.CARD_ID"),
                  {staffId});
    while (Sql::next(q))
        changes.append({q.value(0).toInt(), q.value(1).toInt(),
                        TCardRec{quint8(q.value(3).toInt()), q.value(2).toInt(),
                                 quint8(q.value(4).toInt()), quint8(q.value(5).toInt())},
                        q.value(5)});
    for (const Change& c : std::as_const(changes)) {
        const Device d = device(c.device);
        if (d.absent) {
            absentLines(log, d.name);
            continue;
        }
        add(log, working(QStringLiteral("Обновление"), d.name, true));
        const int rc =
            DriverGateway::current().changeCardMode(log != nullptr, DeviceCodeOf(c.device), c.rec);
        if (rc != 0) {
            failLine(log, DriverErrorText(rc));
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
            failLine(log, dbText(e));
            continue;
        }
        if (log)
            log->replaceLastLine(head(log->lastLine()) + QStringLiteral("  OK"));
        nameOutLine(log, d.nameOut);
    }
    return true;
}

bool TDMF::ProhibitCard(int cardId, ISyncLog* log)
{
    m_failures = 0;
    struct Row
    {
        int device;
        QString name;
        TCardRec rec;
    };
    QList<Row> rows;
    QSqlQuery q = Sql::exec(
        m_db,
        QStringLiteral("SELECT L.DEVICE, D.NAME, C.CARD_NO, C.CARD_FAM, L.ZONENO FROM "
                       "CARD_LIST L INNER JOIN CARDS C ON (L.CARD = C.CARD_ID) INNER JOIN "
                       "DEVICES D ON (D.DEVICE_ID = L.DEVICE) WHERE L.CARD = ? ORDER BY "
                       "L.DEVICE"),
        {cardId});
    while (Sql::next(q))
        rows.append({q.value(0).toInt(), q.value(1).toString(),
                     TCardRec{quint8(q.value(3).toInt()), q.value(2).toInt(), 1,
                              quint8(q.value(4).toInt())}});
    for (const Row& r : std::as_const(rows)) {
        add(log, pad(QStringLiteral("Запрет "), 10) + QLatin1Char(' ') + pad(r.name, 20) +
                     QLatin1Char(':'));
        int rc = 0;
        try {
            rc = DriverGateway::current().changeCardMode(false, DeviceCodeOf(r.device), r.rec);
        } catch (const SyncError& e) {
            failLine(log, e.text());
            continue;
        }
        if (rc != 0) {
            failLine(log, DriverErrorText(rc));
            continue;
        }
        try {
            SqlTransaction tx(m_db);
            Sql::exec(m_db, QStringLiteral("DELETE FROM CARD_LIST WHERE DEVICE = ? AND CARD = ?"),
                      {r.device, cardId});
            tx.commit();
        } catch (const DbError& e) {
            failLine(log, dbText(e));
            continue;
        }
        if (log)
            log->replaceLastLine(pad(head(log->lastLine()), 32) + QStringLiteral("  OK"));
    }
    const int failures = m_failures;
    CheckPasses(log);
    m_failures += failures;
    return true;
}

void TDMF::CheckPasses(ISyncLog* log)
{
    m_failures = 0;
    add(log, pad(QStringLiteral("Проверка пропусков"), 32) + QStringLiteral(" :  Работаю..."));
    // A pass is loaded when every right of its holder is matched by what the device holds.
    const QString mismatched = QStringLiteral(
        "SELECT C.CARD_ID FROM STAFF_LIST S INNER JOIN CARDS C ON (C.STAFF = S.STAFF) "
        "LEFT JOIN CARD_LIST L ON (L.DEVICE = S.DEVICE AND L.CARD = C.CARD_ID) "
        "WHERE L.CARD IS NULL OR COALESCE(L.ACCS, 0) <> COALESCE(S.ACCS, 0) "
        "OR COALESCE(L.ZONENO, 0) <> COALESCE(S.ZONENO, 0)");
    // One pass over the rights: the mismatched set is built once and every pass is set from it.
    SqlTransaction tx(m_db);
    Sql::exec(m_db, QStringLiteral("UPDATE CARDS SET VALID = CASE WHEN CARD_ID IN (") + mismatched +
                        QStringLiteral(") THEN 0 ELSE 1 END"));
    tx.commit();
    if (log)
        log->replaceLastLine(pad(head(log->lastLine()), 30) + QStringLiteral("  Проверены "));
}

// ---- event journals

bool TDMF::lockSpool(ISyncLog* log)
{
    if (m_spool && m_spoolLocked)
        return true;
    if (!m_spool)
        m_spool = std::make_unique<JournalSpool>(m_spoolDir);
    if (!m_spool->lock(SpoolWaitMs)) {
        ++m_failures;
        add(log, QStringLiteral("Журналы событий уже читает другая программа"));
        return false;
    }
    m_spoolLocked = true;
    return true;
}

void TDMF::unlockSpool()
{
    if (m_spool)
        m_spool->unlock();
    m_spoolLocked = false;
}

bool TDMF::storeJournal(SpooledJournal& j, EventStore& store, EventStore::Result& res,
                        ISyncLog* log)
{
    res = EventStore::Result();
    if (j.count() == 0) {
        m_spool->remove(j);
        return true;
    }
    try {
        if (j.firstId == 0) {
            // Identifiers go on disk before the events go in, so that a repeat finds them.
            j.firstId = store.reserveIds(j.count());
            QString error;
            if (!m_spool->write(j, &error)) {
                failLine(log, QStringLiteral("Очередь событий: ") + error);
                return false;
            }
        }
        res = store.store(j);
    } catch (const DbError& e) {
        // The journal stays in the spool and goes in at the next read or start.
        failLine(log, dbText(e));
        return false;
    }
    JournalSpool::crashPoint("after-commit");
    QStringList rejected;
    for (int i = 0; i < res.outcome.size(); ++i)
        if (res.outcome[i] != EventStore::Stored)
            rejected << QStringLiteral("%1 %2: %3")
                            .arg(QDateTime::currentDateTime().toString(Qt::ISODate),
                                 res.outcome[i] == EventStore::BadRecord
                                     ? DriverErrorText(27)
                                     : QStringLiteral("Не найдено устройство"),
                                 EventStore::describeRaw(j, i));
    m_spool->reject(rejected);
    m_spool->remove(j);
    return true;
}

void TDMF::settleUnconfirmed(const SpooledJournal& fresh, EventStore& store, ISyncLog* log)
{
    for (SpooledJournal& s : m_spool->pending(databaseFile())) {
        if (s.forgotten || s.controller != fresh.controller || s.path == fresh.path)
            continue;
        // The controller may not have forgotten this journal: what it delivered again at the
        // start of the fresh one is stored with the fresh one.
        const int again = overlap(s.raw, fresh.raw);
        if (again > 0) {
            s.raw.resize((s.count() - again) * 11);
            QString error;
            if (s.count() > 0 && !m_spool->write(s, &error)) {
                failLine(log, QStringLiteral("Очередь событий: ") + error);
                continue;
            }
        }
        m_spool->markForgotten(s);
        EventStore::Result res;
        if (storeJournal(s, store, res, log) && res.stored > 0)
            add(log, QStringLiteral("Записаны события прерванного чтения: %1").arg(res.stored));
    }
}

void TDMF::replay(EventStore& store, ISyncLog* log)
{
    QStringList damaged;
    const QList<SpooledJournal> pending = m_spool->pending(databaseFile(), &damaged);
    for (const QString& path : std::as_const(damaged)) {
        ++m_failures;
        add(log, QStringLiteral("Поврежден файл очереди событий: ") + path);
    }
    for (SpooledJournal j : pending) {
        if (!j.forgotten)
            continue; // settled by the next read of its controller
        EventStore::Result res;
        if (storeJournal(j, store, res, log) && res.stored > 0)
            add(log, QStringLiteral("Записаны события прерванного чтения: %1").arg(res.stored));
    }
}

void TDMF::ReplaySpool(ISyncLog* log)
{
    m_failures = 0;
    if (!lockSpool(log))
        return;
    EventStore store(m_db);
    replay(store, log);
    unlockSpool();
}

int TDMF::readJournal(int mode, int deviceId, int controller, EventStore& store,
                      EventStore::Result& res, SpooledJournal& fetched, QString& why, ISyncLog* log)
{
    SpooledJournal proto;
    proto.database = databaseFile();
    proto.mode = mode;
    proto.deviceId = deviceId;
    SpoolKeeper keeper(*m_spool, store, proto);
    QList<TEventRec> events;
    const int rc = DriverGateway::current().readEventLog(false, controller, events, &keeper);
    res = EventStore::Result();
    fetched = keeper.called && keeper.error.isEmpty() ? keeper.journal : proto;
    why = rc == 0 ? QString() : DriverErrorText(rc);
    if (!keeper.error.isEmpty()) {
        // The driver still holds the journal: nothing is lost, the next read takes it again.
        why = QStringLiteral("Журнал не сохранен в очереди событий: ") + keeper.error;
        return rc;
    }
    if (keeper.called)
        settleUnconfirmed(keeper.journal, store, log);
    // A journal whose delete was not confirmed may still be in the controller: the next read
    // settles it.
    if (keeper.kept && keeper.journal.forgotten) {
        storeJournal(keeper.journal, store, res, log);
    } else if (keeper.kept) {
        ++m_failures;
        why = QStringLiteral("Журнал сохранен в очереди событий до следующего чтения");
    }
    return rc;
}

void TDMF::ReadAllEvents(ISyncLog* log)
{
    m_failures = 0;
    if (!lockSpool(log))
        return;
    EventStore store(m_db);
    try {
        replay(store, log);
        for (const DeviceRow& d : devicesInOrder()) {
            if (d.absent)
                continue;
            add(log, working(QStringLiteral("Чтение"), d.name, true));
            int code = 0;
            try {
                code = DeviceCodeOf(d.id);
            } catch (const SyncError& e) {
                failLine(log, e.text());
                continue;
            }
            EventStore::Result res;
            SpooledJournal fetched;
            QString why;
            const int before = m_failures;
            const int rc =
                readJournal(SpooledJournal::DeviceRow, d.id, code, store, res, fetched, why, log);
            const bool ok = rc == 0 && m_failures == before;
            if (!ok && m_failures == before)
                ++m_failures; // one count per controller
            if (log) {
                // "<name>" CR LF " получено N событий   OK"
                log->replaceLastLine(head(log->lastLine()));
                log->addLine(
                    ok ? QStringLiteral(" получено %1 событий   OK").arg(fetched.count())
                       : QStringLiteral(" получено %1 событий  Ошибка").arg(fetched.count()));
            }
            if (!why.isEmpty() && why != DriverErrorText(27))
                add(log, QStringLiteral("<<") + why + QStringLiteral(">>"));
            for (int i = 0; i < res.outcome.size(); ++i)
                if (res.outcome[i] == EventStore::BadRecord)
                    add(log, QStringLiteral("<<") + DriverErrorText(27) + QStringLiteral(": ") +
                                 EventStore::describeRaw(fetched, i) + QStringLiteral(">>"));
        }
    } catch (const DbError& e) {
        failLine(log, dbText(e));
    }
    unlockSpool();
}

void TDMF::storeLines(const SpooledJournal& j, const EventStore::Result& res, ISyncLog* log)
{
    if (!log)
        return;
    QString oks;
    auto flush = [&] {
        if (!oks.isEmpty())
            log->replaceLastLine(log->lastLine() + oks);
        oks.clear();
    };
    for (int i = 0; i < res.outcome.size(); ++i) {
        switch (res.outcome[i]) {
        case EventStore::Stored:
            oks += QStringLiteral(" - OK");
            break;
        case EventStore::BadRecord:
            flush();
            failLine(log,
                     DriverErrorText(27) + QStringLiteral(": ") + EventStore::describeRaw(j, i));
            break;
        case EventStore::UnknownController:
            flush();
            failLine(log, QStringLiteral("Не найдено устройство: %1").arg(j.raw[i * 11 + 6]));
            break;
        }
    }
    flush();
}

bool TDMF::StoreEvents(ISyncLog* log)
{
    m_failures = 0;
    add(log, QStringLiteral("Сохранение событий "));
    add(log, QString());
    if (!lockSpool(log))
        return true;
    EventStore store(m_db);
    try {
        replay(store, log);
        SpooledJournal j;
        j.database = databaseFile();
        j.mode = SpooledJournal::ByController;
        j.forgotten = true; // the driver no longer has the current list
        j.raw = rawOf(EventList());
        if (j.count() > 0) {
            try {
                j.firstId = store.reserveIds(j.count());
            } catch (const DbError&) {
                j.firstId = 0;
            }
            QString error;
            if (!m_spool->write(j, &error))
                failLine(log, QStringLiteral("Очередь событий: ") + error);
        }
        EventStore::Result res;
        if (storeJournal(j, store, res, log))
            storeLines(j, res, log);
    } catch (const DbError& e) {
        failLine(log, dbText(e));
    }
    unlockSpool();
    add(log, QStringLiteral("Чтение событий закончено"));
    return true;
}

int TDMF::ReadAndStoreEvents(int controller, ISyncLog* log)
{
    m_failures = 0;
    add(log, QStringLiteral("Сохранение событий "));
    add(log, QString());
    if (!lockSpool(log))
        return 0;
    EventStore store(m_db);
    int rc = 0;
    try {
        replay(store, log);
        EventStore::Result res;
        SpooledJournal fetched;
        QString why;
        rc =
            readJournal(SpooledJournal::ByController, 0, controller, store, res, fetched, why, log);
        storeLines(fetched, res, log);
        if (rc != 0 && rc != 27)
            failLine(log, why);
    } catch (const DbError& e) {
        failLine(log, dbText(e));
    }
    unlockSpool();
    add(log, QStringLiteral("Чтение событий закончено"));
    return rc;
}

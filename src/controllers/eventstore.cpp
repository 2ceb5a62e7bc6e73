/*
 * Writes driver event journals into the EVENTS table. A journal carries raw rows of
 * DriverCodec::EventInts integers per event; decode turns them into TEventRec values with a usable
 * flag, and fromEvents builds the same shape from ready records. storeRows maps each event to a
 * device, card and event code and inserts it under ids from the journal's block, sending several
 * rows per statement. Before inserting, it compares the rows already in the block, so a journal
 * committed earlier is not written twice and a block holding another journal's rows is refused.
 * Device, card and code lookups are cached for the store's lifetime, and storeRows requires a
 * decoded journal.
 */
#include "controllers/eventstore.h"

#include <QSqlError>
#include <algorithm>
#include <limits>

#include "controllers/drivercodec.h"
#include "controllers/journalspool.h"
#include "database/changenotifier.h"
#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/lists.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "database/tablecheck.h"

namespace {
// Times before 00:01 are read as a minute later: the journal's first minute of a day is kept
// apart from the day change.
const QTime EarlyLimit(0, 1, 0);

// Forward-only because each result is read once; a failed prepare becomes a DbError carrying the
// SQL.
QSqlQuery prepare(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError::fromQSqlError(q.lastError(), sql);
    return q;
}

// "yyyy-MM-dd" and "HH:mm:ss", the stored forms, without the general formatter (a million
// events go through here).
QString isoDate(const QDate& d)
{
    // Fixed-width digits with no terminator, e.g. 2024-03-07 gives "2024-03-07" and year 987 gives
    // "0987"; the length is passed to fromLatin1 explicitly.
    char b[10];
    const int y = d.year(), m = d.month(), day = d.day();
    b[0] = char('0' + y / 1000 % 10);
    b[1] = char('0' + y / 100 % 10);
    b[2] = char('0' + y / 10 % 10);
    b[3] = char('0' + y % 10);
    b[4] = '-';
    b[5] = char('0' + m / 10);
    b[6] = char('0' + m % 10);
    b[7] = '-';
    b[8] = char('0' + day / 10);
    b[9] = char('0' + day % 10);
    return QString::fromLatin1(b, 10);
}

QString isoTime(const QTime& t)
{
    char b[8];
    const int h = t.hour(), m = t.minute(), s = t.second();
    // Two digits per field, e.g. 9:05:30 gives "09:05:30".
    b[0] = char('0' + h / 10);
    b[1] = char('0' + h % 10);
    b[2] = ':';
    b[3] = char('0' + m / 10);
    b[4] = char('0' + m % 10);
    b[5] = ':';
    b[6] = char('0' + s / 10);
    b[7] = char('0' + s % 10);
    return QString::fromLatin1(b, 8);
}

// A stored text column against the text written: empty both ways when nothing was written.
bool storedText(const QVariant& stored, const QString& written)
{
    // A null written string stands for SQL NULL, so a stored NULL matches it and any stored text
    // does not; RAW_DATE for usable rows and EV_DATE/EV_TIME for unusable rows compare this way.
    return written.isNull() ? stored.isNull() : stored.toString() == written;
}

void run(QSqlQuery& q)
{
    if (!q.exec())
        throw DbError::fromQSqlError(q.lastError(), q.lastQuery());
}
} // namespace

EventStore::EventStore(const QSqlDatabase& db) : m_db(db) {}

// One UPDATE ... RETURNING advances the product counter by n and returns the first id of the
// block: with BASE 1000 and n 5, BASE becomes 1005 and the result is 1001, for ids 1001..1005. For
// n of zero or less it answers 0, the value storeRows reads as no block.
qint64 EventStore::reserveIds(int n)
{
    if (n <= 0)
        return 0;
    QSqlQuery q =
        Sql::exec(m_db,
                  QStringLiteral("UPDATE LIST_EL SET BASE = BASE + ? WHERE LIST = ? AND EL = ? "
                                 "RETURNING BASE"),
                  {n, Lists::kCounterKind, Lists::kProductCounterEl});
    if (!Sql::next(q) || q.value(0).isNull())
        throw DbError(DbErrorKind::Corrupt,
                      QStringLiteral("Счетчик PRODUCT в LIST_EL отсутствует или поврежден"));
    const qint64 last = q.value(0).toLongLong();
    Sql::drain(q); // a failed commit throws here, so no block is issued twice
    q.finish();
    // Blocks ending above the 32-bit signed limit are reported as an exhausted counter.
    if (last > std::numeric_limits<qint32>::max())
        throw DbError(DbErrorKind::DiskFull, QStringLiteral("Счетчик исчерпан"));
    return last - n + 1;
}

qint64 EventStore::tryReserveIds(int n)
{
    // Not taken at once is the same as not taken: the caller reserves later.
    try {
        // The write session from the dialect, asked for with a wait of 0, is held while the
        // counter is reserved; any DbError, including not getting the session at once, is answered
        // with 0.
        const auto noWait = DbEngine::dialect(m_db).writeSession(m_db, 0);
        return reserveIds(n);
    } catch (const DbError&) {
        return 0;
    }
}

int EventStore::decode(SpooledJournal& j)
{
    const int n = j.count();
    // Decoding runs only once per journal; a journal already decoded just has its unusable events
    // counted again, and that count is the return value.
    if (!j.decoded()) {
        j.events.resize(n);
        j.usable.fill(false, n);
        j.firstError.clear();
        for (int i = 0; i < n; ++i) {
            TEventRec& rec = j.events[i];
            QString why;
            bool ok = DriverCodec::decodeEvent(j.raw, i, rec, &why);
            // Only journals read from a device row are shifted: 00:00:30 becomes 00:01:30, while
            // 00:01:00 stays as it is.
            if (ok && j.mode == SpooledJournal::DeviceRow && rec.EvTime < EarlyLimit)
                rec.EvTime = rec.EvTime.addSecs(60);
            // An event is usable only when the decoder succeeds and both date and time are valid;
            // firstError keeps the reason given for the first unusable event.
            j.usable[i] = ok && rec.EvDate.isValid() && rec.EvTime.isValid();
            if (!j.usable[i] && j.firstError.isEmpty())
                j.firstError = why;
        }
    }
    return int(std::count(j.usable.cbegin(), j.usable.cend(), false));
}

void EventStore::fromEvents(SpooledJournal& j, const QList<TEventRec>& events)
{
    // Raw layout per event: second, minute, hour, day, month, year, device, type, code, card
    // family, card number. An invalid time writes -1 in each time field and an invalid date writes
    // 0; usable needs both to be valid.
    j.raw.clear();
    j.raw.reserve(events.size() * DriverCodec::EventInts);
    j.events.clear();
    j.usable.clear();
    j.firstError.clear();
    for (const TEventRec& e : events) {
        const bool d = e.EvDate.isValid(), t = e.EvTime.isValid();
        j.raw << (t ? e.EvTime.second() : -1) << (t ? e.EvTime.minute() : -1)
              << (t ? e.EvTime.hour() : -1) << (d ? e.EvDate.day() : 0)
              << (d ? e.EvDate.month() : 0) << (d ? e.EvDate.year() : 0) << e.Device << e.EvType
              << e.EvCode << e.CardFam << e.CardNo;
        j.events << e;
        j.usable << (d && t);
    }
}

QString EventStore::rawDate(const SpooledJournal& j, int i)
{
    // Day.month.year hour:minute:second from the raw fields, e.g. {5,3,14,7,3,2024} gives
    // "07.03.2024 14:03:05"; the year is not padded.
    const qint32* v = j.raw.constData() + i * DriverCodec::EventInts;
    return QStringLiteral("%1.%2.%3 %4:%5:%6")
        .arg(v[3], 2, 10, QLatin1Char('0'))
        .arg(v[4], 2, 10, QLatin1Char('0'))
        .arg(v[5])
        .arg(v[2], 2, 10, QLatin1Char('0'))
        .arg(v[1], 2, 10, QLatin1Char('0'))
        .arg(v[0], 2, 10, QLatin1Char('0'));
}

QString EventStore::describeRaw(const SpooledJournal& j, int i)
{
    const qint32* v = j.raw.constData() + i * DriverCodec::EventInts;
    return QStringLiteral("%1, контроллер %2, тип %3, код %4, карта %5/%6")
        .arg(rawDate(j, i))
        .arg(v[6])
        .arg(v[7])
        .arg(v[8])
        .arg(v[9])
        .arg(v[10]);
}

void EventStore::ensureColumns()
{
    // Checked once per store object; later calls return here at once.
    if (m_columnsChecked)
        return;
    // A database made before the column: upgraded in place, as its check at opening does.
    EnsureEventColumns(m_db);
    m_columnsChecked = true;
}

// Loaded once per store; changes to DEVICES after that are not seen. Every device's reader goes
// into m_readerOf. CODE is trimmed and parsed, a non-numeric code is skipped, and when codes
// repeat the lowest DEVICE_ID wins because of the ORDER BY and the contains check.
void EventStore::loadDevices()
{
    if (m_devicesLoaded)
        return;
    QSqlQuery q = Sql::exec(
        m_db, QStringLiteral("SELECT DEVICE_ID, CODE, READER FROM DEVICES ORDER BY DEVICE_ID"));
    while (Sql::next(q)) {
        const int id = q.value(0).toInt();
        m_readerOf.insert(id, q.value(2));
        bool ok = false;
        const int code = q.value(1).toString().trimmed().toInt(&ok);
        if (ok && !m_byCode.contains(code))
            m_byCode.insert(code, DeviceRef{id, q.value(2)});
    }
    m_devicesLoaded = true;
}

EventStore::CardRef EventStore::card(int number, int family)
{
    // Puts the family's low byte above the 32-bit number, e.g. family 3 and number 12345 give
    // 0x300003039. Misses are cached too: an unknown card is kept as a CardRef with null id and
    // staff, so it is not queried again.
    const quint64 key = (quint64(quint8(family)) << 32) | quint32(number);
    auto it = m_cards.constFind(key);
    if (it != m_cards.constEnd())
        return *it;
    // Prepared on first use and reused for every later lookup.
    if (!m_cardQuery)
        m_cardQuery = prepare(
            m_db,
            QStringLiteral("SELECT CARD_ID, STAFF FROM CARDS WHERE CARD_NO = ? AND CARD_FAM = ?"));
    QSqlQuery& q = *m_cardQuery;
    q.bindValue(0, number);
    q.bindValue(1, family);
    run(q);
    CardRef ref;
    if (Sql::next(q)) {
        ref.cardId = q.value(0);
        ref.staff = q.value(1);
    }
    // Releases the result set so the prepared query can be run again.
    q.finish();
    m_cards.insert(key, ref);
    return ref;
}

std::optional<int> EventStore::eventCode(const QVariant& reader, int hardwareCode)
{
    // Without a reader there is no code, and the row gets a NULL EV_CODE.
    if (reader.isNull())
        return std::nullopt;
    const qint64 r = reader.toLongLong();
    auto it = m_codes.find(r);
    if (it == m_codes.end()) {
        QHash<int, int> codes;
        QSqlQuery q = Sql::exec(m_db,
                                QStringLiteral("SELECT R.EL, L.GLOBAL FROM READERS R INNER JOIN "
                                               "LIST_EL L ON (R.GLOBAL = L.GLOBAL) WHERE "
                                               "R.CHEM = 1 AND R.READER = ?"),
                                {r});
        // Fills a per-reader table from hardware code to global value; when an EL repeats, the
        // first row returned is kept.
        while (Sql::next(q))
            if (!codes.contains(q.value(0).toInt()))
                codes.insert(q.value(0).toInt(), q.value(1).toInt());
        it = m_codes.insert(r, codes);
    }
    auto c = it->constFind(hardwareCode);
    if (c == it->constEnd())
        return std::nullopt;
    return *c;
}

EventStore::Result EventStore::store(SpooledJournal& j)
{
    // A single journal gets its own transaction, committed only when it was neither stored before
    // nor found in a taken block. Events are announced only when rows were actually inserted.
    decode(j);
    ensureColumns();
    SqlTransaction tx(m_db);
    Result res = storeRows(j);
    if (!res.alreadyCommitted && !res.blockTaken)
        tx.commit();
    ChangeNotifier::notify(m_db, res.stored > 0 ? DataKinds(DataKind::Events) : DataKinds());
    return res;
}

// Decodes every journal first, then stores all of them in one transaction that is committed
// whatever flags the individual results carry; events are announced every time.
QVector<EventStore::Result> EventStore::storeMany(const QList<SpooledJournal*>& journals)
{
    QVector<Result> results;
    results.reserve(journals.size());
    for (SpooledJournal* j : journals)
        decode(*j);
    ensureColumns();
    SqlTransaction tx(m_db);
    for (const SpooledJournal* j : journals)
        results << storeRows(*j);
    tx.commit();
    ChangeNotifier::notify(m_db, DataKind::Events);
    return results;
}

EventStore::Result EventStore::storeRows(const SpooledJournal& j)
{
    Result res;
    const int n = j.count();
    if (!j.decoded())
        throw DbError(DbErrorKind::General, QStringLiteral("journal not decoded"));
    // Every outcome starts as UnknownController, and only events mapped to a device below are
    // changed to another outcome.
    res.outcome.fill(UnknownController, n);
    loadDevices();

    struct Row
    {
        TEventRec rec;
        int device = 0;
        QVariant reader;
        QString date, time, raw; // date and time empty when impossible, raw then kept
    };
    QVector<Row> rows(n);
    for (int i = 0; i < n; ++i) {
        Row& r = rows[i];
        // An impossible date loses nothing else: the event goes in with its date as given.
        r.rec = j.events[i];
        // Device-row journals take their device from the journal and its reader from the cache,
        // which is null for an unknown id; other journals look up each event's controller code,
        // and an unknown code stays UnknownController and is skipped.
        if (j.mode == SpooledJournal::DeviceRow) {
            r.device = j.deviceId;
            r.reader = m_readerOf.value(r.device);
        } else {
            auto d = m_byCode.constFind(r.rec.Device);
            if (d == m_byCode.constEnd()) {
                res.outcome[i] = UnknownController;
                continue;
            }
            r.device = d->id;
            r.reader = d->reader;
        }
        if (j.usable[i]) {
            res.outcome[i] = Stored;
            r.date = isoDate(r.rec.EvDate); // years 1..9999: the decoder refuses others
            r.time = isoTime(r.rec.EvTime);
        } else {
            res.outcome[i] = StoredBadDate;
            r.raw = rawDate(j, i);
        }
    }
    // Events that will be written, e.g. n 10 with 2 unknown controllers gives 8.
    const int storable =
        int(n - std::count(res.outcome.cbegin(), res.outcome.cend(), UnknownController));

    // The check runs only for a journal with a block; without one, any storable event makes the
    // insert loop throw.
    if (storable > 0 && j.firstId > 0) {
        // The journal was committed before only if the rows of its block are its own events:
        // a block handed out twice (a lost counter step) holds another journal's rows.
        QSqlQuery q = Sql::exec(
            m_db,
            QStringLiteral("SELECT EV_ID, EV_DATE, EV_TIME, EV_TYPE, NCARD, FCARD, DEVICE, "
                           "RAW_DATE FROM EVENTS WHERE EV_ID BETWEEN ? AND ?"),
            {j.firstId, j.firstId + n - 1});
        int found = 0, same = 0;
        while (Sql::next(q)) {
            ++found;
            // Ids that map outside the journal or to a skipped event still count in found but
            // never in same.
            const qint64 i = q.value(0).toLongLong() - j.firstId;
            if (i < 0 || i >= n || res.outcome[i] == UnknownController)
                continue;
            const Row& r = rows[i];
            if (storedText(q.value(1), r.date) && storedText(q.value(2), r.time) &&
                q.value(3).toInt() == int(r.rec.EvType) && q.value(4).toInt() == r.rec.CardNo &&
                q.value(5).toInt() == int(r.rec.CardFam) && q.value(6).toInt() == r.device &&
                storedText(q.value(7), r.raw))
                ++same;
        }
        // Already committed only when every storable event has a matching row and nothing else is
        // there, e.g. storable 8, found 8, same 8; any other non-empty block is reported as taken,
        // and nothing is inserted.
        if (found > 0 && same == storable && found == storable) {
            res.alreadyCommitted = true;
            res.stored = 0;
            return res;
        }
        if (found > 0) {
            res.blockTaken = true;
            return res;
        }
    }
    // Rows go in batches of one statement each: a server answers every statement over the
    // network, so one row per statement would cost a round trip per event.
    constexpr int Batch = 100;
    constexpr int Columns = 11;
    // One VALUES group of 11 placeholders per row, e.g. 2 rows give 22 placeholders.
    const auto insertSql = [](int rows) {
        QString sql = QStringLiteral("INSERT INTO EVENTS (EV_ID, EV_DATE, EV_TIME, EV_TYPE, "
                                     "EV_CODE, NCARD, FCARD, DEVICE, CARD, STAFF, RAW_DATE) "
                                     "VALUES ");
        for (int r = 0; r < rows; ++r)
            sql += (r ? QStringLiteral(", ") : QString()) +
                   QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        return sql;
    };
    std::optional<QSqlQuery> full;
    QVariantList values;
    values.reserve(Batch * Columns);
    bool pastMiddle = false;
    // Sends the rows queued so far. Full batches reuse one statement prepared on first use, while
    // a shorter remainder is prepared anew each time.
    const auto flush = [&] {
        const int rows = int(values.size()) / Columns;
        if (rows == 0)
            return;
        QSqlQuery partial;
        QSqlQuery* ins = nullptr;
        if (rows == Batch) {
            if (!full)
                full = prepare(m_db, insertSql(Batch));
            ins = &*full;
        } else {
            partial = prepare(m_db, insertSql(rows));
            ins = &partial;
        }
        for (int v = 0; v < values.size(); ++v)
            ins->bindValue(v, values[v]);
        run(*ins);
        values.clear();
    };
    // Typed nulls, so NULL columns are bound as integer or text.
    const QVariant nullInt(QMetaType::fromType<int>());
    const QVariant nullText(QMetaType::fromType<QString>());
    for (int i = 0; i < n; ++i) {
        if (res.outcome[i] == UnknownController)
            continue;
        if (j.firstId <= 0)
            throw DbError(DbErrorKind::General, QStringLiteral("journal without identifiers"));
        const Row& r = rows[i];
        const CardRef c = card(r.rec.CardNo, r.rec.CardFam);
        const std::optional<int> code = eventCode(r.reader, r.rec.EvCode);
        const bool bad = res.outcome[i] == StoredBadDate;
        // Values follow insertSql's column order; rows with a bad date get NULL date and time and
        // their raw text in RAW_DATE, usable rows the reverse.
        values << QVariant(j.firstId + i) << (bad ? nullText : QVariant(r.date))
               << (bad ? nullText : QVariant(r.time)) << int(r.rec.EvType)
               << (code ? QVariant(*code) : nullInt) << r.rec.CardNo << int(r.rec.CardFam)
               << r.device << (c.cardId.isNull() ? nullInt : c.cardId)
               << (c.staff.isNull() ? nullInt : c.staff) << (bad ? QVariant(r.raw) : nullText);
        ++res.stored;
        // A batch is sent as soon as 100 rows (1100 values) are queued.
        if (values.size() == Batch * Columns)
            flush();
        // At the first storable event at or past half of n (index 5 when n is 10), queued rows are
        // sent and the "mid-store" crash point is reached with part of the block written.
        if (i >= n / 2 && !pastMiddle) {
            pastMiddle = true;
            flush();
            JournalSpool::crashPoint("mid-store");
        }
    }
    // Sends the remainder; res.stored already counts every row queued.
    flush();
    return res;
}

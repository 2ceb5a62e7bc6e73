/*
 * Reads and changes the universal lists kept in LIST_EL, where list heads reach their items
 * through CHEM_EL rows (PARENT to OBJ). It also issues identifiers from two counter rows of
 * LIST_EL, whose BASE column holds the last value given out. increment runs the dialect's
 * one-statement increment and is shared by NextGlobal and NextProductId; NextProductId retries it
 * while the row is busy, for up to three seconds. NextProductIds reserves a whole block with a
 * plain UPDATE inside a transaction. addItem takes its GLOBAL from NextGlobal inside its own
 * transaction, so the item row and its link are written together.
 */
#include "database/lists.h"

#include <QElapsedTimer>
#include <QThread>
#include <limits>

#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"

namespace {

// Replaces only the message of the final Busy entry, so the operator sees this text while the
// entry's other fields stay as the engine reported them.
const char* const kBusyText =
    "Таблица LIST_EL занята др. приложением\r\nПопробуйте повторить операцию";
// The total retry budget of NextProductId, measured from its first attempt; each attempt's lock
// wait is whatever part of it remains.
constexpr int kProductWaitMs = 3000;

// Keeps SQL NULL as a null QString rather than text, so callers can tell a NULL CODE, NAME or
// ABOUT from an empty one.
QString nullableText(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// Column positions must match the SELECT lists of itemsByCode and headByCode: GLOBAL, LIST, EL,
// BASE, CODE, NAME, ABOUT. BASE stays an untouched QVariant.
ListItem readItem(const QSqlQuery& q)
{
    ListItem i;
    i.global = q.value(0).toInt();
    i.list = q.value(1).toInt();
    i.el = q.value(2).toInt();
    i.base = q.value(3);
    i.code = nullableText(q.value(4));
    i.name = nullableText(q.value(5));
    i.about = nullableText(q.value(6));
    return i;
}

} // namespace

Lists::Lists(const QSqlDatabase& db) : m_db(db) {}

QList<ListItem> Lists::itemsByCode(const QString& code) const
{
    // This comparison only picks the sort order; matching H.CODE is left to the database.
    const bool users = code.compare(QLatin1String("USERS"), Qt::CaseInsensitive) == 0;
    QSqlQuery q = Sql::exec(
        m_db,
        QStringLiteral("SELECT I.GLOBAL, I.LIST, I.EL, I.BASE, I.CODE, I.NAME, I.ABOUT "
                       "FROM LIST_EL H INNER JOIN CHEM_EL C ON H.GLOBAL = C.PARENT "
                       "INNER JOIN LIST_EL I ON C.OBJ = I.GLOBAL WHERE H.CODE = ? ORDER BY ") +
            (users ? QStringLiteral("I.NAME, I.GLOBAL") : QStringLiteral("I.EL, I.GLOBAL")),
        {code});
    QList<ListItem> out;
    while (Sql::next(q))
        out << readItem(q);
    return out;
}

// Only rows of kind kListKind can match; when several heads share a code, the one with the lowest
// GLOBAL is returned.
std::optional<ListItem> Lists::headByCode(const QString& code) const
{
    QSqlQuery q = Sql::exec(m_db,
                            QStringLiteral("SELECT GLOBAL, LIST, EL, BASE, CODE, NAME, ABOUT FROM "
                                           "LIST_EL WHERE LIST = ? AND CODE = ? ORDER BY GLOBAL"),
                            {kListKind, code});
    if (!Sql::next(q))
        return std::nullopt;
    return readItem(q);
}

// The dialect's statement raises BASE and returns the new value as its first column in one round
// trip. A missing row, NULL or a value of 0 or less means the counter is absent or damaged, and
// the error names GLOBAL or PRODUCT.
int Lists::increment(int counterEl)
{
    SqlDialect& d = DbEngine::dialect(m_db);
    QSqlQuery q = Sql::exec(m_db,
                            d.counterIncrementSql(QStringLiteral("LIST_EL"), QStringLiteral("BASE"),
                                                  QStringLiteral("LIST = ? AND EL = ?")),
                            {kCounterKind, counterEl});
    if (!Sql::next(q) || q.value(0).isNull() || q.value(0).toLongLong() <= 0)
        throw DbError(DbErrorKind::Corrupt,
                      QStringLiteral("Счетчик %1 в LIST_EL отсутствует или поврежден")
                          .arg(counterEl == kGlobalCounterEl ? QStringLiteral("GLOBAL")
                                                             : QStringLiteral("PRODUCT")));
    const qint64 v = q.value(0).toLongLong();
    Sql::drain(q); // a failed commit throws here, so no identifier is issued twice
    q.finish();
    // Example: BASE at 2147483647 is incremented to 2147483648, which exceeds int, so DiskFull is
    // thrown instead of a wrapped identifier.
    if (v > std::numeric_limits<int>::max())
        throw DbError(DbErrorKind::DiskFull, QStringLiteral("Счетчик исчерпан"));
    return int(v);
}

int Lists::NextGlobal()
{
    return increment(kGlobalCounterEl);
}

// Example: BASE 100 and count 5 make BASE 105; last is 105, and 101 is returned, so the caller
// owns 101..105. A count of 0 or less returns 0 without touching the counter.
int Lists::NextProductIds(int count)
{
    if (count <= 0)
        return 0;
    SqlTransaction tx(m_db);
    Sql::exec(m_db, QStringLiteral("UPDATE LIST_EL SET BASE = BASE + ? WHERE LIST = ? AND EL = ?"),
              {count, kCounterKind, kProductCounterEl});
    const qint64 last = Sql::scalar(m_db,
                                    QStringLiteral("SELECT BASE FROM LIST_EL WHERE LIST = ? AND "
                                                   "EL = ?"),
                                    {kCounterKind, kProductCounterEl})
                            .toLongLong();
    // last - count is the value BASE held before the UPDATE; a negative one means the counter row
    // is damaged.
    if (last - count < 0)
        throw DbError(DbErrorKind::Corrupt,
                      QStringLiteral("Счетчик PRODUCT в LIST_EL отсутствует или поврежден"));
    if (last > std::numeric_limits<int>::max())
        throw DbError(DbErrorKind::DiskFull, QStringLiteral("Счетчик исчерпан"));
    // commit is reached only after both checks have passed.
    tx.commit();
    return int(last - count + 1);
}

int Lists::NextProductId()
{
    SqlDialect& d = DbEngine::dialect(m_db);
    QElapsedTimer started;
    started.start();
    for (;;) {
        // Example: after 2950 ms, left is 50; once 3000 ms have passed it becomes negative and is
        // clamped to 0.
        const int left = kProductWaitMs - int(started.elapsed());
        d.setLockWait(m_db, qMax(left, 0));
        try {
            const int id = increment(kProductCounterEl);
            // Restores the default wait so later statements on this connection do not keep the
            // shortened one.
            d.setLockWait(m_db, d.defaultLockWait());
            return id;
        } catch (const DbError& e) {
            try {
                d.setLockWait(m_db, d.defaultLockWait());
            } catch (const DbError&) {
                // The caller's transaction failed with e; its rollback puts the wait back too,
                // and e is the error to report.
            }
            // Only Busy is retried; any other error is rethrown unchanged.
            if (e.kind() != DbErrorKind::Busy)
                throw;
            // Inside a caller's transaction waiting cannot help: the snapshot is stale.
            if (d.inTransaction(m_db) || started.elapsed() >= kProductWaitMs) {
                // Keeps the last entry's kind and code and swaps only its message.
                DbErrorEntry busy = e.entries().last();
                busy.message = QString::fromUtf8(kBusyText);
                throw DbError({busy});
            }
            // A short pause between attempts, so the loop does not spin against the other
            // workstation's lock.
            QThread::msleep(20);
        }
    }
}

// A null code, name or about is stored as SQL NULL, and a non-null code or about as text; BASE of
// a new item is always 0. NextGlobal runs inside this transaction.
int Lists::addItem(int headGlobal, int el, const QVariant& code, const QString& name,
                   const QVariant& about)
{
    SqlTransaction tx(m_db);
    const int global = NextGlobal();
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO LIST_EL (GLOBAL, LIST, EL, BASE, CODE, NAME, ABOUT) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?)"),
              {global, kItemKind, el, 0, code.isNull() ? QVariant() : QVariant(code.toString()),
               name.isNull() ? QVariant() : QVariant(name),
               about.isNull() ? QVariant() : QVariant(about.toString())});
    Sql::exec(m_db, QStringLiteral("INSERT INTO CHEM_EL (PARENT, OBJ) VALUES (?, ?)"),
              {headGlobal, global});
    tx.commit();
    return global;
}

void Lists::removeItem(int headGlobal, int global)
{
    SqlTransaction tx(m_db);
    // The item row is deleted by GLOBAL alone; only the CHEM_EL link under headGlobal is removed.
    Sql::exec(m_db, QStringLiteral("DELETE FROM LIST_EL WHERE GLOBAL = ?"), {global});
    Sql::exec(m_db, QStringLiteral("DELETE FROM CHEM_EL WHERE PARENT = ? AND OBJ = ?"),
              {headGlobal, global});
    tx.commit();
}

// Always returns five rows, models 1..5, even when the list is empty: unfilled fields stay 0 or
// empty. Items whose EL is outside 1..5 are ignored.
QList<DeviceTypeRow> Lists::LoadDeviceTypes() const
{
    const QList<ListItem> items = itemsByCode(QStringLiteral("DEVICE_TYPE"));
    QList<DeviceTypeRow> rows;
    for (int model = 1; model <= 5; ++model) {
        DeviceTypeRow r;
        r.model = model;
        for (const ListItem& i : items) {
            if (i.el != model)
                continue;
            // The first match wins. Items arrive ordered by EL and GLOBAL, so within one model the
            // lowest GLOBAL is kept. CODE is compared here with case.
            if (i.code == QLatin1String("NORMAL") && r.normalGlobal == 0) {
                r.normalGlobal = i.global;
                r.normalName = i.name;
            } else if (i.code == QLatin1String("WORKTIME") && r.worktimeGlobal == 0) {
                r.worktimeGlobal = i.global;
                r.worktimeName = i.name;
                r.worktimeAbout = i.about;
            }
        }
        rows << r;
    }
    return rows;
}

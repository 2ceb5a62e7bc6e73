/*
 * Records controller condition transitions in MONITOR_LOG. observe classifies each controller with
 * conditionOf, compares it with the condition last kept for that device, and queues the
 * differences. note queues a free-text entry. Both then flush the queue in one transaction,
 * creating the table on first use. A failed write keeps the whole queue for the next flush, and
 * recent reads the newest rows back for display.
 */
#include "monitor/monitorstatelog.h"

#include "database/dbengine.h"
#include "database/schema.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"

namespace {

const QString kTable = QStringLiteral("MONITOR_LOG");

const TableDef& tableDef()
{
    // The table is created from this definition on first use. The NAME and TEXT widths (50 and
    // 120) match the truncation done in flush.
    static const TableDef def{
        kTable,
        QStringLiteral("Переходы состояний контроллеров"),
        {{QStringLiteral("LOG_ID"), FieldType::AutoInc, 0},
         {QStringLiteral("LOG_DATE"), FieldType::Date, 0},
         {QStringLiteral("LOG_TIME"), FieldType::Time, 0},
         {QStringLiteral("DEVICE"), FieldType::Integer, 0},
         {QStringLiteral("NAME"), FieldType::String, 50},
         {QStringLiteral("STATE"), FieldType::SmallInt, 0},
         {QStringLiteral("TEXT"), FieldType::String, 120}},
        {{QStringLiteral("BYID"), {QStringLiteral("LOG_ID")}, false, true, false}}};
    return def;
}

QString textOf(const MonitoredController& c, MonitorStateLog::Condition condition)
{
    switch (condition) {
    case MonitorStateLog::Condition::Normal:
        return QStringLiteral("Норма");
    case MonitorStateLog::Condition::Fault:
        return QStringLiteral("Сбой");
    case MonitorStateLog::Condition::Alarm:
        return QStringLiteral("ТРЕВОГА");
    case MonitorStateLog::Condition::NoAnswer:
        // No answer has no fixed word: the entry carries the driver's error text, as the state
        // column shows it.
        return c.stateText();
    default:
        return QString();
    }
}

} // namespace

MonitorStateLog::MonitorStateLog(const QSqlDatabase& db) : m_db(db) {}

MonitorStateLog::Condition MonitorStateLog::conditionOf(const MonitoredController& c)
{
    // The order of these checks matters. An error outranks the polled flag, so a controller whose
    // last request failed is NoAnswer even though setError left it unpolled. Fault outranks alarm,
    // so a lock with both bits set logs Fault.
    if (!c.configured)
        return Condition::Unknown;
    if (c.error != 0)
        return Condition::NoAnswer;
    if (!c.polled)
        return Condition::Unknown;
    if (c.fault())
        return Condition::Fault;
    if (c.alarm())
        return Condition::Alarm;
    return Condition::Normal;
}

QList<MonitorStateLog::Entry> MonitorStateLog::observe(const QList<MonitoredController>& rows)
{
    QList<Entry> changes;
    const QDateTime now = QDateTime::currentDateTime();
    for (const MonitoredController& c : rows) {
        const Condition condition = conditionOf(c);
        // Unknown neither records nor overwrites the last condition. After an unconfigured or
        // unpolled stretch, the comparison is therefore with the condition seen before it.
        if (condition == Condition::Unknown)
            continue;
        const auto seen = m_last.constFind(c.deviceId);
        const bool first = seen == m_last.constEnd();
        // The last condition is stored even when nothing is recorded. Example: a first sight as
        // Normal records nothing but is remembered. A later Fault records an entry, a second Fault
        // records nothing, and Normal again records the return.
        if ((first && condition == Condition::Normal) || (!first && *seen == condition)) {
            m_last.insert(c.deviceId, condition);
            continue;
        }
        m_last.insert(c.deviceId, condition);
        changes << Entry{now, c.deviceId, c.name, condition, textOf(c, condition)};
    }
    if (!changes.isEmpty()) {
        // New changes join whatever earlier failed writes left queued, after them, so the table
        // gets them in the order they were seen.
        m_pending << changes;
        flush();
    }
    return changes;
}

MonitorStateLog::Entry MonitorStateLog::note(const MonitoredController& c, const QString& text)
{
    const Entry e{QDateTime::currentDateTime(), c.deviceId, c.name, Condition::Note, text};
    m_pending << e;
    flush();
    return e;
}

void MonitorStateLog::ensureTable() const
{
    // The table check runs only once per object; later calls return here at once.
    if (m_tableReady)
        return;
    Schema::ensureExtraTable(m_db, tableDef());
    m_tableReady = true;
}

void MonitorStateLog::flush()
{
    if (m_pending.isEmpty())
        return;
    try {
        ensureTable();
        // All queued entries go in one transaction. Either every row is written and the queue
        // empties, or the exception skips the clear and the queue stays whole.
        SqlTransaction t(m_db);
        for (const Entry& e : std::as_const(m_pending))
            Sql::exec(m_db,
                      QStringLiteral("INSERT INTO MONITOR_LOG (LOG_DATE, LOG_TIME, DEVICE, NAME, "
                                     "STATE, TEXT) VALUES (?, ?, ?, ?, ?, ?)"),
                      {e.at.date(), e.at.time(), e.deviceId, e.name.left(50), int(e.condition),
                       e.text.left(120)});
        t.commit();
        m_pending.clear();
    } catch (const std::exception& e) {
        // The entries stay and go with the next write; the monitor goes on meanwhile.
        qWarning("state log not written (%lld waiting): %s", qlonglong(m_pending.size()), e.what());
    }
}

QList<MonitorStateLog::Entry> MonitorStateLog::recent(int limit) const
{
    ensureTable();
    // LOG_ID is auto-increment, so descending by it gives newest first even when two entries share
    // the same date and time.
    QSqlQuery q = Sql::exec(m_db,
                            QStringLiteral("SELECT LOG_DATE, LOG_TIME, DEVICE, NAME, STATE, TEXT "
                                           "FROM MONITOR_LOG ORDER BY LOG_ID DESC LIMIT ?"),
                            {limit});
    QList<Entry> entries;
    while (Sql::next(q))
        entries << Entry{QDateTime(q.value(0).toDate(), q.value(1).toTime()), q.value(2).toInt(),
                         q.value(3).toString(), Condition(q.value(4).toInt()),
                         q.value(5).toString()};
    return entries;
}

/*
 * Reads the event journal. journalSelect gives an event's joined row, and sql and count wrap it as
 * a derived table J so that filters and ordering refer to J's columns. open, rows and rowOf run
 * the query and turn each row into typed values indexed by Column. The select's column order,
 * columnNames and Column must agree, because rowOf reads by position and fields builds filter
 * names from columnNames. The BadDates scope selects rows that carry RAW_DATE instead of a period,
 * and periodParams supplies values only for the period form.
 */
#include "events/eventjournal.h"

#include <QTime>

#include "controllers/driverresult.h"
#include "controllers/engine.h"
#include "database/sqlexec.h"
#include "events/eventschema.h"
#include "events/statquery.h"
#include "staff/stafflistquery.h"

namespace {

// One select over the period: the device and the journal's event are required, the holder is
// looked up. A pass without a holder (freed, withdrawn, or its holder deleted) keeps its series
// and number with an empty person, like an event without a pass; the holder is taken only for
// an event with a known pass. Left joins on keys keep the period's date index in use.
QString journalSelect(EventJournal::Scope scope)
{
    // The inner joins drop events whose device or event code is unknown. The BadDates form has no
    // placeholders, which is why periodParams returns no values for it.
    return QStringLiteral(
               "SELECT E.EV_ID, E.EV_DATE, E.EV_TIME, E.EV_TYPE, L.EL EV_CODE, E.NCARD, E.FCARD, "
               "E.DEVICE, E.CARD, S.STAFF_ID STAFF, L.NAME, D.NAME D_NAME, D.READER, "
               "D.TYPE DEV_TYPE, COALESCE(L1.NAME, '') DEP_NAME, ") +
           StaffListQuery::nameSql(QStringLiteral("S")) +
           QStringLiteral(
               " STAFF_NAME, CASE WHEN S.STAFF_ID IS NULL THEN -1 ELSE S.DEPART END DEPART, "
               "E.RAW_DATE "
               "FROM EVENTS E JOIN DEVICES D ON (E.DEVICE = D.DEVICE_ID) "
               "JOIN LIST_EL L ON (E.EV_CODE = L.GLOBAL) "
               "LEFT JOIN STAFF S ON (E.STAFF = S.STAFF_ID AND E.CARD IS NOT NULL) "
               "LEFT JOIN LIST_EL L1 ON (S.DEPART = L1.GLOBAL) ") +
           (scope == EventJournal::Scope::BadDates
                ? QStringLiteral("WHERE E.RAW_DATE IS NOT NULL")
                : QStringLiteral("WHERE E.EV_DATE BETWEEN ? AND ?"));
}

} // namespace

const QStringList& EventJournal::columnNames()
{
    // These names follow the order of journalSelect's columns, and the Column values index into
    // this list.
    static const QStringList names{"EV_ID",      "EV_DATE", "EV_TIME", "EV_TYPE",  "EV_CODE",
                                   "NCARD",      "FCARD",   "DEVICE",  "CARD",     "STAFF",
                                   "NAME",       "D_NAME",  "READER",  "DEV_TYPE", "DEP_NAME",
                                   "STAFF_NAME", "DEPART",  "RAW_DATE"};
    return names;
}

const QList<EventJournal::Shown>& EventJournal::shownColumns()
{
    static const QList<Shown> shown{{StaffName, QStringLiteral("Сотрудник"), 20},
                                    {EvDate, QStringLiteral("Дата"), 10},
                                    {EvTime, QStringLiteral("Время"), 8},
                                    {DepName, QStringLiteral("Подразделение"), 16},
                                    {Name, QStringLiteral("Событие"), 20},
                                    {DName, QStringLiteral("Устройство"), 16},
                                    {FCard, QStringLiteral("Серия"), 6},
                                    {NCard, QStringLiteral("Пропуск №"), 9}};
    return shown;
}

QVariantList EventJournal::shownValues(const QVariantList& row)
{
    QVariantList out;
    const QVariant raw = row.value(RawDate);
    // row is expected in rowOf's form, read by Column. Columns missing from it give invalid
    // values.
    for (const Shown& s : shownColumns()) {
        const QVariant v = row.value(s.column);
        // A row with RAW_DATE shows its marked raw text in both the date and the time cells
        // instead of the stored values.
        if ((s.column == EvDate || s.column == EvTime) && !raw.isNull())
            out << QVariant(badDateText(s.column, raw));
        else
            out << (s.column == EvTime ? QVariant(v.toTime().toString(QStringLiteral("hh:mm:ss")))
                                       : v);
    }
    return out;
}

QString EventJournal::badDateText(Column column, const QVariant& raw)
{
    if (raw.isNull() || (column != EvDate && column != EvTime))
        return {};
    // RAW_DATE is "dd.mm.yyyy hh:mm:ss" of the numbers given; the mark sets it apart from a
    // real date.
    const QString text = raw.toString();
    // Without a space, indexOf gives -1, so left(-1) and mid(0) both return the whole text.
    const int space = text.indexOf(QLatin1Char(' '));
    const QString part = column == EvDate ? text.left(space) : text.mid(space + 1);
    return QStringLiteral("!") + part;
}

QString EventJournal::badDateHint()
{
    return DriverErrorText(DriverResult::BadEventDate);
}

const FilterFields& EventJournal::fields()
{
    // The list is built once. Each filter name is "J.<column>" so it addresses the derived table
    // from sql(), and the integer is the Column. Columns with an empty caption can be filtered but
    // have no caption.
    static const FilterFields all = [] {
        FilterFields f;
        auto add = [&f](Column c, const char* caption, FilterType type) {
            const QString name = columnNames()[c];
            f.add({name, QString::fromUtf8(caption), type, QStringLiteral("J.") + name, int(c)});
        };
        add(StaffName, "Сотрудник", FilterType::Text);
        add(EvDate, "Дата", FilterType::Date);
        add(EvTime, "Время", FilterType::Time);
        add(DepName, "Подразделение", FilterType::Text);
        add(Name, "Событие", FilterType::Text);
        add(DName, "Устройство", FilterType::Text);
        add(FCard, "Серия", FilterType::Number);
        add(NCard, "Пропуск №", FilterType::Number);
        for (Column c : {EvId, EvType, EvCode, Device, Card, Staff, Reader, DevType, Depart})
            add(c, "", FilterType::Number);
        add(RawDate, "", FilterType::Text);
        return f;
    }();
    return all;
}

QString EventJournal::sql(const FilterExpr& filter, bool descending, int limit,
                          QVariantList& params, Scope scope)
{
    // The period's placeholders come first in the text, and the filter appends its own values
    // after the period values already in params, so the order of values matches the order of
    // placeholders.
    QString s = QStringLiteral("SELECT * FROM (") + journalSelect(scope) + QStringLiteral(") J");
    if (!filter.isEmpty())
        s += QStringLiteral(" WHERE ") + filter.sql(params);
    const QString dir = descending ? QStringLiteral(" DESC") : QString();
    // The same %1 goes to all three keys, so a descending list reverses date, time and EV_ID
    // alike. EV_ID breaks ties between events with the same time.
    s += QStringLiteral("\nORDER BY J.EV_DATE%1, J.EV_TIME%1, J.EV_ID%1").arg(dir);
    // A limit of zero or less means no LIMIT clause.
    if (limit > 0)
        s += QStringLiteral(" LIMIT %1").arg(limit);
    return s;
}

QVariantList EventJournal::periodParams(const QDate& from, const QDate& to, Scope scope)
{
    if (scope == Scope::BadDates)
        return {};
    return {from, to};
}

qint64 EventJournal::count(const QDate& from, const QDate& to, const FilterExpr& filter) const
{
    // The columns are ensured first, because the select names RAW_DATE.
    EventSchema::ensureColumns(m_db);
    QVariantList params = periodParams(from, to, m_scope);
    QString text =
        QStringLiteral("SELECT COUNT(*) FROM (") + journalSelect(m_scope) + QStringLiteral(") J");
    if (!filter.isEmpty())
        text += QStringLiteral(" WHERE ") + filter.sql(params);
    return Sql::scalar(m_db, text, params).toLongLong();
}

QSqlQuery EventJournal::open(const QDate& from, const QDate& to, const FilterExpr& filter,
                             bool descending, int limit, bool forwardOnly) const
{
    EventSchema::ensureColumns(m_db);
    QVariantList params = periodParams(from, to, m_scope);
    const QString text = sql(filter, descending, limit, params, m_scope);
    // With forwardOnly, rows can be read only once, in order.
    if (forwardOnly)
        return Sql::exec(m_db, text, params);
    // A grid's model moves back and forth over the result.
    return StatQuery{text, params}.open(m_db);
}

QVariantList EventJournal::rowOf(const QSqlQuery& q)
{
    QVariantList row;
    row.reserve(ColumnCount);
    for (int c = 0; c < ColumnCount; ++c) {
        // Dates and times are converted to QDate and QTime, and the four text columns become
        // strings, so NULL becomes empty. A NULL RAW_DATE stays null, and every other column
        // becomes qint64 or null.
        const QVariant v = q.value(c);
        if (c == EvDate)
            row << QVariant(v.toDate());
        else if (c == EvTime)
            row << QVariant(v.toTime());
        else if (c == Name || c == DName || c == DepName || c == StaffName)
            row << QVariant(v.toString());
        else if (c == RawDate)
            row << (v.isNull() ? QVariant() : QVariant(v.toString()));
        else
            row << (v.isNull() ? QVariant() : QVariant(v.toLongLong()));
    }
    return row;
}

QList<QVariantList> EventJournal::rows(const QDate& from, const QDate& to, const FilterExpr& filter,
                                       bool descending, int limit) const
{
    // Every row is gathered in memory, so limit bounds the size of the list.
    QSqlQuery q = open(from, to, filter, descending, limit);
    QList<QVariantList> out;
    while (Sql::next(q))
        out << rowOf(q);
    return out;
}

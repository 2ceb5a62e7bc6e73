#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include "events/filterexpr.h"
#include "events/filterfields.h"

// The journal of stored events (qEVENTS): the events of a period with their event text, device,
// owner and department. An event with a person comes with its owner; an event without a pass,
// and an event whose pass has no owner (or whose owner is gone), comes with its series and
// number and an empty person and department (STAFF null, DEPART -1). An event without a
// journal code is not shown.
class EventJournal
{
public:
    // The columns of a journal row, in the query's order.
    enum Column {
        EvId,
        EvDate,
        EvTime,
        EvType,
        EvCode,
        NCard,
        FCard,
        Device,
        Card,
        Staff,
        Name,
        DName,
        Reader,
        DevType,
        DepName,
        StaffName,
        Depart,
        RawDate, // the date and time as the controller gave them, when impossible
        ColumnCount
    };

    explicit EventJournal(const QSqlDatabase& db) : m_db(db) {}

    // Which events: those of a period, or those whose date was impossible (they fall in no
    // period; their EV_DATE and EV_TIME are empty and RAW_DATE keeps what the controller gave).
    enum class Scope { Period, BadDates };
    EventJournal& inScope(Scope scope)
    {
        m_scope = scope;
        return *this;
    }

    // A column the journal shows: its caption and width in characters, in the shown order.
    struct Shown
    {
        Column column;
        QString caption;
        int width;
    };
    static const QList<Shown>& shownColumns();
    // A row's shown values as a sheet holds them (dates as dates, times as "hh:mm:ss"; an
    // impossible date as the text given with a mark, see badDateText).
    static QVariantList shownValues(const QVariantList& row);
    // The date or time cell (column EvDate or EvTime) of an event whose date was impossible:
    // what the controller gave (raw: its RAW_DATE), marked. Empty for any other event.
    static QString badDateText(Column column, const QVariant& raw);
    // The tip of such a cell.
    static QString badDateHint();

    // The column names of the query ("EV_ID", ...), in Column order.
    static const QStringList& columnNames();
    // The fields a filter on the journal may name, with their types; the captioned ones are the
    // columns the journal shows (and the builder offers).
    static const FilterFields& fields();

    // The query for the period from..to (dates inclusive) narrowed by the filter, ordered by
    // date, time and number, ascending or descending (the ORDER BY clause is on its last line).
    // limit > 0 keeps the first rows only. The values come in params.
    static QString sql(const FilterExpr& filter, bool descending, int limit, QVariantList& params,
                       Scope scope = Scope::Period);
    // The period's values (none for Scope::BadDates).
    static QVariantList periodParams(const QDate& from, const QDate& to,
                                     Scope scope = Scope::Period);

    // The number of rows the journal shows for the period and the filter (one COUNT over the
    // period's rows, never the whole table). Throws DbError.
    qint64 count(const QDate& from, const QDate& to, const FilterExpr& filter = {}) const;

    // The query run (forward-only when asked).
    QSqlQuery open(const QDate& from, const QDate& to, const FilterExpr& filter, bool descending,
                   int limit = 0, bool forwardOnly = true) const;
    // The rows as values: EV_DATE a QDate, EV_TIME a QTime, numbers as numbers.
    QList<QVariantList> rows(const QDate& from, const QDate& to, const FilterExpr& filter = {},
                             bool descending = false, int limit = 0) const;
    // One fetched row of a query made by open().
    static QVariantList rowOf(const QSqlQuery& query);

private:
    QSqlDatabase m_db;
    Scope m_scope = Scope::Period;
};

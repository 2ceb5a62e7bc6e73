/*
 * Builds the SQL and parameters for one person's event counts per day and per controller, and for
 * the drill-down list behind one such day or controller. They are returned as StatQuery values for
 * the caller to run; only title and journalPersons query the database themselves. days pairs with
 * dayEvents on one EV_DATE, and devices pairs with deviceEvents on one DEVICE over the same
 * period. Event names come from LIST_EL through a left join, with an empty text for unknown codes.
 */
#include "events/personstatistics.h"

#include <QSet>

#include "database/sqlexec.h"
#include "events/eventjournal.h"
#include "staff/stafflistquery.h"

StatQuery PersonStatistics::days(int staff, const QDate& from, const QDate& to)
{
    // BETWEEN includes both ends, so a period whose from equals its to counts exactly that day.
    return {QStringLiteral("SELECT E.EV_DATE, COUNT(*) QUANTITY FROM EVENTS E "
                           "WHERE E.STAFF = ? AND E.EV_DATE BETWEEN ? AND ? GROUP BY E.EV_DATE\n"
                           "ORDER BY EV_DATE DESC"),
            {staff, from, to}};
}

StatQuery PersonStatistics::dayEvents(int staff, const QDate& day)
{
    // DEVICES is joined with an inner join, so an event whose device has no DEVICES row drops out,
    // while an unknown event code still shows with an empty name. EV_ID orders events that share a
    // time.
    return {QStringLiteral("SELECT E.EV_ID, E.EV_TIME, D.NAME D_NAME, COALESCE(L.NAME, '') NAME "
                           "FROM EVENTS E JOIN DEVICES D ON (E.DEVICE = D.DEVICE_ID) "
                           "LEFT JOIN LIST_EL L ON (E.EV_CODE = L.GLOBAL) "
                           "WHERE E.STAFF = ? AND E.EV_DATE = ?\n"
                           "ORDER BY EV_TIME, EV_ID"),
            {staff, day}};
}

StatQuery PersonStatistics::devices(int staff, const QDate& from, const QDate& to)
{
    return {QStringLiteral("SELECT E.DEVICE, D.NAME D_NAME, COUNT(*) QUANTITY "
                           "FROM EVENTS E JOIN DEVICES D ON (E.DEVICE = D.DEVICE_ID) "
                           "WHERE E.STAFF = ? AND E.EV_DATE BETWEEN ? AND ? "
                           "GROUP BY E.DEVICE, D.NAME\n"
                           "ORDER BY D_NAME"),
            {staff, from, to}};
}

StatQuery PersonStatistics::deviceEvents(int staff, int device, const QDate& from, const QDate& to)
{
    return {QStringLiteral("SELECT E.EV_ID, E.EV_DATE, E.EV_TIME, COALESCE(L.NAME, '') NAME "
                           "FROM EVENTS E LEFT JOIN LIST_EL L ON (E.EV_CODE = L.GLOBAL) "
                           "WHERE E.STAFF = ? AND E.DEVICE = ? AND E.EV_DATE BETWEEN ? AND ?\n"
                           "ORDER BY EV_DATE, EV_TIME, EV_ID"),
            {staff, device, from, to}};
}

QString PersonStatistics::title(const QSqlDatabase& db, int staff)
{
    QSqlQuery q =
        Sql::exec(db,
                  QStringLiteral("SELECT ") + StaffListQuery::nameSql(QStringLiteral("S")) +
                      QStringLiteral(", COALESCE(L.NAME, '') FROM STAFF S "
                                     "LEFT JOIN LIST_EL L ON (S.DEPART = L.GLOBAL) "
                                     "WHERE S.STAFF_ID = ?"),
                  {staff});
    // An unknown person gives an empty title rather than empty brackets.
    if (!Sql::next(q))
        return {};
    return q.value(0).toString() + QStringLiteral(" (") + q.value(1).toString() +
           QStringLiteral(")");
}

QList<int> PersonStatistics::journalPersons(const QSqlDatabase& db, const QDate& from,
                                            const QDate& to, const FilterExpr& filter,
                                            bool descending)
{
    // Runs the complete journal query in the requested order and walks every row, so the cost
    // grows with the period's event count, not with the number of persons.
    QSqlQuery q = EventJournal(db).open(from, to, filter, descending);
    QList<int> out;
    QSet<int> seen;
    while (Sql::next(q)) {
        const QVariant v = q.value(EventJournal::Staff);
        // Events with a null or non-positive person are skipped. The set keeps first occurrences,
        // so the persons 5, 3, 5, 7 come out as [5, 3, 7].
        if (v.isNull() || v.toInt() <= 0)
            continue;
        const int id = v.toInt();
        if (!seen.contains(id)) {
            seen.insert(id);
            out << id;
        }
    }
    return out;
}

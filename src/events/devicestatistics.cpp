/*
 * Builds the SQL text and positional values of the controller statistics queries as StatQuery
 * pairs; nothing is run here. Each query reads EVENTS over an inclusive date range or a single
 * day, joining DEVICES, LIST_EL or STAFF as its columns need. The values are listed in the order
 * of the placeholders in the text.
 */
#include "events/devicestatistics.h"

#include "staff/stafflistquery.h"

namespace {
QString staffName()
{
    // The staff name expression over alias S is followed by the STAFF_NAME alias and a trailing
    // space, so the FROM appended next stays separate.
    return StaffListQuery::nameSql(QStringLiteral("S")) + QStringLiteral(" STAFF_NAME ");
}
} // namespace

StatQuery DeviceStatistics::devices(const QDate& from, const QDate& to)
{
    // A row counts in BY_CARD when CARD is set and in NO_CARD otherwise, so BY_CARD + NO_CARD =
    // TOTAL. The inner join leaves out events whose device is not in DEVICES.
    return {
        QStringLiteral("SELECT E.DEVICE, D.NAME D_NAME, "
                       "SUM(CASE WHEN E.CARD IS NULL THEN 0 ELSE 1 END) BY_CARD, "
                       "SUM(CASE WHEN E.CARD IS NULL THEN 1 ELSE 0 END) NO_CARD, "
                       "COUNT(*) TOTAL FROM EVENTS E JOIN DEVICES D ON (E.DEVICE = D.DEVICE_ID) "
                       "WHERE E.EV_DATE BETWEEN ? AND ? GROUP BY E.DEVICE, D.NAME\n"
                       "ORDER BY D_NAME"),
        {from, to}};
}

StatQuery DeviceStatistics::days(int device, const QDate& from, const QDate& to)
{
    return {QStringLiteral("SELECT E.EV_DATE, COUNT(*) QUANTITY FROM EVENTS E "
                           "WHERE E.DEVICE = ? AND E.EV_DATE BETWEEN ? AND ? GROUP BY E.EV_DATE\n"
                           "ORDER BY EV_DATE DESC"),
            {device, from, to}};
}

StatQuery DeviceStatistics::dayEvents(int device, const QDate& day)
{
    // Left joins keep events with no LIST_EL entry, whose NAME becomes an empty string, and events
    // with no matching staff row.
    return {QStringLiteral("SELECT E.EV_ID, E.EV_TIME, COALESCE(L.NAME, '') NAME, E.NCARD, "
                           "E.FCARD, ") +
                staffName() +
                QStringLiteral("FROM EVENTS E LEFT JOIN LIST_EL L ON (E.EV_CODE = L.GLOBAL) "
                               "LEFT JOIN STAFF S ON (E.STAFF = S.STAFF_ID) "
                               "WHERE E.DEVICE = ? AND E.EV_DATE = ?\n"
                               "ORDER BY EV_TIME, EV_ID"),
            {device, day}};
}

StatQuery DeviceStatistics::eventKinds(int device, const QDate& from, const QDate& to)
{
    // Events whose code has no LIST_EL entry are grouped by code, with an empty name. Grouping by
    // L.NAME as well lets it be selected.
    return {QStringLiteral("SELECT E.EV_CODE, COALESCE(L.NAME, '') NAME, COUNT(*) QUANTITY "
                           "FROM EVENTS E LEFT JOIN LIST_EL L ON (E.EV_CODE = L.GLOBAL) "
                           "WHERE E.DEVICE = ? AND E.EV_DATE BETWEEN ? AND ? "
                           "GROUP BY E.EV_CODE, L.NAME\n"
                           "ORDER BY NAME"),
            {device, from, to}};
}

StatQuery DeviceStatistics::kindEvents(int device, const QVariant& code, const QDate& from,
                                       const QDate& to)
{
    QString sql = QStringLiteral("SELECT E.EV_ID, E.EV_DATE, E.EV_TIME, E.FCARD, E.NCARD, ") +
                  staffName() +
                  QStringLiteral("FROM EVENTS E LEFT JOIN STAFF S ON (E.STAFF = S.STAFF_ID) "
                                 "WHERE E.DEVICE = ? AND E.EV_DATE BETWEEN ? AND ? AND ");
    QVariantList params{device, from, to};
    // A null code needs IS NULL, because "= ?" bound to NULL matches no row in SQL.
    if (code.isNull()) {
        sql += QStringLiteral("E.EV_CODE IS NULL");
    } else {
        sql += QStringLiteral("E.EV_CODE = ?");
        // A non-null code is bound as an integer.
        params << code.toLongLong();
    }
    sql += QStringLiteral("\nORDER BY EV_DATE, EV_TIME, EV_ID");
    return {sql, params};
}

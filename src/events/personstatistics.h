#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include "events/filterexpr.h"
#include "events/statquery.h"

// The statistics of one person over a period: events per day (newest first) and per
// controller, and the events of such a day or controller. Read through the journal's
// (person, date) index.
class PersonStatistics
{
public:
    // EV_DATE, QUANTITY; newest first.
    static StatQuery days(int staff, const QDate& from, const QDate& to);
    // EV_ID, EV_TIME, D_NAME, NAME (the event); in time order.
    static StatQuery dayEvents(int staff, const QDate& day);
    // DEVICE, D_NAME, QUANTITY; by controller name.
    static StatQuery devices(int staff, const QDate& from, const QDate& to);
    // EV_ID, EV_DATE, EV_TIME, NAME at that controller; in date and time order.
    static StatQuery deviceEvents(int staff, int device, const QDate& from, const QDate& to);

    // The distinct persons of the journal of the period under the filter, in the journal's
    // order (events without a person skipped).
    static QList<int> journalPersons(const QSqlDatabase& db, const QDate& from, const QDate& to,
                                     const FilterExpr& filter, bool descending);

    // The display name and its department in brackets; empty for an unknown person.
    static QString title(const QSqlDatabase& db, int staff);
};

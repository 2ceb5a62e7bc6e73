#pragma once

#include <QDate>
#include <QVariant>

#include "events/statquery.h"

// The statistics of the controllers over a period: per controller the events with a pass
// (a known pass, as the journal tells them apart), without one and in all; for one controller
// its events per day (newest first) and per event, and the events of such a day or event.
// Every query reads the period through the journal's indexes (date, device and date), so its
// cost follows the period's events, not the journal's size.
class DeviceStatistics
{
public:
    // DEVICE, D_NAME, BY_CARD, NO_CARD, TOTAL; by controller name.
    static StatQuery devices(const QDate& from, const QDate& to);
    // EV_DATE, QUANTITY; newest first.
    static StatQuery days(int device, const QDate& from, const QDate& to);
    // EV_ID, EV_TIME, NAME (the event), NCARD, FCARD, STAFF_NAME; in time order.
    static StatQuery dayEvents(int device, const QDate& day);
    // EV_CODE, NAME, QUANTITY; by event name. An event without a journal code has a null
    // EV_CODE and an empty name.
    static StatQuery eventKinds(int device, const QDate& from, const QDate& to);
    // EV_ID, EV_DATE, EV_TIME, FCARD, NCARD, STAFF_NAME of the event code (null: none).
    static StatQuery kindEvents(int device, const QVariant& code, const QDate& from,
                                const QDate& to);
};

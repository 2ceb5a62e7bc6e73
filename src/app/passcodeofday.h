#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

// The event code ("IN_CARD" or "OUT_CARD") of a staff member's first pass of the day (or the
// last, with `last`) through a working-time device, events marked as erroneous left out; empty
// when there is none.
QString PassCodeOfDay(const QSqlDatabase& db, int staffId, const QDate& date, bool last);

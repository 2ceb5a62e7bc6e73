/*
 * Turns a period kind and a caller-supplied "today" into a from/to pair, and writes the Russian
 * texts for the refresh hint, the grid label and the report titles. Dates are written with the
 * Russian locale's month names: full names in the label and abbreviated ones in report titles.
 */
#include "events/journalperiod.h"

#include <QLocale>

namespace {
QString longDate(const QDate& d)
{
    return QLocale(QLocale::Russian).toString(d, QStringLiteral("dd MMMM yyyy"));
}
QString shortDate(const QDate& d)
{
    return QLocale(QLocale::Russian).toString(d, QStringLiteral("dd MMM yyyy"));
}
} // namespace

JournalPeriod JournalPeriod::of(int kind, const QDate& today, const QDate& givenFrom,
                                const QDate& givenTo)
{
    JournalPeriod p;
    switch (kind) {
    case PreviousDay:
        p.from = p.to = today.addDays(-1);
        break;
    case CurrentWeek:
        // Steps back to Monday. For a Thursday (dayOfWeek 4) this is 1 - 4 = -3 days, and for a
        // Monday it is 0; the week then runs six more days to Sunday.
        p.from = today.addDays(1 - today.dayOfWeek()); // Qt counts Monday as 1
        p.to = p.from.addDays(6);
        break;
    case CurrentMonth:
        p.from = QDate(today.year(), today.month(), 1);
        // The first of next month minus one day gives the month's last day, whether that is the
        // 28th or the 31st.
        p.to = p.from.addMonths(1).addDays(-1);
        break;
    default:
        // Given, and any kind outside 1 to 3, takes the dates as passed without checking them;
        // valid() is where a reversed or missing date shows.
        p.from = givenFrom;
        p.to = givenTo;
        break;
    }
    return p;
}

QString JournalPeriod::hint(int kind)
{
    switch (kind) {
    case PreviousDay:
        return QStringLiteral("Обновить данные за предыдущий день");
    case CurrentWeek:
        return QStringLiteral("Обновить данные за текущую неделю");
    case CurrentMonth:
        return QStringLiteral("Обновить данные за текущий месяц");
    default:
        return QStringLiteral("Обновить данные за указанный период");
    }
}

QString JournalPeriod::label(int kind) const
{
    if (kind == PreviousDay)
        return QStringLiteral("события за ") + longDate(from) + QStringLiteral(" г");
    // The two pieces join as " " and "  по ", so three spaces stand before "по".
    return QStringLiteral("события за период с ") + longDate(from) + QStringLiteral(" ") +
           QStringLiteral("  по ") + longDate(to) + QStringLiteral(" года ");
}

QString JournalPeriod::reportTitle() const
{
    return QStringLiteral("Журнал событий за период  с ") + shortDate(from) +
           QStringLiteral(" по ") + shortDate(to) + QStringLiteral(" года");
}

QString JournalPeriod::reversedText()
{
    return QStringLiteral("Дата начала периода д.б. не больше Даты конца периода");
}

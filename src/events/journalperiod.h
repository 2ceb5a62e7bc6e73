#pragma once

#include <QDate>
#include <QString>

// The period the journal shows: previous day, current week (Monday to Sunday), current month,
// or the dates given, computed from "today" (which the caller supplies, so it can be fixed).
struct JournalPeriod
{
    enum Kind { PreviousDay = 1, CurrentWeek = 2, CurrentMonth = 3, Given = 4 };

    QDate from;
    QDate to;

    // Kinds 1 to 3 from today; kind 4 takes the dates given.
    static JournalPeriod of(int kind, const QDate& today, const QDate& givenFrom = {},
                            const QDate& givenTo = {});
    bool valid() const { return from.isValid() && to.isValid() && from <= to; }

    // "Обновить данные за ..." for the refresh button.
    static QString hint(int kind);
    // The label over the grid: "события за dd mmmm yyyy г" for the previous day, else
    // "события за период с dd mmmm yyyy " followed by "  по dd mmmm yyyy года ".
    QString label(int kind) const;
    // The title of the journal's printed reports.
    QString reportTitle() const;
    // Refusal of a start later than the end.
    static QString reversedText();
};

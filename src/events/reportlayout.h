#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include "events/filterexpr.h"

class ReportEngine;

// What a printed report is asked for: its caller's title, the owner organisation, the persons
// or the controller it is about, the period and the filter taken over from the journal.
struct ReportRequest
{
    QString title;
    QString owner; // [Owner] Name; blank prints "Без имени"
    QDateTime printed = QDateTime::currentDateTime();
    QList<int> staffIds; // the persons, in the caller's order; none: every person
    int staffId = 0;
    int deviceId = 0; // 0: every controller
    QDate from, to;
    FilterExpr filter;
};

// The items every report layout shares: the title in the title band and the page header, the
// owner under the title, the page number, the print date in the footer and with the time in the
// summary, the product line.
class ReportLayout
{
public:
    // Starts the report afresh (a layout object is reused from report to report).
    static void begin(ReportEngine& report, const QString& title, const ReportRequest& request,
                      const QString& pageNumberText = QStringLiteral("Стр. %1"));
    // "с dd mmm yyyy по dd mmm yyyy".
    static QString period(const QDate& from, const QDate& to);
    // The fixed product line of the logo labels.
    static QString productLine();
};

/*
 * Sets up the parts every printed report shares on a ReportEngine. begin replaces the whole engine
 * with a fresh one, then fills the title, page header, owner line, page-number format, print date,
 * footer and a summary callback from the request. period and productLine give fixed texts that the
 * layouts print. A layout must call begin before it fills its own bands, because begin wipes
 * anything set earlier.
 */
#include "events/reportlayout.h"

#include <QLocale>

#include "common/reportengine.h"

void ReportLayout::begin(ReportEngine& report, const QString& title, const ReportRequest& request,
                         const QString& pageNumberText)
{
    // The layout engines are reused between reports, so assigning a default engine first clears
    // what the previous report left behind.
    report = ReportEngine();
    report.title = title;
    report.pageHeader = title;
    // Whitespace is trimmed, so an owner of only spaces also prints "Без имени".
    const QString owner =
        request.owner.trimmed().isEmpty() ? QStringLiteral("Без имени") : request.owner.trimmed();
    report.titleLines = {owner};
    report.pageNumberText = pageNumberText;
    report.printDate = request.printed.date();
    const QString date = request.printed.date().toString(QStringLiteral("dd.MM.yyyy"));
    report.footerText =
        QStringLiteral("Дата печати : ") + date + QStringLiteral("   ") + productLine();
    const QString time = request.printed.time().toString(QStringLiteral("hh:mm:ss"));
    // Date and time are captured by value, so the summary shows the request's print moment
    // whenever the engine calls it.
    report.summary = [date, time] {
        return QStringList{QStringLiteral("Дата печати : ") + date + QStringLiteral(" ( ") + time +
                               QStringLiteral(" )"),
                           productLine()};
    };
}

QString ReportLayout::period(const QDate& from, const QDate& to)
{
    // The locale is fixed to Russian, so month abbreviations do not follow the system locale.
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    return QStringLiteral("с ") + ru.toString(from, QStringLiteral("dd MMM yyyy")) +
           QStringLiteral(" по ") + ru.toString(to, QStringLiteral("dd MMM yyyy"));
}

QString ReportLayout::productLine()
{
    return QStringLiteral("Система управления доступом");
}

/*
 * Lays out the journal of the requested period under the request's filter. Each event shows its
 * time, person, card and event name, grouped first by date and then by room. The report is never
 * refused, even when no events match.
 */
#include "events/qrrep4.h"

#include "common/reportengine.h"
#include "events/reportdata.h"
#include "events/reportlayout.h"
#include "events/reportrows.h"

QString TqrREP4::fill(ReportEngine& report, const ReportData& data, const ReportRequest& request)
{
    QList<QVariantList> rows = data.journal(request.from, request.to, request.filter);
    // The sort keys follow the groups, so each date's rows, and within a date each device's rows,
    // lie together; time then orders the events inside a room.
    sortBy(rows, {ReportData::EvDate, ReportData::EvDevice, ReportData::EvTime});
    ReportLayout::begin(report, request.title, request, QStringLiteral("Стр.%1"));
    report.columns = {{QStringLiteral("Время"), ReportData::EvTime, 20},
                      {QStringLiteral("Сотрудник"), ReportData::EvStaff, 60},
                      {QStringLiteral("Карта"), ReportData::EvCard, 30},
                      {QStringLiteral("Событие"), ReportData::EvName, 0}};
    report.groups = {{ReportData::EvDate, QStringLiteral("Дата: ")},
                     {ReportData::EvDevice, QStringLiteral("Помещение: ")}};
    report.setRows(std::move(rows));
    return QString();
}

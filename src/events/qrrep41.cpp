/*
 * Lays out the journal of the requested period under the request's filter, grouped by date only,
 * with the room, person and department shown as columns. The report is never refused, even when
 * nothing matches.
 */
#include "events/qrrep41.h"

#include "common/reportengine.h"
#include "events/reportdata.h"
#include "events/reportlayout.h"
#include "events/reportrows.h"

QString TqrRep41::fill(ReportEngine& report, const ReportData& data, const ReportRequest& request)
{
    QList<QVariantList> rows = data.journal(request.from, request.to, request.filter);
    // Sorted by date and time only, so events of different rooms interleave within a day.
    sortBy(rows, {ReportData::EvDate, ReportData::EvTime});
    ReportLayout::begin(report, request.title, request, QStringLiteral("Стр.%1"));
    report.columns = {{QStringLiteral("Время"), ReportData::EvTime, 14},
                      {QStringLiteral("Помещение"), ReportData::EvDevice, 40},
                      {QStringLiteral("Событие"), ReportData::EvName, 46},
                      {QStringLiteral("Сотрудник"), ReportData::EvStaff, 50},
                      {QStringLiteral("Подразделение"), ReportData::EvDepart, 0}};
    report.groups = {{ReportData::EvDate, QStringLiteral("Дата: ")}};
    report.setRows(std::move(rows));
    return QString();
}

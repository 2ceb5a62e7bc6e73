/*
 * Lays out one person's events of the period grouped by device. It uses the same rows as the
 * by-date report, but with the date as a column and a "по помещениям" title line. The report is
 * never refused.
 */
#include "events/qrrep51.h"

#include "common/reportengine.h"
#include "events/reportdata.h"
#include "events/reportlayout.h"
#include "events/reportrows.h"

QString TqrRep51::fill(ReportEngine& report, const ReportData& data, const ReportRequest& request)
{
    QList<QVariantList> rows = data.personEvents(request.staffId, request.from, request.to);
    // The device comes first so that each device group holds all of its dates, with date and time
    // ordering the events inside the group.
    sortBy(rows, {ReportData::EvDevice, ReportData::EvDate, ReportData::EvTime});
    ReportLayout::begin(report,
                        QStringLiteral("События сотрудника ") +
                            ReportLayout::period(request.from, request.to),
                        request);
    report.titleLines << data.staffCaption(request.staffId) << QStringLiteral("по помещениям");
    report.columns = {{QStringLiteral("Дата"), ReportData::EvDate, 25},
                      {QStringLiteral("Время"), ReportData::EvTime, 20},
                      {QStringLiteral("Событие"), ReportData::EvName, 80},
                      {QStringLiteral("Карта №"), ReportData::EvCard, 0}};
    report.groups = {{ReportData::EvDevice, QStringLiteral("Устройство: ")}};
    report.setRows(std::move(rows));
    return QString();
}

/*
 * Lays out one person's events of the period, taken from ReportData::personEvents and grouped by
 * date. Under the period title it adds the person's caption and "по датам". The report is never
 * refused when the person has no events.
 */
#include "events/qrrep5.h"

#include "common/reportengine.h"
#include "events/reportdata.h"
#include "events/reportlayout.h"
#include "events/reportrows.h"

QString TqrRep5::fill(ReportEngine& report, const ReportData& data, const ReportRequest& request)
{
    QList<QVariantList> rows = data.personEvents(request.staffId, request.from, request.to);
    // The device key only orders events that share a date and a time.
    sortBy(rows, {ReportData::EvDate, ReportData::EvTime, ReportData::EvDevice});
    ReportLayout::begin(report,
                        QStringLiteral("События сотрудника ") +
                            ReportLayout::period(request.from, request.to),
                        request);
    // For an unknown person the caption is empty, but the line is still added.
    report.titleLines << data.staffCaption(request.staffId) << QStringLiteral("по датам");
    report.columns = {{QStringLiteral("Время"), ReportData::EvTime, 20},
                      {QStringLiteral("Устройство"), ReportData::EvDevice, 50},
                      {QStringLiteral("Событие"), ReportData::EvName, 70},
                      {QStringLiteral("Карта"), ReportData::EvCard, 0}};
    report.groups = {{ReportData::EvDate, QStringLiteral("Дата: ")}};
    report.setRows(std::move(rows));
    return QString();
}

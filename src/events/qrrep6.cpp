/*
 * Lays out one device's events of the period from ReportData::deviceEvents, grouped by date, with
 * the person and card of each event as columns. The report is never refused when nothing happened
 * at the device.
 */
#include "events/qrrep6.h"

#include "common/reportengine.h"
#include "events/reportdata.h"
#include "events/reportlayout.h"
#include "events/reportrows.h"

QString TqrREP6::fill(ReportEngine& report, const ReportData& data, const ReportRequest& request)
{
    QList<QVariantList> rows = data.deviceEvents(request.deviceId, request.from, request.to);
    sortBy(rows, {ReportData::EvDate, ReportData::EvTime});
    ReportLayout::begin(report,
                        QStringLiteral("Статистика по помещениям ") +
                            ReportLayout::period(request.from, request.to),
                        request);
    // Adds two title lines under the period title: the device's name and the grouping "По дате".
    report.titleLines << data.deviceName(request.deviceId) << QStringLiteral("По дате");
    report.columns = {{QStringLiteral("Время"), ReportData::EvTime, 20},
                      {QStringLiteral("Событие"), ReportData::EvName, 70},
                      {QStringLiteral("Карта"), ReportData::EvCard, 30},
                      {QStringLiteral("Сотрудник"), ReportData::EvStaff, 0}};
    report.groups = {{ReportData::EvDate, QStringLiteral("Дата: ")}};
    report.setRows(std::move(rows));
    return QString();
}

/*
 * Lays out the staff list from ReportData::staffList as five ungrouped columns, narrowed and
 * reordered to request.staffIds when any are given. It never refuses and returns an empty text
 * even when no rows come back.
 */
#include "events/qrrep23.h"

#include "common/reportengine.h"
#include "events/reportdata.h"
#include "events/reportlayout.h"

QString TqrRep23::fill(ReportEngine& report, const ReportData& data, const ReportRequest& request)
{
    ReportLayout::begin(report, request.title, request);
    report.columns = {{QStringLiteral("Таб №"), ReportData::SlTabNo, 14},
                      {QStringLiteral("Фамилия Имя Отчество"), ReportData::SlName, 55},
                      {QStringLiteral("Подразделение"), ReportData::SlDepart, 40},
                      {QStringLiteral("Должность"), ReportData::SlOcupate, 52},
                      {QStringLiteral("Схема учета"), ReportData::SlChem, 0}};
    report.setRows(data.staffList(request.staffIds));
    return QString();
}

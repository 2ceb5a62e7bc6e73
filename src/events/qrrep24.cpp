/*
 * Lays out the staff grouped by department from ReportData::staffByDepartment. A person with
 * several passes gets one row per pass. The report is never refused, and it returns an empty text
 * even for an empty result.
 */
#include "events/qrrep24.h"

#include "common/reportengine.h"
#include "events/reportdata.h"
#include "events/reportlayout.h"

QString TqrRep24::fill(ReportEngine& report, const ReportData& data, const ReportRequest& request)
{
    ReportLayout::begin(report, request.title, request);
    report.columns = {{QStringLiteral("Таб №"), ReportData::DpTabNo, 16},
                      {QStringLiteral("Сотрудник"), ReportData::DpName, 64},
                      {QStringLiteral("Должность"), ReportData::DpOcupate, 60},
                      {QStringLiteral("Карта"), ReportData::DpCard, 0}};
    report.groups = {{ReportData::DpDepart, QStringLiteral("Подразделение: ")}};
    report.setRows(data.staffByDepartment(request.staffIds));
    return QString();
}

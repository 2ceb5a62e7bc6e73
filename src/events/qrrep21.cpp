/*
 * Lays out the staff access rights from ReportData::staffRights, narrowed to request.staffIds when
 * any are given, and refuses the report when no rows remain. Rows arrive ordered by department,
 * tab number, person and device, so the department group and the person group see each person's
 * rows together.
 */
#include "events/qrrep21.h"

#include "common/reportengine.h"
#include "events/reportdata.h"
#include "events/reportlayout.h"

QString TqrRep21::fill(ReportEngine& report, const ReportData& data, const ReportRequest& request)
{
    QList<QVariantList> rows = data.staffRights(request.staffIds);
    if (rows.isEmpty())
        return QStringLiteral("Нет сотрудников с правами доступа");
    ReportLayout::begin(report, request.title, request);
    report.columns = {{QStringLiteral("Таб №"), ReportData::RtTabNo, 14, Qt::AlignLeft, true},
                      {QStringLiteral("Сотрудник"), ReportData::RtName, 55, Qt::AlignLeft, true},
                      {QStringLiteral("Должность"), ReportData::RtOcupate, 52, Qt::AlignLeft, true},
                      {QStringLiteral("Помещение (устройство)"), ReportData::RtDevice, 42},
                      {QStringLiteral("Доступ"), ReportData::RtAccess, 0}};
    report.groups = {{ReportData::RtDepart, QStringLiteral("Подразделение: ")},
                     {ReportData::RtStaff, QString(), false, false, false}};
    // The person's columns repeat only where the RtStaff key changes.
    report.suppressKey = ReportData::RtStaff;
    report.setRows(std::move(rows));
    return QString();
}

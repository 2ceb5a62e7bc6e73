/*
 * Loads the access list of one device through ReportData::access, or of every device when
 * request.deviceId is not positive. An empty result is refused with a message. Otherwise the rows
 * are laid out as a wide table grouped by device, then by department.
 */
#include "events/qrrep2.h"

#include "common/reportengine.h"
#include "events/reportdata.h"
#include "events/reportlayout.h"

QString TqrRep2::fill(ReportEngine& report, const ReportData& data, const ReportRequest& request)
{
    QList<QVariantList> rows = data.access(request.deviceId);
    if (rows.isEmpty())
        return QStringLiteral("Нет данных для отчета\r\nВ устройствах  нет пропусков");
    ReportLayout::begin(report, QStringLiteral("Список доступа в помещения"), request,
                        QStringLiteral("Лист %1"));
    // A page wider than it is tall, so the seven columns fit across.
    report.pageSize = {297, 210};
    // Each column names the position in the row produced by ReportData::access that it prints.
    report.columns = {{QStringLiteral("Пропуск"), ReportData::AcCard, 22},
                      {QStringLiteral("Срок действия с"), ReportData::AcDate0, 32},
                      {QStringLiteral("по"), ReportData::AcDate1, 20},
                      {QStringLiteral("Сотрудник"), ReportData::AcName, 63},
                      {QStringLiteral("Должность"), ReportData::AcOcupate, 55},
                      {QStringLiteral("Таб.№"), ReportData::AcTabNo, 16},
                      {QStringLiteral("Доступ"), ReportData::AcAccess, 0}};
    report.groups = {{ReportData::AcDevice, QStringLiteral("Устройство: "), true, true},
                     {ReportData::AcDepart, QStringLiteral("Подразделение: "), false, true}};
    report.setRows(std::move(rows));
    return QString();
}

/*
 * Fills a ReportEngine with the operator list: a title, the organisation as the page header, one
 * numbered row per operator with the names of the subsystems granted, and a total line at the end.
 */
#include "admin/ui/operatorlistreport.h"

#include "common/ui/reportengine.h"

namespace {
// Index i-1 holds the name of right i (1 to 7), in the same order as the rights check boxes of the
// operators panel.
const char* const kRights[7] = {
    "Работа с базами данных", "Конфигуратор",  "Управление", "Персонал", "Отчеты",
    "Доступ в помещения",     "Табельный учет"};
}

void OperatorListReport::fill(ReportEngine& report, const QList<OperatorRecord>& operators,
                              const QString& organisation)
{
    report.title = QStringLiteral("Список пользователей системы");
    report.pageHeader = organisation;
    report.columns = {{QStringLiteral("№"), 0, 12, Qt::AlignRight},
                      {QStringLiteral("Пользователь"), 1, 55},
                      {QStringLiteral("Доступ к подсистемам"), 2, 0}};
    QList<QVariantList> rows;
    int n = 0;
    for (const OperatorRecord& op : operators) {
        QStringList granted;
        // The administrator is listed with every right, whatever its rights string says. Example:
        // an operator with rights 1 and 5 gets "Работа с базами данных, Отчеты".
        for (int i = 1; i <= 7; ++i)
            if (op.isAdmin() || Operators::grants(op.about, i))
                granted << QString::fromUtf8(kRights[i - 1]);
        QString rights = granted.join(QStringLiteral(", "));
        // No right gives "нет доступа". All seven rights, which includes the administrator, give
        // "все подсистемы" instead of the full list.
        if (granted.isEmpty())
            rights = QStringLiteral("нет доступа");
        else if (granted.size() == 7)
            rights = QStringLiteral("все подсистемы");
        // Rows are numbered from 1 in the order of the list that was passed in.
        rows << QVariantList{++n, op.name, rights};
    }
    report.setRows(rows);
    // The count is captured by value, so the summary does not depend on the list after fill
    // returns.
    report.summary = [count = operators.size()] {
        return QStringList{QStringLiteral("Всего пользователей: %1").arg(count)};
    };
}

/*
 * Counts the rows of a fixed list of tables for the status bar and labels the count. The table and
 * column names put into the query come from the schema definitions, after the list and the schema
 * accept them; only the filter values come from the caller, and they are bound.
 */
#include "app/recordcount.h"

#include <stdexcept>

#include "database/schema.h"
#include "database/sqlexec.h"

namespace {
// The sets the work areas count in the status bar.
const char* const kCountedTables[] = {"EVENTS", "STAFF",   "CARD_LIST",
                                      "CARDS",  "DEVICES", "STAFF_LIST"};
} // namespace

bool IsCountedTable(const QString& table)
{
    for (const char* name : kCountedTables)
        if (table.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

qint64 CountRecords(const QSqlDatabase& db, const QString& table, const RecordFilter& filter)
{
    // A table on the list but unknown to the schema fails the same way as one off the list.
    const TableDef* def = IsCountedTable(table) ? Schema::table(table) : nullptr;
    if (!def)
        throw std::invalid_argument("table not counted: " + table.toStdString());
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + def->name;
    QVariantList params;
    for (int i = 0; i < filter.size(); ++i) {
        const FieldDef* field = def->field(filter[i].first);
        if (!field)
            throw std::invalid_argument("column not counted: " + filter[i].first.toStdString());
        // A filter of two columns gives "SELECT COUNT(*) FROM <table> WHERE A = ? AND B = ?", with
        // the values bound in filter order.
        sql += (i == 0 ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + field->name +
               QStringLiteral(" = ?");
        params << filter[i].second;
    }
    return Sql::scalar(db, sql, params).toLongLong();
}

QString RecordCountText(const QString& dataSetName, qint64 count)
{
    QString suffix = QStringLiteral(":Сотрудников");
    if (dataSetName.compare(QLatin1String("qEVENTS"), Qt::CaseInsensitive) == 0)
        suffix = QStringLiteral(":Событий");
    else if (dataSetName.compare(QLatin1String("qDEV_Card1"), Qt::CaseInsensitive) == 0)
        suffix = QStringLiteral(":Сотрудников имеющих доступ");
    return QString::number(count) + suffix;
}

/*
 * Sorts a grid by re-running its SQL with a new ORDER BY. sortByColumn walks from the grid's model
 * through any proxies down to the QSqlQueryModel and maps the column to a field of the query's
 * record. It checks that field against the names the model lists as non-data, rewrites the text
 * with orderedQuery and executes it with the old bound values. release detaches a model from its
 * driver.
 */
#include "common/gridsort.h"

#include <QAbstractProxyModel>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QVariant>

namespace {
const QRegularExpression& identifierPattern()
{
    // Anchored, so the whole field name must be a plain identifier before it is spliced into SQL
    // text.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re;
}

const QRegularExpression& orderByPattern()
{
    static const QRegularExpression re(QStringLiteral("\\bORDER\\s+BY\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Column of the proxy mapped down to the model below it; -1 when it has no source column.
int sourceColumn(const QAbstractProxyModel* proxy, int column)
{
    // Row 0 serves only as a probe to ask the proxy which source column the column comes from.
    if (proxy->rowCount() > 0) {
        const QModelIndex src = proxy->mapToSource(proxy->index(0, column));
        return src.isValid() ? src.column() : -1;
    }
    // Without rows the mapping cannot be asked; proxies over grids keep their columns.
    return column < proxy->sourceModel()->columnCount() ? column : -1;
}
} // namespace

QString GridSort::orderedQuery(const QString& sql, const QString& field, bool descending,
                               const QStringList& dataFields)
{
    if (!identifierPattern().match(field).hasMatch() ||
        !dataFields.contains(field, Qt::CaseInsensitive))
        return {};
    QStringList lines = sql.split(QLatin1Char('\n'));
    // Trailing blank lines are dropped so that the line examined next is the last real one.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    const QString clause =
        QStringLiteral("ORDER BY ") + field + (descending ? QStringLiteral(" DESC") : QString());
    if (!lines.isEmpty()) {
        QString& last = lines.last();
        // Only the last line is searched. Example: "SELECT a, b FROM t\norder by b", sorted on a
        // descending, becomes "SELECT a, b FROM t\nORDER BY a DESC".
        const QRegularExpressionMatch m = orderByPattern().match(last);
        if (m.hasMatch()) {
            // What precedes the clause on that line stays.
            last = last.left(m.capturedStart()) + clause;
            return lines.join(QLatin1Char('\n'));
        }
    }
    lines.append(clause);
    return lines.join(QLatin1Char('\n'));
}

QSqlQueryModel* GridSort::queryModel(QAbstractItemModel* model)
{
    while (auto* proxy = qobject_cast<QAbstractProxyModel*>(model))
        model = proxy->sourceModel();
    return qobject_cast<QSqlQueryModel*>(model);
}

QStringList GridSort::dataFields(const QSqlQueryModel* model)
{
    QStringList fields;
    if (!model)
        return fields;
    // Listed names are excluded regardless of case; a model without the property yields every
    // record field.
    const QStringList nonData = model->property(kNonDataFieldsProperty).toStringList();
    const QSqlRecord rec = model->record();
    for (int i = 0; i < rec.count(); ++i) {
        const QString name = rec.fieldName(i);
        if (!nonData.contains(name, Qt::CaseInsensitive))
            fields.append(name);
    }
    return fields;
}

QString GridSort::dataField(const QAbstractItemModel* model, int column)
{
    while (auto* proxy = qobject_cast<const QAbstractProxyModel*>(model)) {
        // The column is remapped at every proxy level, so it ends as an index into the innermost
        // model.
        column = sourceColumn(proxy, column);
        model = proxy->sourceModel();
        if (column < 0)
            return {};
    }
    const auto* query = qobject_cast<const QSqlQueryModel*>(model);
    if (!query)
        return {};
    // A model that adds columns of its own past the query's record computes them.
    const QSqlRecord rec = query->record();
    if (column < 0 || column >= rec.count())
        return {};
    const QString name = rec.fieldName(column);
    // A record field that the model lists as non-data also gives an empty name.
    return dataFields(query).contains(name) ? name : QString();
}

bool GridSort::sortByColumn(QAbstractItemModel* model, int column, bool descending)
{
    QSqlQueryModel* query = queryModel(model);
    const QString field = dataField(model, column);
    if (!query || field.isEmpty())
        return false;
    const QSqlQuery old = query->query();
    const QString sql = orderedQuery(old.lastQuery(), field, descending, dataFields(query));
    if (sql.isEmpty())
        return false;
    // Bound values are taken in order and rebound by position on the new query.
    const QVariantList values = old.boundValues();
    if (!old.driver())
        return false;
    // A fresh result on the model's own connection.
    QSqlQuery q(old.driver()->createResult());
    if (!q.prepare(sql))
        return false;
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec())
        return false;
    // Only a query that executed reaches the model; every earlier return leaves its rows and query
    // as they were.
    query->setQuery(std::move(q));
    return true;
}

void GridSort::release(QSqlQueryModel* model)
{
    if (!model)
        return;
    // clear() empties rows and headers first; the null-result query then replaces the result that
    // clear() left behind.
    model->clear();
    // A query without a result holds the null driver's, which outlives any connection.
    model->setQuery(QSqlQuery(static_cast<QSqlResult*>(nullptr)));
}

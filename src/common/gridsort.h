#pragma once

#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QSqlQueryModel;

// Sorting a grid's query by one of its columns. Only data fields of the grid's own query can be
// sorted on: the field name is checked against the query's fields before it goes into the text.
class GridSort
{
public:
    // A query model lists the fields that it computes or looks up itself (not sortable) in this
    // property, as a QStringList.
    static constexpr const char* kNonDataFieldsProperty = "nonDataFields";

    // The query text ordered by `field`: when its last line holds an ORDER BY clause the clause is
    // replaced, otherwise a line is appended. Empty when `field` is not one of `dataFields`.
    static QString orderedQuery(const QString& sql, const QString& field, bool descending,
                                const QStringList& dataFields);

    // The underlying query model of a grid's model (looking through proxies), or nullptr.
    static QSqlQueryModel* queryModel(QAbstractItemModel* model);
    // The name of the data field shown in `column` of the grid's model; empty for a column that
    // is calculated, looked up, or not part of the query at all.
    static QString dataField(const QAbstractItemModel* model, int column);
    // The sortable fields of a query model.
    static QStringList dataFields(const QSqlQueryModel* model);

    // Re-runs the query ordered by the field of `column` with its bound values. Returns false and
    // changes nothing when the column is not a data field or the ordered query fails.
    static bool sortByColumn(QAbstractItemModel* model, int column, bool descending);

    // Empties the model and lets go of its connection's driver. QSqlQueryModel::clear() keeps an
    // empty result made by the same driver and asks that driver for a new one on the next
    // clear(): once the connection is removed, that is a call into a deleted driver.
    static void release(QSqlQueryModel* model);
};

#pragma once

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// Column = value conditions of a counted set; every value is bound.
using RecordFilter = QList<QPair<QString, QVariant>>;

// The number of rows of a table (narrowed by the filter) by one SELECT COUNT(*), never by
// fetching the rows. The table and the filter's columns must be among the counted tables and
// their fields; anything else raises std::invalid_argument. Engine errors raise DbError.
qint64 CountRecords(const QSqlDatabase& db, const QString& table, const RecordFilter& filter = {});

// Whether the table may be counted.
bool IsCountedTable(const QString& table);

// The status bar text: the count followed by what the data set holds ("qEVENTS": events,
// "qDEV_Card1": staff with access, anything else: staff).
QString RecordCountText(const QString& dataSetName, qint64 count);

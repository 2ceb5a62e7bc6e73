#pragma once

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QTableView>
#include <QVariant>

#include "events/statquery.h"

class QAction;
class GridAutoFit;
class QSqlQueryModel;

// A grid of the statistics areas: shows a statistics query with the captions given (dates as
// dd.mm.yyyy, times as hh:mm:ss), sorts by a clicked title (a second click reverses), and
// offers "Экспорт" in its context menu.
class StatGrid : public QTableView
{
    Q_OBJECT
public:
    // The shown fields in order, each with its caption; the query's other fields stay hidden.
    using Columns = QList<QPair<QString, QString>>;

    StatGrid(const QString& name, Columns columns, QWidget* parent = nullptr);

    // Runs the query and shows it; the first row becomes current. Throws DbError.
    void load(const QSqlDatabase& db, const StatQuery& query);
    void clear();
    // A field of the current row; invalid when there is none.
    QVariant current(const QString& field) const;
    // Makes the row whose field has that value current; false when none has.
    bool select(const QString& field, const QVariant& value);
    int rows() const;
    // The text shown in a cell of a field.
    QString text(int row, const QString& field) const;

    // "Экспорт": the grid to a spreadsheet sheet "Статистика".
    void exportRows();
    // The work area whose name its kept column layout goes under.
    void setArea(const QString& area) { m_area = area; }
    void saveLayout();

Q_SIGNALS:
    // The current row changed (also after a reload); the owner shows its details.
    void rowChanged();

private:
    int column(const QString& field) const;
    void layoutColumns();

    Columns m_columns;
    QString m_area;
    QSqlQueryModel* m_model;
    QAction* m_export;
    GridAutoFit* m_fit;
    int m_sortColumn = -1;
    bool m_descending = false;
    bool m_laidOut = false;
};

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QTableWidget;

// The list of the selection dialogs: rows with an id and some columns; a click, the space bar
// or mark() toggles a row; marked rows are drawn in red on the info-tip background; a line
// counts them ("Выделено записей : %d" unless the dialog gives its own format). The marked ids
// come back in marking order.
class MarkedList : public QWidget
{
    Q_OBJECT
public:
    explicit MarkedList(QWidget* parent = nullptr);

    // The grid (objectName "dgList") and the counter line (objectName "lbCount").
    QTableWidget* grid() const { return m_grid; }
    QLabel* counter() const { return m_count; }

    void setCountFormat(const QString& format); // one %d
    void setColumns(const QStringList& titles);
    void clearRows();
    void addRow(int id, const QStringList& cells);
    int rowCount() const;
    int idAt(int row) const;
    // Rows not shown stay as they are (a filter of the dialog); hidden rows are never marked.
    void setRowHidden(int row, bool hidden);

    void toggle(int row);
    void markAll();
    void clearMarks();
    // The dialog's "mark all" and "clear all" buttons, and its OK, enabled while a row is marked.
    void connectButtons(QAbstractButton* markAllButton, QAbstractButton* clearAllButton,
                        QAbstractButton* ok);
    bool isMarked(int row) const;
    QList<int> markedIds() const;
    int markedCount() const { return int(m_order.size()); }

Q_SIGNALS:
    void markedChanged(int count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintRow(int row);
    void changed();

    QTableWidget* m_grid;
    QLabel* m_count;
    QString m_format = QStringLiteral("Выделено записей : %d");
    QList<int> m_order; // marked ids in marking order
};

#pragma once

#include <QHash>
#include <QList>
#include <QObject>

class QTableView;

// Keeps a grid's columns as wide as their texts (titles and the rows loaded) while the grid has
// the room; when it has not, the widest columns give way first. Once the operator sizes a
// column with the mouse, or a kept layout is restored, the widths are the operator's and stay.
class GridAutoFit : public QObject
{
    Q_OBJECT
public:
    explicit GridAutoFit(QTableView* grid);

    // Fits the visible columns to what the grid shows now (after a load); does nothing once
    // the widths are the operator's.
    void fit();
    // A column is given up to this width (pixels) when its texts are shorter and the grid has
    // the room to spare.
    void setMinimumWidth(int column, int pixels) { m_minimum.insert(column, pixels); }
    // The widths are the operator's from now on (a kept layout was restored).
    void keep() { m_kept = true; }
    bool kept() const { return m_kept; }

    // The widths that fit `available` pixels: each column's wanted width while they all fit,
    // else the widest ones cut down to one common width, no column below `minimum` (or its
    // wanted width when that is smaller).
    static QList<int> fitWidths(const QList<int>& wanted, int available, int minimum = 40);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<int> wantedWidths() const;

    QTableView* m_grid;
    QHash<int, int> m_minimum;
    bool m_kept = false;
    bool m_fitting = false;
    bool m_dragging = false;
};

#pragma once

#include <QBrush>
#include <QStringList>
#include <QVariant>

class QAction;
class QPushButton;
class QTableWidget;
class QToolBar;
class QWidget;

// The read-only grids and tool bars of the access area: a whole row is selected, each row
// carries its key in the first cell's user data, and the current row is found again by that
// key after the grid is filled anew.
namespace DeviceGrid {
QTableWidget* make(const char* name, const QStringList& headers, QWidget* parent);
// The key of the current row; 0 when there is none.
int currentKey(const QTableWidget* grid);
// Fills the row (adding it when needed); numbers in `rightAligned` columns are right-aligned.
void setRow(QTableWidget* grid, int row, const QStringList& texts, int key,
            const QList<int>& rightAligned = {});
// Colours of a whole row (an invalid brush leaves the default).
void paintRow(QTableWidget* grid, int row, const QBrush& background, const QBrush& foreground);
// Makes the row with that key current, else the first row; false when the grid is empty.
bool locate(QTableWidget* grid, int key);
QAction* action(const char* name, const QString& text, const QString& hint, QWidget* parent);
// Enter (and the keypad's) in the grid triggers the action, as a double click does.
void enterTriggers(QTableWidget* grid, QAction* action);
// A push button that triggers the action and follows its enabled and visible state.
QPushButton* button(QAction* action, const char* name, QWidget* parent);
} // namespace DeviceGrid

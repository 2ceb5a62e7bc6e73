/*
 * Helpers that build and fill read-only Qt tables with whole-row, single selection, where each row
 * keeps an integer key in its first cell's user data. make builds the grid and setRow writes a row
 * with its key. currentKey reads that key back, and locate finds the row again after a refill.
 * paintRow colours a row, and action, enterTriggers and button tie a QAction to the grid's Enter
 * and double click and to a push button.
 */
#include "access/ui/devicegrid.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

namespace DeviceGrid {

QTableWidget* make(const char* name, const QStringList& headers, QWidget* parent)
{
    auto* grid = new QTableWidget(0, int(headers.size()), parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setHorizontalHeaderLabels(headers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    // Rows are the font height plus 6 pixels, so a 13-pixel font gives 19-pixel rows.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setTabKeyNavigation(false); // Tab leaves the grid, arrows move in it
    return grid;
}

int currentKey(const QTableWidget* grid)
{
    // Returns 0 both with no current row and with a missing first cell, so a real key of 0 cannot
    // be told apart from none.
    const int r = grid->currentRow();
    if (r < 0 || !grid->item(r, 0))
        return 0;
    return grid->item(r, 0)->data(Qt::UserRole).toInt();
}

void setRow(QTableWidget* grid, int row, const QStringList& texts, int key,
            const QList<int>& rightAligned)
{
    // The grid only grows here: filling row 7 of a 5-row grid gives 8 rows. Texts beyond the
    // column count are dropped, and columns past the last text keep their old items.
    if (row >= grid->rowCount())
        grid->setRowCount(row + 1);
    for (int c = 0; c < texts.size() && c < grid->columnCount(); ++c) {
        // Each call makes fresh items, and these replace the old ones together with any colours
        // paintRow gave them.
        auto* item = new QTableWidgetItem(texts[c]);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        if (rightAligned.contains(c))
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (c == 0)
            item->setData(Qt::UserRole, key);
        grid->setItem(row, c, item);
    }
}

void paintRow(QTableWidget* grid, int row, const QBrush& background, const QBrush& foreground)
{
    for (int c = 0; c < grid->columnCount(); ++c) {
        QTableWidgetItem* item = grid->item(row, c);
        if (!item)
            continue;
        // A default QBrush has Qt::NoBrush, so passing one keeps that colour. Two calls therefore
        // layer, for example red text over an earlier background.
        if (background.style() != Qt::NoBrush)
            item->setBackground(background);
        if (foreground.style() != Qt::NoBrush)
            item->setForeground(foreground);
    }
}

bool locate(QTableWidget* grid, int key)
{
    if (grid->rowCount() == 0)
        return false;
    int target = 0;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0) && grid->item(r, 0)->data(Qt::UserRole).toInt() == key) {
            target = r;
            break;
        }
    // setCurrentCell emits currentCellChanged, so callers that react to it must guard this call.
    grid->setCurrentCell(target, 0);
    return true;
}

QAction* action(const char* name, const QString& text, const QString& hint, QWidget* parent)
{
    auto* a = new QAction(text, parent);
    a->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        a->setToolTip(hint);
    return a;
}

namespace {

// Enter in a grid runs an action (a grid otherwise only moves on Enter).
class EnterFilter : public QObject
{
public:
    EnterFilter(QAction* action, QObject* parent) : QObject(parent), m_action(action) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_action) {
                // Returning true consumes the key, so the grid does not also move its current row.
                // Once the action is destroyed the QPointer is null and the key passes on.
                m_action->trigger();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QAction> m_action;
};

} // namespace

void enterTriggers(QTableWidget* grid, QAction* action)
{
    grid->installEventFilter(new EnterFilter(action, grid));
    QObject::connect(grid, &QTableWidget::cellDoubleClicked, action, &QAction::trigger);
}

QPushButton* button(QAction* action, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(action->text(), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(action->toolTip());
    b->setEnabled(action->isEnabled());
    b->setVisible(action->isVisible());
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    // Only the enabled and visible states follow the action; text and tool tip are copied once.
    // With the button as context, the connection ends when the button is destroyed.
    QObject::connect(action, &QAction::changed, b, [b, action] {
        b->setEnabled(action->isEnabled());
        b->setVisible(action->isVisible());
    });
    return b;
}

} // namespace DeviceGrid

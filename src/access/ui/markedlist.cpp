/*
 * A QTableWidget and a counter label are kept in step with an ordered list of marked ids. Each row
 * carries its id in Qt::UserRole of every cell. toggle, markAll and clearMarks change the marks,
 * repaint the rows they affect, and call changed, which rewrites the counter and emits
 * markedChanged. Marks are kept by id rather than by row, so two rows that share an id are marked
 * and unmarked together. clearRows drops both rows and marks, and hiding a marked row unmarks it.
 */
#include "access/ui/markedlist.h"

#include <QAbstractButton>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QTableWidget>
#include <QVBoxLayout>

MarkedList::MarkedList(QWidget* parent) : QWidget(parent)
{
    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("dgList"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    // Names stay on one line in columns as wide as they are; the last column takes the rest.
    m_grid->setWordWrap(false);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // The filter catches the space bar, so it toggles the current row instead of reaching the
    // table's own key handling.
    m_grid->installEventFilter(this);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lbCount"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_count);
    setFocusProxy(m_grid);
    // A click on any cell toggles the whole row; the column is ignored.
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int) { toggle(row); });
    // The counter is filled before any row exists, e.g. "Выделено записей : 0".
    changed();
}

void MarkedList::setCountFormat(const QString& format)
{
    m_format = format;
    changed();
}

void MarkedList::setColumns(const QStringList& titles)
{
    m_grid->setColumnCount(int(titles.size()));
    m_grid->setHorizontalHeaderLabels(titles);
}

void MarkedList::clearRows()
{
    // The marks are dropped together with the rows, so no marked id survives without a row.
    m_grid->setRowCount(0);
    m_order.clear();
    changed();
}

void MarkedList::addRow(int id, const QStringList& cells)
{
    const int row = m_grid->rowCount();
    m_grid->insertRow(row);
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        // A missing cell becomes an empty string and extra cells are ignored; with no columns set
        // yet, the loop creates no items, so setColumns has to come first.
        auto* item = new QTableWidgetItem(cells.value(c));
        item->setData(Qt::UserRole, id);
        m_grid->setItem(row, c, item);
    }
    // A row whose id is already marked is painted as marked at once.
    paintRow(row);
}

int MarkedList::rowCount() const
{
    return m_grid->rowCount();
}

int MarkedList::idAt(int row) const
{
    const QTableWidgetItem* item = m_grid->item(row, 0);
    // An empty row or a row out of range gives id 0.
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

void MarkedList::setRowHidden(int row, bool hidden)
{
    m_grid->setRowHidden(row, hidden);
    // Hiding an unmarked row, or showing a row again, leaves the marks alone; an earlier mark is
    // not restored.
    if (hidden && isMarked(row)) {
        m_order.removeAll(idAt(row));
        paintRow(row);
        changed();
    }
}

void MarkedList::toggle(int row)
{
    // currentRow() is -1 when no row is current, so the space bar then does nothing.
    if (row < 0 || row >= m_grid->rowCount() || m_grid->isRowHidden(row))
        return;
    const int id = idAt(row);
    if (m_order.contains(id))
        m_order.removeAll(id);
    else
        m_order << id;
    paintRow(row);
    changed();
}

void MarkedList::markAll()
{
    // New ids are appended in row order after those already marked, which keep their earlier
    // place.
    for (int r = 0; r < m_grid->rowCount(); ++r)
        if (!m_grid->isRowHidden(r) && !m_order.contains(idAt(r)))
            m_order << idAt(r);
    // Every row is repainted because any of them may have just been marked.
    for (int r = 0; r < m_grid->rowCount(); ++r)
        paintRow(r);
    changed();
}

void MarkedList::clearMarks()
{
    m_order.clear();
    for (int r = 0; r < m_grid->rowCount(); ++r)
        paintRow(r);
    changed();
}

bool MarkedList::isMarked(int row) const
{
    return m_order.contains(idAt(row));
}

QList<int> MarkedList::markedIds() const
{
    // The ids come back in marking order, not row order.
    return m_order;
}

bool MarkedList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        toggle(m_grid->currentRow());
        // Returning true keeps the space key from the table.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MarkedList::paintRow(int row)
{
    const bool marked = isMarked(row);
    // The colours come from the application palette, not from this widget's palette.
    const QPalette& pal = QApplication::palette();
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        QTableWidgetItem* item = m_grid->item(row, c);
        if (!item)
            continue;
        // Default brushes give an unmarked row back its style colours.
        item->setForeground(marked ? QBrush(Qt::red) : QBrush());
        item->setBackground(marked ? pal.brush(QPalette::ToolTipBase) : QBrush());
    }
}

void MarkedList::changed()
{
    // Every "%d" is replaced with the count; a format without one shows fixed text.
    m_count->setText(
        QString(m_format).replace(QStringLiteral("%d"), QString::number(markedCount())));
    emit markedChanged(markedCount());
}

void MarkedList::connectButtons(QAbstractButton* markAllButton, QAbstractButton* clearAllButton,
                                QAbstractButton* ok)
{
    connect(markAllButton, &QAbstractButton::clicked, this, &MarkedList::markAll);
    connect(clearAllButton, &QAbstractButton::clicked, this, &MarkedList::clearMarks);
    // OK follows the count only from the next change on, since the constructor's first changed()
    // ran before this connection.
    connect(this, &MarkedList::markedChanged, ok, [ok](int n) { ok->setEnabled(n > 0); });
}

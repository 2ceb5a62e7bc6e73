#include "common/ui/gridautofit.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <algorithm>

namespace {
// Enough rows to judge a column by; the grids fetch their rows in blocks of this order.
constexpr int kRowsMeasured = 1000;
} // namespace

GridAutoFit::GridAutoFit(QTableView* grid) : QObject(grid), m_grid(grid)
{
    grid->installEventFilter(this);
    grid->horizontalHeader()->viewport()->installEventFilter(this);
    QHeaderView* header = grid->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, [this] {
        if (m_dragging && !m_fitting)
            m_kept = true;
    });
    connect(header, &QHeaderView::sectionHandleDoubleClicked, this, [this] { m_kept = true; });
}

QList<int> GridAutoFit::fitWidths(const QList<int>& wanted, int available, int minimum)
{
    qint64 total = 0;
    for (int w : wanted)
        total += qMax(0, w);
    if (total <= available || wanted.isEmpty())
        return wanted;
    // The common width the widest columns are cut down to: the largest one that still fits.
    QList<int> sorted = wanted;
    std::sort(sorted.begin(), sorted.end());
    qint64 below = 0; // the columns narrower than the cap keep their widths
    int cap = 0;
    const int n = int(sorted.size());
    for (int i = 0; i < n; ++i) {
        const qint64 rest = available - below;
        const int share = int(rest / (n - i));
        if (share <= sorted[i]) {
            cap = share;
            break;
        }
        below += sorted[i];
        cap = sorted[i];
    }
    QList<int> out;
    for (int w : wanted)
        out << qMax(qMin(w, minimum), qMin(w, cap));
    return out;
}

QList<int> GridAutoFit::wantedWidths() const
{
    QList<int> widths;
    QAbstractItemModel* model = m_grid->model();
    QHeaderView* header = m_grid->horizontalHeader();
    const QFontMetrics metrics(m_grid->font());
    // The cell's text margins as the item delegate draws them, and the grid line.
    const int margin = 2 * (m_grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr,
                                                         m_grid) +
                            1) +
                       1 + 4;
    const int rows = model ? qMin(model->rowCount(), kRowsMeasured) : 0;
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c) || !model) {
            widths << 0;
            continue;
        }
        int w = header->sectionSizeHint(c);
        for (int r = 0; r < rows; ++r) {
            // Blanks padding a value show nothing and need no room.
            const QString text = model->index(r, c).data(Qt::DisplayRole).toString().trimmed();
            if (!text.isEmpty())
                w = qMax(w, metrics.horizontalAdvance(text) + margin);
        }
        widths << w;
    }
    return widths;
}

void GridAutoFit::fit()
{
    // A grid not laid out yet has no width to fit to: it is fitted when it is shown.
    if (m_kept || !m_grid->model() || m_fitting || !m_grid->isVisible())
        return;
    QHeaderView* header = m_grid->horizontalHeader();
    const QList<int> all = wantedWidths();
    QList<int> wanted;
    for (int c = 0; c < all.size(); ++c)
        if (!header->isSectionHidden(c))
            wanted << all[c];
    // The room inside the frame, less the vertical scroll bar it may need.
    const int available = m_grid->maximumViewportSize().width() -
                          (m_grid->verticalHeader()->isVisible()
                               ? m_grid->verticalHeader()->width()
                               : 0) -
                          m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                       m_grid->verticalScrollBar());
    if (available <= 0)
        return;
    QList<int> fitted = fitWidths(wanted, available);
    // Room to spare goes to the columns wanted wider than their texts, as far as it goes.
    qint64 spare = available;
    for (int w : std::as_const(fitted))
        spare -= w;
    QList<int> deficits;
    qint64 deficit = 0;
    {
        int i = 0;
        for (int c = 0; c < all.size(); ++c)
            if (!header->isSectionHidden(c)) {
                deficits << qMax(0, m_minimum.value(c) - fitted[i++]);
                deficit += deficits.last();
            }
    }
    if (spare > 0 && deficit > 0)
        for (int i = 0; i < fitted.size(); ++i)
            fitted[i] += int(deficit <= spare ? deficits[i] : deficits[i] * spare / deficit);
    m_fitting = true;
    int i = 0;
    for (int c = 0; c < all.size(); ++c)
        if (!header->isSectionHidden(c))
            header->resizeSection(c, fitted[i++]);
    m_fitting = false;
}

bool GridAutoFit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            fit();
    } else {
        if (event->type() == QEvent::MouseButtonPress)
            m_dragging = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            m_dragging = false;
    }
    return QObject::eventFilter(watched, event);
}

/*
 * Lays a report out into pages of positioned text items measured in millimetres from the paper's
 * edge, then paints those pages on any paged device by scaling millimetres to its dpi. prepare has
 * to run before print, which refuses an empty page list; writePdf prepares on its own when there
 * are no pages yet. Layout runs top to bottom through the page header, the first-page title,
 * column headers, group headers, detail rows, sub-detail lines and the summary. Page footers are
 * added last, once the page count is known.
 */
#include "common/ui/reportengine.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace {
// One point is 1/72 inch, about 0.3528 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;
} // namespace

// Fetches every batch first, then copies each cell's display value. A null model gives an empty
// list.
QList<QVariantList> ReportEngine::rowsOf(QAbstractItemModel* model)
{
    QList<QVariantList> rows;
    if (!model)
        return rows;
    while (model->canFetchMore({}))
        model->fetchMore({});
    for (int r = 0; r < model->rowCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < model->columnCount(); ++c)
            row.append(model->index(r, c).data(Qt::DisplayRole));
        rows.append(row);
    }
    return rows;
}

// Booleans print as "Да" or "Нет", dates as day.month.year, and times as hours and minutes; any
// other type uses its string form.
QString ReportEngine::text(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет");
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    default:
        return value.toString();
    }
}

// A line is one and a half times the font size: at 10 pt it is 10 × 0.3528 × 1.5 ≈ 5.29 mm.
double ReportEngine::lineHeight() const
{
    return fontSize * kMmPerPoint * 1.5;
}

// On a 297 mm page with a 10 mm margin and 5.29 mm lines, the footer starts at 281.71 mm and body
// items must end by 279.07 mm.
int ReportEngine::prepare()
{
    m_pages.clear();
    const double line = lineHeight();
    const double left = margin;
    const double right = pageSize.width() - margin;
    const double width = qMax(10.0, right - left);
    const double footerTop = pageSize.height() - margin - line;
    const double bottom = footerTop - line / 2; // body ends above the footer

    double y = 0;
    Page* page = nullptr;
    auto add = [&](Band band, double height, const QString& text,
                   Qt::Alignment align = Qt::AlignLeft, bool bold = false, bool frame = false,
                   double x = -1, double w = -1) {
        // An item takes the current y. Negative x or w default to the left margin and the full
        // body width.
        page->items.append({band, QRectF(x < 0 ? left : x, y, w < 0 ? width : w, height), text,
                            align, bold, frame});
    };
    auto columnHeaders = [&] {
        double x = left;
        for (int i = 0; i < columns.size(); ++i) {
            // The last column stretches to the right margin (at least 1 mm), so the row always
            // fills the body width whatever the other widths add up to.
            const double w = i + 1 == columns.size() ? qMax(1.0, right - x) : columns[i].width;
            add(Band::ColumnHeader, line, columns[i].title, Qt::AlignCenter, true, true, x, w);
            x += w;
        }
        y += line;
    };
    auto newPage = [&] {
        m_pages.append(Page());
        // The pointer is taken after the append, so it always refers to the new last page.
        page = &m_pages.last();
        y = margin;
        add(Band::PageHeader, line, pageHeader);
        add(Band::PageHeader, line, printDate.toString(QStringLiteral("dd.MM.yyyy")),
            Qt::AlignRight);
        y += line * 1.5;
        // The title appears only on the first page; later pages begin with the column headers.
        if (m_pages.size() == 1 && !title.isEmpty()) {
            add(Band::Title, line * 2, title, Qt::AlignCenter, true);
            y += line * 2.5;
        }
        if (!columns.isEmpty())
            columnHeaders();
    };
    // Starts a new page unless `height` still fits on this one.
    auto room = [&](double height) {
        // The small tolerance lets an item that ends exactly on the bottom limit stay on the page
        // despite rounding.
        if (y + height > bottom + 1e-9)
            newPage();
    };

    newPage();
    QString group;
    bool firstGroup = true;
    for (int r = 0; r < m_rows.size(); ++r) {
        const QVariantList& row = m_rows[r];
        // Sub-detail lines belong to this row and are printed under it, indented by 10 mm.
        const QStringList sub = subDetail ? subDetail(r) : QStringList();
        if (groupField >= 0) {
            const QString value = text(row.value(groupField));
            // The first row always opens a group, even when its value is empty; after that, a
            // header appears only when the value changes.
            if (firstGroup || value != group) {
                // A group header never stays alone at the foot of a page.
                room(line * 2.2);
                add(Band::GroupHeader, line * 1.2, groupCaption + value, Qt::AlignLeft, true);
                y += line * 1.2;
                group = value;
                firstGroup = false;
            }
        }
        room(line);
        double x = left;
        for (int i = 0; i < columns.size(); ++i) {
            const double w = i + 1 == columns.size() ? qMax(1.0, right - x) : columns[i].width;
            add(Band::Detail, line, text(row.value(columns[i].field)), columns[i].alignment, false,
                false, x, w);
            x += w;
        }
        y += line;
        for (const QString& s : sub) {
            room(line);
            add(Band::SubDetail, line, s, Qt::AlignLeft, false, false, left + 10, width - 10);
            y += line;
        }
    }
    if (summary) {
        const QStringList lines = summary();
        // The summary is kept together: it needs room for all its lines plus the half-line gap
        // above them.
        room(line * (lines.size() + 0.5));
        y += line / 2;
        for (const QString& s : lines) {
            add(Band::Summary, line, s, Qt::AlignLeft, true);
            y += line;
        }
    }

    // Footers are added only after layout ends, so each can show the final total, for example
    // "Страница 2 из 5".
    const int total = m_pages.size();
    for (int p = 0; p < total; ++p) {
        page = &m_pages[p];
        y = footerTop;
        add(Band::PageFooter, line, QStringLiteral("Страница %1 из %2").arg(p + 1).arg(total),
            Qt::AlignRight);
    }
    return total;
}

// Millimetres become device pixels through dpi / 25.4; at 300 dpi, 1 mm is about 11.81 px. An
// index outside the pages paints nothing.
void ReportEngine::paintPage(QPainter& painter, int index, double dpiX, double dpiY) const
{
    if (index < 0 || index >= m_pages.size())
        return;
    const double sx = dpiX / 25.4;
    const double sy = dpiY / 25.4;
    QFont plain(QStringLiteral("Arial"));
    plain.setPointSizeF(fontSize);
    QFont bold = plain;
    bold.setBold(true);
    QFont titleFont = bold;
    titleFont.setPointSizeF(fontSize * 1.6);
    painter.save();
    for (const Item& item : m_pages[index].items) {
        const QRectF r(item.rect.x() * sx, item.rect.y() * sy, item.rect.width() * sx,
                       item.rect.height() * sy);
        painter.setFont(item.band == Band::Title ? titleFont : item.bold ? bold : plain);
        if (item.frame)
            painter.drawRect(r);
        // The text is inset by 1 mm on each side so it does not touch a frame, and it is elided to
        // fit rather than spilling into the next cell.
        const QRectF inner = r.adjusted(sx, 0, -sx, 0);
        const QString shown = QFontMetricsF(painter.font(), painter.device())
                                  .elidedText(item.text, Qt::ElideRight, inner.width());
        painter.drawText(inner, int(item.alignment | Qt::AlignVCenter), shown);
    }
    painter.restore();
}

bool ReportEngine::print(QPagedPaintDevice* device) const
{
    if (!device || m_pages.isEmpty())
        return false;
    QPainter painter;
    if (!painter.begin(device))
        return false;
    // The page model is measured from the paper's edge; the device paints inside its margins.
    const QPageLayout layout = device->pageLayout();
    const QRectF paint = layout.paintRect(QPageLayout::Millimeter);
    const double dpiX = device->logicalDpiX();
    const double dpiY = device->logicalDpiY();
    for (int p = 0; p < m_pages.size(); ++p) {
        // A page after the first that cannot be started ends printing with false.
        if (p > 0 && !device->newPage())
            return false;
        painter.save();
        // Shifts the origin back by the printable area's offset, so that a millimetre position
        // counts from the paper's edge.
        painter.translate(-paint.left() * dpiX / 25.4, -paint.top() * dpiY / 25.4);
        paintPage(painter, p, dpiX, dpiY);
        painter.restore();
    }
    return painter.end();
}

bool ReportEngine::writePdf(const QString& path)
{
    if (m_pages.isEmpty())
        prepare();
    QPdfWriter pdf(path);
    pdf.setResolution(300);
    // The size goes to QPdfWriter in portrait order together with an orientation, so a 297 × 210
    // layout becomes landscape A4. Zero margins make the paint rectangle the whole sheet, leaving
    // print nothing to shift.
    const bool landscape = pageSize.width() > pageSize.height();
    pdf.setPageSize(QPageSize(landscape ? pageSize.transposed() : pageSize, QPageSize::Millimeter));
    pdf.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    return print(&pdf);
}

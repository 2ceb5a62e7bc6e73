#include "common/reportengine.h"

#include <QAbstractItemModel>
#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QFileInfo>
#include <QPdfWriter>
#include <QSaveFile>

namespace {
constexpr double kMmPerPoint = 25.4 / 72.0;
} // namespace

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

QString ReportEngine::text(const QVariant& value, bool seconds)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет");
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime:
        return value.toTime().toString(seconds ? QStringLiteral("hh:mm:ss")
                                               : QStringLiteral("hh:mm"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(seconds ? QStringLiteral("dd.MM.yyyy hh:mm:ss")
                                                   : QStringLiteral("dd.MM.yyyy hh:mm"));
    default:
        return value.toString();
    }
}

double ReportEngine::lineHeight() const
{
    return fontSize * kMmPerPoint * 1.5;
}

QSizeF ReportEngine::imageSize(const QByteArray& encoded)
{
    if (encoded.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(encoded);
    QImageReader reader(&buffer);
    const QSize px = reader.size(); // the header only; the picture is decoded when painted
    if (!px.isValid() || px.width() <= 0 || px.height() <= 0)
        return {};
    const double scale = qMin(1.0, qMin(130.0 / px.width(), 160.0 / px.height()));
    constexpr double kMmPerPixel = 25.4 / 96.0;
    return {px.width() * scale * kMmPerPixel, px.height() * scale * kMmPerPixel};
}

QStringList ReportEngine::pageTexts(int page) const
{
    QStringList texts;
    if (page < 0 || page >= m_pages.size())
        return texts;
    for (const Item& item : m_pages[page].items)
        if (!item.text.isEmpty())
            texts << item.text;
    return texts;
}

QFont ReportEngine::fontOf(const Item& item) const
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(item.band == Band::Title && item.bold ? fontSize * 1.6 : fontSize);
    font.setBold(item.bold);
    return font;
}

QStringList ReportEngine::clippedTexts(int page) const
{
    QStringList clipped;
    if (page < 0 || page >= m_pages.size())
        return clipped;
    // Measured at a printer's resolution, with the same inner margin as painting.
    constexpr double dpi = 600;
    QImage device(1, 1, QImage::Format_Mono);
    device.setDotsPerMeterX(qRound(dpi / 0.0254));
    device.setDotsPerMeterY(qRound(dpi / 0.0254));
    for (const Item& item : m_pages[page].items) {
        if (item.band == Band::Image || item.text.isEmpty())
            continue;
        const double inner = (item.rect.width() - 2) * dpi / 25.4;
        if (QFontMetricsF(fontOf(item), &device).horizontalAdvance(item.text) > inner)
            clipped << item.text;
    }
    return clipped;
}

int ReportEngine::prepare()
{
    m_pages.clear();
    const double line = lineHeight();
    const double left = margin;
    const double right = pageSize.width() - margin;
    const double width = qMax(10.0, right - left);
    const double footerTop = pageSize.height() - margin - line;
    const double bottom = footerTop - line / 2; // body ends above the footer

    QList<Group> levels = groups;
    if (levels.isEmpty() && groupField >= 0)
        levels.append({groupField, groupCaption});
    bool headerGroups = false;
    for (const Group& g : levels)
        headerGroups = headerGroups || g.inPageHeader;
    QStringList groupValues(levels.size());

    double y = 0;
    Page* page = nullptr;
    bool pageHasRows = false; // a detail row stands on this page already
    int headerGroupItem = -1; // the page header's group values, filled by the page's first row
    auto add = [&](Band band, double height, const QString& text,
                   Qt::Alignment align = Qt::AlignLeft, bool bold = false, bool frame = false,
                   double x = -1, double w = -1) {
        page->items.append({band,
                            QRectF(x < 0 ? left : x, y, w < 0 ? width : w, height),
                            text,
                            align,
                            bold,
                            frame,
                            {}});
    };
    auto tableHeaders = [&](Band band, const QList<Column>& cols, double from) {
        double x = from;
        for (int i = 0; i < cols.size(); ++i) {
            const double w = i + 1 == cols.size() ? qMax(1.0, right - x) : cols[i].width;
            add(band, line, cols[i].title, Qt::AlignCenter, true, true, x, w);
            x += w;
        }
        y += line;
    };
    auto tableRow = [&](Band band, const QList<Column>& cols, const QVariantList& row, double from,
                        bool suppress) {
        double x = from;
        for (int i = 0; i < cols.size(); ++i) {
            const double w = i + 1 == cols.size() ? qMax(1.0, right - x) : cols[i].width;
            const QString shown =
                suppress && cols[i].suppressRepeats ? QString() : text(row.value(cols[i].field));
            add(band, line, shown, cols[i].alignment, false, false, x, w);
            x += w;
        }
        y += line;
    };
    auto newPage = [&] {
        m_pages.append(Page());
        page = &m_pages.last();
        pageHasRows = false;
        y = margin;
        add(Band::PageHeader, line, pageHeader);
        if (headerGroups) {
            QStringList shown;
            for (int i = 0; i < levels.size(); ++i)
                if (levels[i].inPageHeader && !groupValues[i].isEmpty())
                    shown << groupValues[i];
            headerGroupItem = int(page->items.size());
            add(Band::PageHeader, line, shown.join(QStringLiteral(" / ")), Qt::AlignCenter, true);
        }
        add(Band::PageHeader, line, printDate.toString(QStringLiteral("dd.MM.yyyy")),
            Qt::AlignRight);
        y += line * 1.5;
        if (m_pages.size() == 1 && !title.isEmpty()) {
            add(Band::Title, line * 2, title, Qt::AlignCenter, true);
            y += line * 2.5;
        }
        if (m_pages.size() == 1 && !titleLines.isEmpty()) {
            for (const QString& s : titleLines) {
                add(Band::Title, line, s, Qt::AlignCenter);
                y += line;
            }
            y += line / 2;
        }
        if (!columns.isEmpty() && !detailAsForm)
            tableHeaders(Band::ColumnHeader, columns, left);
    };
    // The page's first row names the groups it continues or starts in the page header.
    auto stampHeader = [&] {
        if (pageHasRows || !headerGroups)
            return;
        QStringList shown;
        for (int i = 0; i < levels.size(); ++i)
            if (levels[i].inPageHeader && !groupValues[i].isEmpty())
                shown << groupValues[i];
        page->items[headerGroupItem].text = shown.join(QStringLiteral(" / "));
    };
    // Starts a new page unless `height` still fits on this one.
    auto room = [&](double height) {
        if (y + height > bottom + 1e-9)
            newPage();
    };

    newPage();
    QVariant lastKey;
    bool haveKey = false;
    for (int r = 0; r < m_rows.size(); ++r) {
        const QVariantList& row = m_rows[r];
        // The outermost level whose value changed; every level inside it starts again.
        int changed = -1;
        for (int i = 0; i < levels.size(); ++i) {
            const QString value = text(row.value(levels[i].field));
            if (r == 0 || value != groupValues[i]) {
                changed = i;
                break;
            }
        }
        if (changed >= 0) {
            bool breakPage = false;
            for (int i = changed; i < levels.size(); ++i) {
                groupValues[i] = text(row.value(levels[i].field));
                breakPage = breakPage || (levels[i].newPage && r > 0);
            }
            if (breakPage && pageHasRows)
                newPage();
            for (int i = changed; i < levels.size(); ++i) {
                if (!levels[i].header)
                    continue;
                // A group header never stays alone at the foot of a page.
                room(line * 2.2);
                add(Band::GroupHeader, line * 1.2, levels[i].caption + groupValues[i],
                    Qt::AlignLeft, true, false, left + 4 * i, width - 4 * i);
                y += line * 1.2;
            }
        }

        if (detailAsForm) {
            const QByteArray picture = image ? image(r) : QByteArray();
            const QSizeF pictureSize = imageSize(picture);
            const double formHeight = qMax(line * columns.size(), pictureSize.height());
            room(formHeight);
            stampHeader();
            const double top = y;
            const double captionWidth = 45;
            for (const Column& c : columns) {
                add(Band::Detail, line, c.title, Qt::AlignLeft, true, false, left, captionWidth);
                add(Band::Detail, line, text(row.value(c.field)), Qt::AlignLeft, false, false,
                    left + captionWidth, width - captionWidth - pictureSize.width() - 2);
                y += line;
            }
            if (!pictureSize.isEmpty()) {
                page->items.append({Band::Image,
                                    QRectF(right - pictureSize.width(), top, pictureSize.width(),
                                           pictureSize.height()),
                                    QString(), Qt::AlignLeft, false, false, picture});
            }
            y = top + formHeight + line / 2;
        } else {
            room(line);
            stampHeader();
            const QVariant key = suppressKey >= 0 ? row.value(suppressKey) : QVariant();
            const bool suppress = suppressKey >= 0 && pageHasRows && haveKey && key == lastKey;
            tableRow(Band::Detail, columns, row, left, suppress);
            lastKey = key;
            haveKey = true;
        }
        pageHasRows = true;

        if (subDetail) {
            for (const QString& s : subDetail(r)) {
                room(line);
                add(Band::SubDetail, line, s, Qt::AlignLeft, false, false, left + 10, width - 10);
                y += line;
            }
        }
        for (const SubDetail& sub : subDetails) {
            const QList<QVariantList> subRows = sub.rows ? sub.rows(r) : QList<QVariantList>();
            room(line * ((sub.caption.isEmpty() ? 1 : 2) + qMin<qsizetype>(1, subRows.size())));
            if (!sub.caption.isEmpty()) {
                add(Band::SubDetail, line, sub.caption, Qt::AlignLeft, true);
                y += line;
            }
            tableHeaders(Band::SubDetail, sub.columns, left);
            for (const QVariantList& subRow : subRows) {
                const int before = m_pages.size();
                room(line);
                if (m_pages.size() != before)
                    tableHeaders(Band::SubDetail, sub.columns, left);
                tableRow(Band::SubDetail, sub.columns, subRow, left, false);
            }
            y += line / 2;
        }
    }
    if (summary) {
        const QStringList lines = summary();
        room(line * (lines.size() + 0.5));
        y += line / 2;
        for (const QString& s : lines) {
            add(Band::Summary, line, s, Qt::AlignLeft, true);
            y += line;
        }
    }

    const int total = m_pages.size();
    for (int p = 0; p < total; ++p) {
        page = &m_pages[p];
        y = footerTop;
        if (!footerText.isEmpty())
            add(Band::PageFooter, line, footerText);
        add(Band::PageFooter, line,
            QString(pageNumberText)
                .replace(QStringLiteral("%1"), QString::number(p + 1))
                .replace(QStringLiteral("%2"), QString::number(total)),
            Qt::AlignRight);
    }
    return total;
}

void ReportEngine::paintPage(QPainter& painter, int index, double dpiX, double dpiY) const
{
    if (index < 0 || index >= m_pages.size())
        return;
    const double sx = dpiX / 25.4;
    const double sy = dpiY / 25.4;
    painter.save();
    for (const Item& item : m_pages[index].items) {
        const QRectF r(item.rect.x() * sx, item.rect.y() * sy, item.rect.width() * sx,
                       item.rect.height() * sy);
        if (item.band == Band::Image) {
            const QImage picture = QImage::fromData(item.image);
            if (!picture.isNull())
                painter.drawImage(r, picture);
            continue;
        }
        painter.setFont(fontOf(item));
        if (item.frame)
            painter.drawRect(r);
        const QRectF inner = r.adjusted(sx, 0, -sx, 0);
        const QString shown = QFontMetricsF(painter.font(), painter.device())
                                  .elidedText(item.text, Qt::ElideRight, inner.width());
        painter.drawText(inner, int(item.alignment | Qt::AlignVCenter), shown);
    }
    painter.restore();
}

bool ReportEngine::print(QPagedPaintDevice* device, int first, int last) const
{
    if (!device || m_pages.isEmpty())
        return false;
    if (first <= 0)
        first = 1;
    if (last <= 0 || last > m_pages.size())
        last = m_pages.size();
    if (first > last)
        return false;
    QPainter painter;
    if (!painter.begin(device))
        return false;
    // The page model is measured from the paper's edge; the device paints inside its margins.
    const QPageLayout layout = device->pageLayout();
    const QRectF paint = layout.paintRect(QPageLayout::Millimeter);
    const double dpiX = device->logicalDpiX();
    const double dpiY = device->logicalDpiY();
    for (int p = first - 1; p < last; ++p) {
        if (p > first - 1 && !device->newPage())
            return false;
        painter.save();
        painter.translate(-paint.left() * dpiX / 25.4, -paint.top() * dpiY / 25.4);
        paintPage(painter, p, dpiX, dpiY);
        painter.restore();
    }
    return painter.end();
}

bool ReportEngine::writePdf(const QString& path, int first, int last)
{
    if (m_pages.isEmpty())
        prepare();
    if (first > 0 && last > 0 && first > last)
        return false;
    // Written beside the target and put in its place only when every byte reached the disk:
    // the painter does not see the writer's I/O errors, the file does. A device or a folder
    // of that name is never replaced.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QPdfWriter pdf(&file);
    pdf.setResolution(300);
    const bool landscape = pageSize.width() > pageSize.height();
    pdf.setPageSize(QPageSize(landscape ? pageSize.transposed() : pageSize, QPageSize::Millimeter));
    pdf.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    if (!print(&pdf, first, last) || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

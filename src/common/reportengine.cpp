/*
 * Lays out a report as pages of positioned items, measured in millimetres from the paper's edge,
 * and paints them onto a paged device or into a PDF. prepare() turns the stored rows and the
 * configured columns, groups, title, sub-details and summary into m_pages. Each item carries its
 * band, box, text, wrapped lines and a shrink factor. paintPage converts boxes to device pixels,
 * print() drives a page range, and writePdf() prepares if needed and writes through a QSaveFile.
 * Texts are measured on a 600 dpi image, or estimated from character counts without a GUI
 * application.
 */
#include "common/reportengine.h"

#include <QAbstractItemModel>
#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QFileInfo>
#include <QPdfWriter>
#include <QSaveFile>
#include <optional>

namespace {
// About 0.353 mm per point, so 10 pt is 3.53 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;
constexpr double kInnerMm = 1; // a text's margin on either side of its box
// Texts are measured at a printer's resolution. Printed widths differ a little from one
// resolution to another, so lines are made with this much room to spare.
constexpr double kMeasureDpi = 600;
// Lines are broken at 97% of a box's inner width.
constexpr double kSpare = 0.97;

QPaintDevice* measureDevice()
{
    // One 1×1 image per thread, made once; about 23622 dots per metre is 600 dpi, so metrics taken
    // on it are in 600 dpi pixels.
    thread_local QImage device = [] {
        QImage d(1, 1, QImage::Format_Mono);
        d.setDotsPerMeterX(qRound(kMeasureDpi / 0.0254));
        d.setDotsPerMeterY(qRound(kMeasureDpi / 0.0254));
        return d;
    }();
    return &device;
}
} // namespace

QList<QVariantList> ReportEngine::rowsOf(QAbstractItemModel* model)
{
    QList<QVariantList> rows;
    if (!model)
        return rows;
    // Every batch is fetched first, since rowCount() counts only what the model has fetched so
    // far.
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
    // Booleans print as the words for yes and no, and dates as dd.MM.yyyy. Times and date-times
    // drop seconds unless asked; anything else uses QVariant's own conversion.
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
    // Lines are 1.5 times the font size: 10 pt gives about 5.29 mm.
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
    // Shrinks to fit 130×160 pixels, never enlarges, and counts pixels at 96 dpi. Example: 260×160
    // px scales by 0.5 to 130×80 px, about 34.4×21.2 mm.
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
    // Only a bold title grows, to 1.6 times fontSize; every other item uses fontSize.
    font.setPointSizeF(item.band == Band::Title && item.bold ? fontSize * 1.6 : fontSize);
    font.setBold(item.bold);
    return font;
}

namespace {
// Without a GUI application there are no fonts to measure with (a report laid out by a
// command line tool or a benchmark): the width is estimated from the characters, generously.
bool canMeasure()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

double estimatedWidthMm(const QString& text, const QFont& font)
{
    const double em = font.pointSizeF() * kMmPerPoint;
    // Example: ten plain characters at 10 pt are estimated at 10 × 3.53 × 0.62, about 21.9 mm.
    return text.size() * em * (font.bold() ? 0.68 : 0.62);
}
} // namespace

double ReportEngine::textWidthMm(const QString& text, const QFont& font)
{
    if (!canMeasure())
        return estimatedWidthMm(text, font);
    // The advance in 600 dpi pixels is converted to millimetres.
    return QFontMetricsF(font, measureDevice()).horizontalAdvance(text) * 25.4 / kMeasureDpi;
}

QStringList ReportEngine::wrapLines(const QString& text, const QFont& font, double widthMm)
{
    // A negative width is treated as zero.
    const double limitMm = qMax(0.0, widthMm) * kSpare;
    std::optional<QFontMetricsF> metrics;
    if (canMeasure())
        metrics.emplace(font, measureDevice());
    auto fits = [&](const QString& s) {
        return (metrics ? metrics->horizontalAdvance(s) * 25.4 / kMeasureDpi
                        : estimatedWidthMm(s, font)) <= limitMm;
    };
    // A one-line text that fits is returned as it is, spaces untouched. Otherwise runs of spaces
    // collapse, and each '\n' starts a paragraph; an empty paragraph gives an empty line.
    if (!text.contains(QLatin1Char('\n')) && fits(text))
        return {text};
    QStringList out;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString current;
        for (QString word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString joined = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            if (fits(joined)) {
                current = joined;
                continue;
            }
            // A short word (a preposition, "N") goes down with the word it belongs to.
            const qsizetype blank = current.lastIndexOf(QLatin1Char(' '));
            // A word is carried only when the line has an earlier word to keep and its last word
            // has at most two characters. Example: if "paid in advance" does not fit, "paid in" is
            // cut back to "paid" and the next line starts "in advance".
            if (blank > 0 && current.size() - blank - 1 <= 2) {
                const QString carried = current.mid(blank + 1) + QLatin1Char(' ') + word;
                if (fits(carried)) {
                    out << current.left(blank);
                    current = carried;
                    continue;
                }
            }
            if (!current.isEmpty())
                out << current;
            // A word wider than the line is broken where the line ends (a character at least).
            while (word.size() > 1 && !fits(word)) {
                // Binary search for the longest prefix that fits. mid rounds up so the loop ends,
                // and low stays at least 1, so each pass removes a character or more; the prefix
                // is at most one short of the word, which did not fit whole.
                int low = 1, high = int(word.size()) - 1;
                while (low < high) {
                    const int mid = (low + high + 1) / 2;
                    if (fits(word.left(mid)))
                        low = mid;
                    else
                        high = mid - 1;
                }
                out << word.left(low);
                word = word.mid(low);
            }
            // The rest of a broken word starts the next line and can take more words.
            current = word;
        }
        out << current;
    }
    return out;
}

QStringList ReportEngine::clippedTexts(int page) const
{
    QStringList clipped;
    if (page < 0 || page >= m_pages.size())
        return clipped;
    for (const Item& item : m_pages[page].items) {
        if (item.band == Band::Image || item.text.isEmpty())
            continue;
        QFont font = fontOf(item);
        // Measured at the item's shrink factor and against the full inner width, without the 3%
        // reserve, so only text that would really overflow is reported.
        font.setPointSizeF(font.pointSizeF() * item.scale);
        const double inner = item.rect.width() - 2 * kInnerMm;
        const QStringList lines = item.lines.isEmpty() ? QStringList{item.text} : item.lines;
        for (const QString& line : lines)
            if (textWidthMm(line, font) > inner) {
                clipped << item.text;
                break;
            }
        // A wrapped item whose box is lower than its lines is reported too, so an item can appear
        // once for each reason.
        if (item.lines.size() * lineHeight() > item.rect.height() + 1e-6)
            clipped << item.text; // more lines than its box holds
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
    // The footer takes the last line above the bottom margin, and the body stops half a line above
    // it. Example: 297 mm paper, a 10 mm margin and 5.29 mm lines put the footer at 281.71 mm and
    // end the body at 279.06 mm.
    const double footerTop = pageSize.height() - margin - line;
    const double bottom = footerTop - line / 2; // body ends above the footer

    QList<Group> levels = groups;
    // A single groupField with its caption stands in for an empty groups list.
    if (levels.isEmpty() && groupField >= 0)
        levels.append({groupField, groupCaption});
    bool headerGroups = false;
    for (const Group& g : levels)
        headerGroups = headerGroups || g.inPageHeader;
    // Holds the current text of each level; each row is compared with it to find group changes.
    QStringList groupValues(levels.size());

    double y = 0;
    Page* page = nullptr;
    bool pageHasRows = false; // a detail row stands on this page already
    int headerGroupItem = -1; // the page header's group values, filled by the page's first row

    // A text that may take several lines is broken into them; any other one is shrunk to its
    // width when it is too long for it. Nothing prints cut short.
    auto fit = [&](Item& item, bool wrap) {
        item.lines.clear();
        item.scale = 1;
        if (item.text.isEmpty())
            return;
        const QFont font = fontOf(item);
        const double inner = item.rect.width() - 2 * kInnerMm;
        double widest = 0;
        if (wrap) {
            item.lines = wrapLines(item.text, font, inner);
            // The lines fit but for a single character wider than the box.
            for (const QString& s : std::as_const(item.lines))
                if (s.size() == 1)
                    widest = qMax(widest, textWidthMm(s, font));
        } else {
            widest = textWidthMm(item.text, font);
        }
        if (widest > inner * kSpare)
            item.scale = qMax(0.05, inner * kSpare / widest);
    };
    auto make = [&](Band band, const QRectF& rect, const QString& text, Qt::Alignment align,
                    bool bold, bool frame, bool wrap) {
        Item item{band, rect, text, align, bold, frame, {}};
        fit(item, wrap);
        return item;
    };
    // A one-line item at y across the body (or the part given).
    auto add = [&](Band band, double height, const QString& text,
                   Qt::Alignment align = Qt::AlignLeft, bool bold = false, bool frame = false,
                   double x = -1, double w = -1) {
        page->items.append(make(band, QRectF(x < 0 ? left : x, y, w < 0 ? width : w, height),
                                text, align, bold, frame, false));
    };
    // Texts under one another at y, as many lines as they need; returns their height.
    auto addLines = [&](Band band, const QString& text, Qt::Alignment align, bool bold, double x,
                        double w, double extra = 0) {
        Item item = make(band, QRectF(x, y, w, line), text, align, bold, false, true);
        // Height is the number of wrapped lines, at least one, times the line height, plus any
        // extra.
        item.rect.setHeight(qMax<qsizetype>(1, item.lines.size()) * line + extra);
        page->items.append(item);
        return item.rect.height();
    };
    // A table row (or its column headers): every cell as high as the row's longest text.
    struct Cells
    {
        QList<Item> items;
        double height = 0;
    };
    auto cells = [&](Band band, const QList<Column>& cols, const QStringList& texts,
                     bool header) {
        // Cells are built at top 0 and place() moves them to y, so a row can be measured before
        // room() chooses its page.
        Cells out;
        qsizetype lines = 1;
        double x = left;
        for (int i = 0; i < cols.size(); ++i) {
            // The last column runs to the right edge whatever its width, at least 1 mm.
            const double w = i + 1 == cols.size() ? qMax(1.0, right - x) : cols[i].width;
            out.items.append(make(band, QRectF(x, 0, w, line), texts.value(i),
                                  header ? Qt::AlignCenter : cols[i].alignment, header, header,
                                  true));
            lines = qMax(lines, out.items.last().lines.size());
            x += w;
        }
        // Example: cells wrapping to 1, 3 and 2 lines with 5 mm lines all become 15 mm high, so
        // their frames line up.
        out.height = lines * line;
        for (Item& item : out.items)
            item.rect.setHeight(out.height);
        return out;
    };
    auto headerCells = [&](Band band, const QList<Column>& cols) {
        QStringList titles;
        for (const Column& c : cols)
            titles << c.title;
        return cells(band, cols, titles, true);
    };
    auto rowCells = [&](Band band, const QList<Column>& cols, const QVariantList& row,
                        bool suppress) {
        QStringList texts;
        for (const Column& c : cols)
            texts << (suppress && c.suppressRepeats ? QString() : text(row.value(c.field)));
        return cells(band, cols, texts, false);
    };
    auto place = [&](Cells row) {
        for (Item& item : row.items) {
            item.rect.moveTop(y);
            page->items.append(item);
        }
        y += row.height;
    };
    const Cells columnHeaders =
        columns.isEmpty() || detailAsForm ? Cells() : headerCells(Band::ColumnHeader, columns);
    const QString printed = printDate.toString(QStringLiteral("dd.MM.yyyy"));
    // The date's measured width is divided by kSpare, then both inner margins and 1 mm are added,
    // so it fits at full size. The name gets the rest of the width, or at most half of what the
    // date leaves when there are page-header groups. The groups take the middle.
    const QFont plain = fontOf(Item{Band::PageHeader, {}, {}, Qt::AlignLeft, false, false, {}});
    // The page header: the report's name on the left, the date on the right and the groups
    // the page continues between them.
    const double dateWidth = qMin(width, textWidthMm(printed, plain) / kSpare + 2 * kInnerMm + 1);
    // With groups the name takes at most half the room left by the date.
    const double nameWidth =
        headerGroups ? qMin((width - dateWidth) / 2,
                            textWidthMm(pageHeader, plain) / kSpare + 2 * kInnerMm + 1)
                     : width - dateWidth;
    auto newPage = [&] {
        m_pages.append(Page());
        // The pointer is taken after the append, since appending may move the pages.
        page = &m_pages.last();
        pageHasRows = false;
        y = margin;
        add(Band::PageHeader, line, pageHeader, Qt::AlignLeft, false, false, left, nameWidth);
        if (headerGroups) {
            QStringList shown;
            for (int i = 0; i < levels.size(); ++i)
                if (levels[i].inPageHeader && !groupValues[i].isEmpty())
                    shown << groupValues[i];
            // The group item's index is kept so stampHeader() can fill it once the page's first
            // row has set the group values.
            headerGroupItem = int(page->items.size());
            add(Band::PageHeader, line, shown.join(QStringLiteral(" / ")), Qt::AlignCenter, true,
                false, left + nameWidth, qMax(1.0, width - nameWidth - dateWidth));
        }
        add(Band::PageHeader, line, printed, Qt::AlignRight, false, false, right - dateWidth,
            dateWidth);
        y += line * 1.5;
        // The title and title lines appear only on the first page.
        if (m_pages.size() == 1 && !title.isEmpty()) {
            add(Band::Title, line * 2, title, Qt::AlignCenter, true);
            y += line * 2.5;
        }
        if (m_pages.size() == 1 && !titleLines.isEmpty()) {
            for (const QString& s : titleLines)
                y += addLines(Band::Title, s, Qt::AlignCenter, false, left, width);
            y += line / 2;
        }
        if (!columnHeaders.items.isEmpty())
            place(columnHeaders);
    };
    // The page's first row names the groups it continues or starts in the page header.
    auto stampHeader = [&] {
        // Runs once per page, before its first detail row is placed, so the header names that
        // row's groups rather than those open when the page began.
        if (pageHasRows || !headerGroups)
            return;
        QStringList shown;
        for (int i = 0; i < levels.size(); ++i)
            if (levels[i].inPageHeader && !groupValues[i].isEmpty())
                shown << groupValues[i];
        Item& item = page->items[headerGroupItem];
        item.text = shown.join(QStringLiteral(" / "));
        fit(item, false);
    };
    // Starts a new page unless `height` still fits on this one.
    auto room = [&](double height) {
        // A small tolerance keeps a block that ends exactly at the bottom from moving to a new
        // page through rounding.
        if (y + height > bottom + 1e-9)
            newPage();
    };

    // The first page exists before any row, so prepare() always yields at least one page, even
    // with no rows.
    newPage();
    QVariant lastKey;
    bool haveKey = false;
    for (int r = 0; r < m_rows.size(); ++r) {
        const QVariantList& row = m_rows[r];
        // The outermost level whose value changed; every level inside it starts again.
        int changed = -1;
        for (int i = 0; i < levels.size(); ++i) {
            const QString value = text(row.value(levels[i].field));
            // Row 0 always changes level 0. Example: with levels department and section, a
            // previous row A/X and this row A/Y, only level 1 changes and only its header is
            // printed.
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
            // Any changed level with newPage asks for a break, but it is skipped while the current
            // page has no rows yet, to avoid an empty page.
            if (breakPage && pageHasRows)
                newPage();
            for (int i = changed; i < levels.size(); ++i) {
                if (!levels[i].header)
                    continue;
                const QString caption = levels[i].caption + groupValues[i];
                // Each level is indented 4 mm more than the one outside it.
                const double x = left + 4 * i;
                const double w = width - 4 * i;
                const qsizetype lines =
                    qMax<qsizetype>(1, wrapLines(caption, fontOf(Item{Band::GroupHeader, {}, {},
                                                                      Qt::AlignLeft, true,
                                                                      false, {}}),
                                                 w - 2 * kInnerMm)
                                           .size());
                // A group header never stays alone at the foot of a page.
                room(lines * line + line * 1.2);
                y += addLines(Band::GroupHeader, caption, Qt::AlignLeft, true, x, w, line * 0.2);
            }
        }

        if (detailAsForm) {
            // Form layout shows each column as a caption and a value, with an optional picture on
            // the right. The values are measured first so the whole form moves to a new page
            // together.
            const QByteArray picture = image ? image(r) : QByteArray();
            const QSizeF pictureSize = imageSize(picture);
            const double captionWidth = 45;
            // The 45 mm of captions, the picture's width and a 2 mm gap are taken from the value
            // column.
            const double valueWidth = width - captionWidth - pictureSize.width() - 2;
            QList<Item> values;
            double valuesHeight = 0;
            for (const Column& c : columns) {
                Item value = make(Band::Detail, QRectF(left + captionWidth, 0, valueWidth, line),
                                  text(row.value(c.field)), Qt::AlignLeft, false, false, true);
                value.rect.setHeight(qMax<qsizetype>(1, value.lines.size()) * line);
                valuesHeight += value.rect.height();
                values << value;
            }
            const double formHeight = qMax(valuesHeight, pictureSize.height());
            room(formHeight);
            stampHeader();
            const double top = y;
            for (int i = 0; i < columns.size(); ++i) {
                // Each caption is one line at the top of its value, which may run over several
                // lines.
                add(Band::Detail, line, columns[i].title, Qt::AlignLeft, true, false, left,
                    captionWidth);
                values[i].rect.moveTop(y);
                page->items.append(values[i]);
                y += values[i].rect.height();
            }
            if (!pictureSize.isEmpty()) {
                page->items.append({Band::Image,
                                    QRectF(right - pictureSize.width(), top, pictureSize.width(),
                                           pictureSize.height()),
                                    QString(), Qt::AlignLeft, false, false, picture});
            }
            // The next record starts half a line below the taller of the values and the picture.
            y = top + formHeight + line / 2;
        } else {
            const QVariant key = suppressKey >= 0 ? row.value(suppressKey) : QVariant();
            // Whether the row repeats its person is known only on the page it lands on.
            const bool repeats = suppressKey >= 0 && haveKey && key == lastKey;
            // Repeated key columns are blanked only when the page already has rows. If room() then
            // opens a new page, the row is rebuilt in full so each page starts with the person
            // shown.
            Cells cellsOfRow = rowCells(Band::Detail, columns, row, repeats && pageHasRows);
            const int before = int(m_pages.size());
            room(cellsOfRow.height);
            if (repeats && int(m_pages.size()) != before)
                cellsOfRow = rowCells(Band::Detail, columns, row, false);
            stampHeader();
            place(cellsOfRow);
            lastKey = key;
            haveKey = true;
        }
        pageHasRows = true;

        if (subDetail) {
            for (const QString& s : subDetail(r)) {
                Item item = make(Band::SubDetail, QRectF(left + 10, 0, width - 10, line), s,
                                 Qt::AlignLeft, false, false, true);
                // Each sub-detail line block is kept whole on one page, indented 10 mm.
                room(qMax<qsizetype>(1, item.lines.size()) * line);
                y += addLines(Band::SubDetail, s, Qt::AlignLeft, false, left + 10, width - 10);
            }
        }
        for (const SubDetail& sub : subDetails) {
            const QList<QVariantList> subRows = sub.rows ? sub.rows(r) : QList<QVariantList>();
            const Cells subHeaders = headerCells(Band::SubDetail, sub.columns);
            const double firstRow =
                subRows.isEmpty() ? 0 : rowCells(Band::SubDetail, sub.columns, subRows[0], false)
                                            .height;
            // Room is asked for the caption, the headers and the first row together, so the
            // headers never stand alone at the foot of a page.
            room((sub.caption.isEmpty() ? 0 : line) + subHeaders.height + firstRow);
            if (!sub.caption.isEmpty())
                y += addLines(Band::SubDetail, sub.caption, Qt::AlignLeft, true, left, width);
            place(subHeaders);
            for (const QVariantList& subRow : subRows) {
                const Cells rowOfSub = rowCells(Band::SubDetail, sub.columns, subRow, false);
                const int before = int(m_pages.size());
                room(rowOfSub.height);
                // A row that moved to a new page gets the sub-table's headers again above it.
                if (int(m_pages.size()) != before)
                    place(subHeaders);
                place(rowOfSub);
            }
            y += line / 2;
        }
    }
    if (summary) {
        const QStringList lines = summary();
        // The whole summary, with the half-line gap above it, goes onto one page.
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
        // Footers are added in a second pass because %2 needs the final page count. Example: "%1 /
        // %2" on the second of three pages reads "2 / 3".
        const QString number = QString(pageNumberText)
                                   .replace(QStringLiteral("%1"), QString::number(p + 1))
                                   .replace(QStringLiteral("%2"), QString::number(total));
        const double numberWidth =
            qMin(width, textWidthMm(number, plain) / kSpare + 2 * kInnerMm + 1);
        if (!footerText.isEmpty())
            add(Band::PageFooter, line, footerText, Qt::AlignLeft, false, false, left,
                width - numberWidth);
        add(Band::PageFooter, line, number, Qt::AlignRight, false, false, right - numberWidth,
            numberWidth);
    }
    return total;
}

void ReportEngine::paintPage(QPainter& painter, int index, double dpiX, double dpiY) const
{
    if (index < 0 || index >= m_pages.size())
        return;
    // Millimetres become device pixels: at 300 dpi, one millimetre is about 11.81 pixels.
    const double sx = dpiX / 25.4;
    const double sy = dpiY / 25.4;
    painter.save();
    for (const Item& item : m_pages[index].items) {
        const QRectF r(item.rect.x() * sx, item.rect.y() * sy, item.rect.width() * sx,
                       item.rect.height() * sy);
        if (item.band == Band::Image) {
            // The picture is decoded only now; one that cannot be decoded is skipped.
            const QImage picture = QImage::fromData(item.image);
            if (!picture.isNull())
                painter.drawImage(r, picture);
            continue;
        }
        QFont font = fontOf(item);
        font.setPointSizeF(font.pointSizeF() * item.scale);
        if (item.frame)
            painter.drawRect(r);
        // Each line in its own slot from the top; a one-line text in the middle of its box.
        const QStringList lines = item.lines.isEmpty() ? QStringList{item.text} : item.lines;
        const double slot = item.lines.isEmpty() ? r.height() : lineHeight() * sy;
        for (int i = 0; i < lines.size(); ++i) {
            const QRectF inner(r.left() + kInnerMm * sx, r.top() + i * slot,
                               r.width() - 2 * kInnerMm * sx, slot);
            // Laid out with room to spare; a device that measures wider still gets it whole.
            if (inner.width() <= 0)
                continue;
            QFont shown = font;
            const double advance =
                QFontMetricsF(shown, painter.device()).horizontalAdvance(lines[i]);
            // Example: a line measuring 110 pixels in a 100-pixel slot is drawn at 100/110 of the
            // font size.
            if (advance > inner.width() && advance > 0)
                shown.setPointSizeF(shown.pointSizeF() * inner.width() / advance);
            painter.setFont(shown);
            painter.drawText(inner, int(item.alignment | Qt::AlignVCenter), lines[i]);
        }
    }
    painter.restore();
}

bool ReportEngine::print(QPagedPaintDevice* device, int first, int last) const
{
    if (!device || m_pages.isEmpty())
        return false;
    // Pages count from 1 and the range is inclusive. A zero or negative first means the first
    // page; a zero, negative or too large last means the last page. A first beyond the last gives
    // false.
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
        // A new device page is requested before every page of the range except the first.
        if (p > first - 1 && !device->newPage())
            return false;
        painter.save();
        // Shifting by the paint rectangle's top-left puts millimetre 0 at the paper's edge.
        // Example: a 5 mm top margin at 300 dpi moves the drawing up about 59 pixels.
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
    // A reversed range is refused before the file is touched; prepare() always leaves at least one
    // page.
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
    // The size is given upright and the orientation set separately: 297×210 mm is passed as
    // 210×297 with Landscape.
    const bool landscape = pageSize.width() > pageSize.height();
    pdf.setPageSize(QPageSize(landscape ? pageSize.transposed() : pageSize, QPageSize::Millimeter));
    pdf.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // Zero margins make the paint rectangle start at the paper's edge, so print() shifts nothing.
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    if (!print(&pdf, first, last) || file.error() != QFileDevice::NoError) {
        // cancelWriting drops the temporary file, so an existing file at path stays as it was.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QAbstractItemModel;
class QFont;
class QPainter;
class QPagedPaintDevice;

// A small banded report: title, page header, column headers, group headers, detail, sub-details,
// page footer and summary. prepare() lays the rows out on pages (a page model of positioned
// texts and images, in millimetres) in one pass over the rows; the pages are then painted on any
// paged device: the preview, a printer, a PDF file. Images are decoded only when their page is
// painted.
class ReportEngine
{
public:
    enum class Band {
        Title,
        PageHeader,
        ColumnHeader,
        GroupHeader,
        Detail,
        SubDetail,
        PageFooter,
        Summary,
        Image
    };

    struct Column
    {
        QString title;
        int field = 0;     // index into a row's values
        double width = 30; // millimetres; the last column takes what is left
        Qt::Alignment alignment = Qt::AlignLeft;
        // Printed only on the first row of each value of `suppressKey` and on a page's first row.
        bool suppressRepeats = false;
    };
    struct Item
    {
        Band band;
        QRectF rect; // millimetres from the page's top left corner
        QString text;
        Qt::Alignment alignment = Qt::AlignLeft;
        bool bold = false;
        bool frame = false;
        QByteArray image; // Band::Image: the encoded picture
        // A text too long for one line of its width, broken into the lines printed one under
        // the other; empty when the text prints on one line.
        QStringList lines;
        // The share of the report's font size the text prints at: below 1 for a one-line text
        // shrunk to fit its place.
        double scale = 1;
    };
    struct Page
    {
        QList<Item> items;
    };
    // One level of grouping, outermost first. A group starts whenever its value or the value of
    // an outer level changes.
    struct Group
    {
        int field = 0;
        QString caption;           // group header: caption + value
        bool newPage = false;      // every value after the first starts a page
        bool inPageHeader = false; // the value is repeated in the page header
        bool header = true;        // false: no group header band
    };
    // A table printed under each detail row: its own column headers and rows.
    struct SubDetail
    {
        QList<Column> columns;
        std::function<QList<QVariantList>(int row)> rows;
        QString caption; // a line above the table; empty for none
    };

    // Report definition.
    QString title;
    QStringList titleLines; // under the title on the first page (owner, subject, subtitle)
    QString pageHeader;     // left side of the page header; the date goes right
    QList<Column> columns;
    // Detail rows as a form, one "caption  value" line per column, instead of a table row.
    bool detailAsForm = false;
    int groupField = -1;  // a single group level, kept for simple reports
    QString groupCaption; // its header: caption + value
    QList<Group> groups;
    int suppressKey = -1; // the field whose repeats suppress the columns marked so
    std::function<QStringList(int row)> subDetail; // lines under a row
    QList<SubDetail> subDetails;                   // tables under a row, in order
    // Encoded picture printed beside a form row; empty or unreadable: left out.
    std::function<QByteArray(int row)> image;
    std::function<QStringList()> summary; // lines after the last row
    // The page number in the footer: %1 the page, %2 the page count.
    QString pageNumberText = QStringLiteral("Страница %1 из %2");
    QString footerText;        // left side of the page footer
    QSizeF pageSize{210, 297}; // millimetres
    double margin = 10;
    double fontSize = 9; // points
    QDate printDate = QDate::currentDate();

    void setRows(const QList<QVariantList>& rows) { m_rows = rows; }
    void setRows(QList<QVariantList>&& rows) { m_rows = std::move(rows); }
    const QList<QVariantList>& rows() const { return m_rows; }
    // The display values of every row of a model (all its columns).
    static QList<QVariantList> rowsOf(QAbstractItemModel* model);
    // A value as the report prints it: Booleans "Да"/"Нет", dates dd.MM.yyyy, times to the
    // minute (or to the second).
    static QString text(const QVariant& value, bool seconds = false);
    int rowCount() const { return m_rows.size(); }

    // The size a picture prints at: scaled by min(1, 130 / width, 160 / height) of its pixels,
    // keeping proportions, in millimetres; empty when it has no size or cannot be read.
    static QSizeF imageSize(const QByteArray& encoded);

    // Lays the report out; returns the number of pages (at least 1).
    int prepare();
    const QList<Page>& pages() const { return m_pages; }
    // Every text of a page, in the order laid out.
    QStringList pageTexts(int page) const;
    // The texts of a page too wide for their place, which would print cut short. Long cell,
    // group and form texts are broken into lines (their row grows) and one-line texts are
    // shrunk, so this stays empty.
    QStringList clippedTexts(int page) const;

    // Paints one prepared page on a painter whose device has the given resolution.
    void paintPage(QPainter& painter, int page, double dpiX, double dpiY) const;
    // Paints the prepared pages first..last (1-based, inclusive; 0 for the whole report) on the
    // device, one device page each.
    bool print(QPagedPaintDevice* device, int first = 0, int last = 0) const;
    // Prepares when needed and writes the report (or the pages first..last) to a PDF file.
    bool writePdf(const QString& path, int first = 0, int last = 0);

private:
    double lineHeight() const;
    QFont fontOf(const Item& item) const;
    // The lines a text breaks into within `widthMm` (between words where it can, inside a word
    // too long for a line); one line when it fits.
    static QStringList wrapLines(const QString& text, const QFont& font, double widthMm);
    // The text's printed width in millimetres, measured at a printer's resolution.
    static double textWidthMm(const QString& text, const QFont& font);
    QList<QVariantList> m_rows;
    QList<Page> m_pages;
};

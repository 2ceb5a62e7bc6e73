#pragma once

#include <QDate>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QAbstractItemModel;
class QPainter;
class QPagedPaintDevice;

// A small banded report: title, page header, column headers, group header, detail, sub-detail,
// page footer and summary. prepare() lays the rows out on pages (a page model of positioned
// texts, in millimetres); the pages are then painted on any paged device: the preview, a
// printer, a PDF file.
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
        Summary
    };

    struct Column
    {
        QString title;
        int field = 0;     // index into a row's values
        double width = 30; // millimetres; the last column takes what is left
        Qt::Alignment alignment = Qt::AlignLeft;
    };
    struct Item
    {
        Band band;
        QRectF rect; // millimetres from the page's top left corner
        QString text;
        Qt::Alignment alignment = Qt::AlignLeft;
        bool bold = false;
        bool frame = false;
    };
    struct Page
    {
        QList<Item> items;
    };

    // Report definition.
    QString title;
    QString pageHeader; // left side of the page header; the date goes right
    QList<Column> columns;
    int groupField = -1;  // rows are grouped while this value stays the same
    QString groupCaption; // group header: caption + value
    std::function<QStringList(int row)> subDetail; // lines under a row
    std::function<QStringList()> summary;          // lines after the last row
    QSizeF pageSize{210, 297};                     // millimetres
    double margin = 10;
    double fontSize = 9; // points
    QDate printDate = QDate::currentDate();

    void setRows(const QList<QVariantList>& rows) { m_rows = rows; }
    // The display values of every row of a model (all its columns).
    static QList<QVariantList> rowsOf(QAbstractItemModel* model);
    // A value as the report prints it: Booleans "Да"/"Нет", dates dd.MM.yyyy.
    static QString text(const QVariant& value);
    int rowCount() const { return m_rows.size(); }

    // Lays the report out; returns the number of pages (at least 1).
    int prepare();
    const QList<Page>& pages() const { return m_pages; }

    // Paints one prepared page on a painter whose device has the given resolution.
    void paintPage(QPainter& painter, int page, double dpiX, double dpiY) const;
    // Paints every prepared page on the device, one device page each.
    bool print(QPagedPaintDevice* device) const;
    // Prepares when needed and writes the report to a PDF file.
    bool writePdf(const QString& path);

private:
    double lineHeight() const;
    QList<QVariantList> m_rows;
    QList<Page> m_pages;
};

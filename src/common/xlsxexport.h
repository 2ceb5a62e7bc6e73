#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Writes a table as a sheet of an .xlsx workbook. Exporting into an existing workbook keeps its
// sheets (their cell values and column widths) and adds the new sheet after them, unless the
// caller asked to replace the file; the file is replaced only when the new workbook has been
// written completely. Dates and times are written as date cells with a date or time format.
class XlsxExport
{
public:
    QString sheetName;        // asked for; "_1", "_2"... is added when it is taken
    QStringList headers;      // header row
    QList<double> widths;     // column widths in characters, one per header
    QList<QVariantList> rows; // values; Booleans are written "Да"/"Нет"
    bool replaceFile = false; // true: an existing file is replaced by a new workbook

    // Columns whose every text reads as a date or a time in the form the grids show them
    // ("dd.MM.yyyy", "hh:mm:ss", "hh:mm", both together) get those values instead.
    void typeDateColumns();

    // What is at a path the export is about to write.
    enum class Existing { None, Workbook, Other };
    static Existing existing(const QString& path);

    // false when the workbook could not be written or the existing file could not be read as a
    // workbook (it is then left as it was).
    bool write(const QString& path);
    // The sheet name used by the last successful write.
    const QString& writtenSheetName() const { return m_written; }
    const QString& error() const { return m_error; }

    // `name` made valid for a sheet, with "_%d" added when it is among `taken` (case ignored).
    static QString uniqueSheetName(const QString& name, const QStringList& taken);
    // A value as text, for the tables written beside the sheets: Booleans as "Да"/"Нет", dates
    // as dd.MM.yyyy.
    static QVariant cellValue(const QVariant& value);

private:
    QString m_written;
    QString m_error;
};

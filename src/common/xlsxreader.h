#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// Reads the sheets of an existing .xlsx workbook (a zip of XML parts): names, column widths and
// cell values (numbers, text, Booleans; a formula cell gives its last value). Formatting is not
// read. Used to carry a workbook's sheets over when a grid is exported into it.
class XlsxReader
{
public:
    struct Cell
    {
        int row = 0; // zero-based
        int column = 0;
        QVariant value; // double, QString or bool
    };
    struct Sheet
    {
        QString name;
        QList<QPair<int, double>> columnWidths; // zero-based column, width in characters
        QList<Cell> cells;
    };

    // false when the file is not a readable workbook; error() then says why (for the log).
    bool read(const QString& path);
    const QList<Sheet>& sheets() const { return m_sheets; }
    const QString& error() const { return m_error; }

    // "B3" -> row 2, column 1; false for anything else.
    static bool parseCellRef(const QString& ref, int& row, int& column);

private:
    QList<Sheet> m_sheets;
    QString m_error;
};

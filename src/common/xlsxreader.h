#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// Reads the sheets of an existing .xlsx workbook (a zip of XML parts): names, column widths and
// cell values (numbers, text, Booleans, dates and times; a formula cell gives its last value).
// Of the formatting only what makes a number a date or a time is read. Used to carry a
// workbook's sheets over when a grid is exported into it.
class XlsxReader
{
public:
    struct Cell
    {
        int row = 0; // zero-based
        int column = 0;
        QVariant value; // double, QString, bool, or QDate/QTime/QDateTime for a date format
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

    enum class DateKind { None, Date, Time, DateTime };
    // A cell number of the 1900 date system (days since 30.12.1899, the time as the fraction)
    // as the value its format shows.
    static QVariant fromSerial(double serial, DateKind kind);
    static double toSerial(const QDate& date, const QTime& time);

    // "B3" -> row 2, column 1; false for anything else.
    static bool parseCellRef(const QString& ref, int& row, int& column);

private:
    QList<Sheet> m_sheets;
    QString m_error;
};

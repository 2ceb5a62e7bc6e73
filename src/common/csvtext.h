#pragma once

#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

// A file that cannot be read as a table: text() says why, in the operator's words.
class CsvError : public std::runtime_error
{
public:
    explicit CsvError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

// Semicolon- or comma-separated text (as the first line uses) in UTF-8, the way spreadsheets
// save it. A field is quoted only when it starts with a quote; a quote inside an unquoted field
// is an ordinary character. Cells a spreadsheet would run as a formula are written with a
// leading apostrophe, which reading takes away again.
class CsvText
{
public:
    struct Limits
    {
        qint64 bytes = 16 * 1024 * 1024;
        int rows = 100000;
        int columns = 1024;
    };
    struct Row
    {
        int line = 0; // 1-based line of the file where the row starts
        QStringList cells;
    };

    // Throws CsvError: a file over the limits, one that is not UTF-8 (naming its first bad
    // line), a quoted field never closed. A UTF-8 byte-order mark is skipped.
    static QList<Row> read(QIODevice& in, const Limits& limits);
    static QList<Row> read(QIODevice& in) { return read(in, Limits()); }
    static void write(QIODevice& out, const QList<QStringList>& rows);

    // The cell as written (quoted and guarded as needed) and as read back.
    static QString encode(const QString& cell);
    static QString unguard(const QString& cell);
};

#pragma once

#include <QIODevice>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The register as a table of text rows, one per pass (a person without a pass: one row with
// the pass columns empty): surname, name, patronymic, personnel number, department, position,
// pass series and number, valid from and to (dd.MM.yyyy).
class StaffExchange
{
public:
    explicit StaffExchange(const QSqlDatabase& db) : m_db(db) {}

    struct Refusal
    {
        int line = 0; // 1-based line of the input
        QString reason;
    };
    struct ImportResult
    {
        int stored = 0;
        QList<Refusal> refused;
    };

    // Stores every acceptable row in one transaction; a refused row changes nothing. Missing
    // departments and positions are created. Throws StaffError when nothing can be imported
    // (no working-time scheme), DbError on an engine failure (then nothing is stored).
    ImportResult importRows(const QList<QStringList>& rows, int firstLine = 1);
    QList<QStringList> exportRows() const;

    // CSV with ';' or ',' (as the first line uses), double-quoted fields, UTF-8 (see CsvText).
    // A first line starting with "Фамилия" is a header (the command skips it). lines gets the
    // file's line of each row. Throws StaffError for a file that is not such a table.
    static QList<QStringList> readCsv(QIODevice& in, QList<int>* lines = nullptr);
    static void writeCsv(QIODevice& out, const QList<QStringList>& rows);
    static QStringList header();

private:
    QSqlDatabase m_db;
};

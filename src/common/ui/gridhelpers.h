#pragma once

#include <QString>

class QTableView;

// The grid helpers every work area uses: column layouts kept between runs, proportional fit,
// sorting the grid's query by a column, and export to a spreadsheet. They keep no state; each
// call works on the grid passed in (its objectName is the grid's name in the layout file).
class GridHelpers
{
public:
    // TEMP/<work area><grid>.clm; false when it could not be written.
    static bool saveLayout(const QString& workArea, QTableView* grid);
    // Loads the saved layout, or fits the columns when there is none (or it is damaged).
    static void restoreLayout(const QString& workArea, QTableView* grid);
    // Scales the visible columns to fill the grid's width minus 40 pixels.
    static void fitColumns(QTableView* grid);

    // Sorts by the selected column. `keyField`, when given, names the field that identifies a row
    // so that the current row is found again after the sort. false when the column is not a data
    // field of the grid's query (nothing changes then).
    static bool sortBySelectedColumn(QTableView* grid, bool descending,
                                     const QString& keyField = {});
    // Sorts by a clicked column title.
    static bool sortByTitle(QTableView* grid, int column, bool descending,
                            const QString& keyField = {});

    // "Экспорт в MS EXCEL": asks for a file and writes the grid's visible columns and all its
    // rows as a new sheet; "Файл не сохранен" when the file cannot be written.
    static bool exportToSpreadsheet(QTableView* grid, const QString& sheetName);
    // The same without asking for the file; `replace` writes a new workbook over an existing
    // file instead of adding the sheet to it.
    static bool exportToFile(QTableView* grid, const QString& sheetName, const QString& path,
                             bool replace = false);
    // Asks for a spreadsheet file to write (".xlsx" added when the name has no extension) and,
    // when it exists, whether the sheet goes into that workbook or the file is replaced. Empty
    // when cancelled.
    static QString chooseSpreadsheet(const QString& title, const QString& filter, bool& replace);

private:
    static QString fieldName(QTableView* grid, int column);
};

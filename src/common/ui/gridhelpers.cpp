/*
 * Gives every work area the same grid actions: column layouts saved to and restored from a file, a
 * fit of the column widths, sorting of the grid's query by a column, and export of the grid to a
 * spreadsheet. Each function works only on the grid passed in and keeps no state of its own.
 * Columns are matched by field name, which fieldName takes from the query or, failing that, from
 * the column title. Layouts and exports walk the header in display order, so moved and hidden
 * columns are handled as the operator sees them.
 */
#include "common/ui/gridhelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QSqlField>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>

#include "common/gridlayout.h"
#include "common/gridsort.h"
#include "common/messageservice.h"
#include "common/ui/qtmessageservice.h"
#include "common/xlsxexport.h"

namespace {
// Characters of the spreadsheet's default font per pixel of the grid.
constexpr double kPixelsPerChar = 7.0;

// Query models load their rows in batches. Without this loop, rowCount covers only the rows loaded
// so far, and a search or an export would miss the rest. The loop ends when the model reports
// nothing more to fetch.
void fetchAll(QAbstractItemModel* model)
{
    while (model->canFetchMore({}))
        model->fetchMore({});
}

// Reads the column's type from the query's record rather than from the cell value, so the answer
// is the same for every row. It is false when the column has no data field or the model is not a
// query.
bool isBooleanColumn(QTableView* grid, int column)
{
    const QString field = GridSort::dataField(grid->model(), column);
    QSqlQueryModel* query = GridSort::queryModel(grid->model());
    if (field.isEmpty() || !query)
        return false;
    return query->record().field(field).metaType().id() == QMetaType::Bool;
}
} // namespace

// The field name is the key used in layout files and in sortByTitle's key lookup. A column with no
// data field falls back to its shown title.
QString GridHelpers::fieldName(QTableView* grid, int column)
{
    const QString field = GridSort::dataField(grid->model(), column);
    if (!field.isEmpty())
        return field;
    return grid->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

// Columns are written in visual order, so a restore rebuilds the operator's order. Columns without
// any name are left out because they could not be matched again.
bool GridHelpers::saveLayout(const QString& workArea, QTableView* grid)
{
    if (!grid || !grid->model())
        return false;
    QHeaderView* header = grid->horizontalHeader();
    GridLayout layout;
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        GridLayout::Column c;
        c.field = fieldName(grid, logical);
        c.visible = !header->isSectionHidden(logical);
        c.width = c.visible ? header->sectionSize(logical) : grid->columnWidth(logical);
        if (!c.field.isEmpty())
            layout.columns.append(c);
    }
    return layout.save(GridLayout::filePath(workArea, grid->objectName()));
}

// Each saved column is found by its field name (case-insensitive, first match) and moved to the
// next leading position. Saved columns therefore come first, in saved order, and columns the file
// does not name follow them. For example, with saved [B, A] and grid [A, B, C], B moves to 0 and A
// to 1, giving B A C.
void GridHelpers::restoreLayout(const QString& workArea, QTableView* grid)
{
    if (!grid || !grid->model())
        return;
    GridLayout layout;
    if (!layout.load(GridLayout::filePath(workArea, grid->objectName())) ||
        layout.columns.isEmpty()) {
        // A missing, unreadable or empty layout falls back to fitting the current widths to the
        // grid.
        fitColumns(grid);
        return;
    }
    QHeaderView* header = grid->horizontalHeader();
    int place = 0;
    for (const GridLayout::Column& c : layout.columns) {
        int logical = -1;
        for (int i = 0; i < header->count(); ++i)
            if (fieldName(grid, i).compare(c.field, Qt::CaseInsensitive) == 0) {
                logical = i;
                break;
            }
        // A field the grid no longer shows is skipped; new fields stay at the end.
        if (logical < 0)
            continue;
        header->moveSection(header->visualIndex(logical), place++);
        header->setSectionHidden(logical, !c.visible);
        // A zero width is not applied, so the section keeps the size it already has.
        if (c.width > 0)
            header->resizeSection(logical, c.width);
    }
}

// Gives the current section sizes of all columns and their visibility to GridLayout::fitWidths
// against the grid's width, then resizes only the visible sections. Hidden sections keep their
// stored sizes.
void GridHelpers::fitColumns(QTableView* grid)
{
    if (!grid || !grid->model())
        return;
    QHeaderView* header = grid->horizontalHeader();
    QList<int> widths;
    QList<bool> visible;
    for (int i = 0; i < header->count(); ++i) {
        widths.append(header->sectionSize(i));
        visible.append(!header->isSectionHidden(i));
    }
    const QList<int> fitted = GridLayout::fitWidths(widths, visible, grid->width());
    for (int i = 0; i < fitted.size(); ++i)
        if (visible[i])
            header->resizeSection(i, fitted[i]);
}

// The current row is remembered by its key value, not by its position, because the sort reorders
// the rows. When no key is given or none is found, the cursor goes to row 0.
bool GridHelpers::sortByTitle(QTableView* grid, int column, bool descending,
                              const QString& keyField)
{
    if (!grid || !grid->model())
        return false;
    QAbstractItemModel* model = grid->model();
    const QModelIndex current = grid->currentIndex();
    int keyColumn = -1;
    QVariant key;
    if (!keyField.isEmpty() && current.isValid()) {
        // There is no break here, so when two columns have the same field name the last one is
        // used as the key.
        for (int i = 0; i < model->columnCount(); ++i)
            if (fieldName(grid, i).compare(keyField, Qt::CaseInsensitive) == 0)
                keyColumn = i;
        if (keyColumn >= 0)
            key = model->index(current.row(), keyColumn).data(Qt::EditRole);
    }
    // Keeps the column the cursor was in; when there is no current cell it uses the sorted column.
    const int keepColumn = current.isValid() ? current.column() : column;
    // When the sort is refused, the function returns before the cursor is touched.
    if (!GridSort::sortByColumn(model, column, descending))
        return false;

    int row = 0;
    if (keyColumn >= 0 && key.isValid()) {
        // The row may lie beyond the first loaded batch, so every row is fetched before the
        // search. For example, key 42 at row 3 before a descending sort may be found at row 17
        // after it.
        fetchAll(model);
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, keyColumn).data(Qt::EditRole) == key) {
                row = r;
                break;
            }
    }
    if (model->rowCount() > 0) {
        const QModelIndex idx = model->index(row, keepColumn);
        grid->setCurrentIndex(idx);
        grid->scrollTo(idx);
    }
    return true;
}

bool GridHelpers::sortBySelectedColumn(QTableView* grid, bool descending, const QString& keyField)
{
    if (!grid || !grid->currentIndex().isValid())
        return false;
    return sortByTitle(grid, grid->currentIndex().column(), descending, keyField);
}

// With the real message boxes, the chooser's own overwrite prompt is turned off. Any other message
// service gets the plain chooser.
QString GridHelpers::chooseSpreadsheet(const QString& title, const QString& filter, bool& replace)
{
    replace = false;
    // The real chooser must not ask about replacing the file: the question below is the one
    // that says what happens to it.
    auto* boxes = dynamic_cast<QtMessageService*>(&Msg::service());
    QString path = boxes ? boxes->chooseSaveFileNoReplaceQuestion(title, QDir::homePath(), filter)
                         : Msg::service().chooseSaveFile(title, QDir::homePath(), filter);
    if (path.isEmpty())
        return {};
    // ".xlsx" is appended only when the name has no suffix at all: "report" becomes "report.xlsx",
    // while "report.old" is kept as it is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".xlsx");
    switch (XlsxExport::existing(path)) {
    case XlsxExport::Existing::None:
        break;
    case XlsxExport::Existing::Workbook:
        switch (Msg::questionWithCancel(
            QStringLiteral("Книга %1 уже существует.\r\n"
                           "Добавить в нее новый лист?\r\n"
                           "\"Да\" - добавить лист, \"Нет\" - заменить файл новой книгой")
                .arg(QDir::toNativeSeparators(path)))) {
        case IMessageService::Answer::Yes:
            break;
        case IMessageService::Answer::No:
            replace = true;
            break;
        // Cancel, or any other answer, abandons the export.
        default:
            return {};
        }
        break;
    case XlsxExport::Existing::Other:
        // The path exists but is not a regular file (for example, a directory), so it cannot be
        // replaced.
        if (!QFileInfo(path).isFile()) {
            Msg::error(QStringLiteral("Файл не сохранен"));
            return {};
        }
        // This question defaults to No because the answer destroys a file that is not a workbook.
        if (!Msg::questionDefaultNo(
                QStringLiteral("Файл %1 уже существует и не является книгой EXCEL.\r\n"
                               "Заменить его?")
                    .arg(QDir::toNativeSeparators(path))))
            return {};
        replace = true;
        break;
    }
    return path;
}

// An empty path means the chooser or one of its questions was cancelled; nothing is written then.
bool GridHelpers::exportToSpreadsheet(QTableView* grid, const QString& sheetName)
{
    bool replace = false;
    const QString path = chooseSpreadsheet(QStringLiteral("Экспорт в MS EXCEL"),
                                           QStringLiteral("Книги EXCEL (*.xlsx)"), replace);
    if (path.isEmpty())
        return false;
    return exportToFile(grid, sheetName, path, replace);
}

bool GridHelpers::exportToFile(QTableView* grid, const QString& sheetName, const QString& path,
                               bool replace)
{
    if (!grid || !grid->model())
        return false;
    QAbstractItemModel* model = grid->model();
    // All rows are fetched so that the sheet holds the whole result, not only the batch loaded so
    // far.
    fetchAll(model);
    QHeaderView* header = grid->horizontalHeader();
    QList<int> columns; // logical, in display order
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical))
            columns.append(logical);
    }

    XlsxExport out;
    out.sheetName = sheetName;
    QList<bool> boolean;
    for (int c : columns) {
        out.headers.append(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        // Converts pixels into spreadsheet character widths: a 140-pixel column becomes 20
        // characters.
        out.widths.append(header->sectionSize(c) / kPixelsPerChar);
        boolean.append(isBooleanColumn(grid, c));
    }
    for (int r = 0; r < model->rowCount(); ++r) {
        QVariantList row;
        for (int i = 0; i < columns.size(); ++i) {
            // Cells take their display text. Only Boolean columns are converted back to a typed
            // value, and null cells are left null rather than becoming false.
            QVariant v = model->index(r, columns[i]).data(Qt::DisplayRole);
            // Engines without a Boolean type hand such fields over as integers.
            if (boolean[i] && !v.isNull())
                v = QVariant(v.toBool());
            row.append(v);
        }
        out.rows.append(row);
    }
    // The grids show dates and times as text: they go in as date cells.
    out.typeDateColumns();
    // Whether the file is replaced or the sheet is added comes from the caller, usually as decided
    // by chooseSpreadsheet.
    out.replaceFile = replace;
    if (!out.write(path)) {
        qWarning("spreadsheet export: %s", qPrintable(out.error()));
        Msg::error(QStringLiteral("Файл не сохранен"));
        return false;
    }
    return true;
}

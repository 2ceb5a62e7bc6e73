/*
 * Builds an .xlsx file with libxlsxwriter from a header row and value rows, first copying every
 * sheet XlsxReader found in the file already at that path. write reads the old workbook, picks a
 * sheet name not yet taken, writes the old sheets and then the new one into a temporary file
 * beside the target, and renames it over the target only after workbook_close succeeded.
 * writeValue decides for each value whether it becomes a date number, a Boolean, a number, a
 * string or nothing. typeDateColumns, called before write, turns text columns that read as dates
 * into date values.
 */
#include "common/xlsxexport.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cmath>
#include <cstdio>
#include <xlsxwriter.h>

#include "common/reportengine.h"
#include "common/xlsxreader.h"

namespace {
constexpr int kMaxSheetName = 31;
constexpr int kMaxCellText = 32767;

QString sanitizedSheetName(QString name)
{
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    for (QChar& c : name)
        if (forbidden.contains(c))
            c = QLatin1Char('_');
    // Leading apostrophes are removed one at a time, so "''a" becomes "a"; a name left blank, such
    // as "'''", becomes "Лист".
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Лист");
    return name;
}

bool taken(const QString& name, const QStringList& names)
{
    return names.contains(name, Qt::CaseInsensitive);
}

// The writer pads a width with the default font's cell margin (5 pixels at 7 pixels a
// character) and keeps it in 1/256ths; a width read from a file already holds both. The nudge
// keeps the truncation from losing a 1/256th on every rewrite.
double columnWidthFromFile(double width)
{
    constexpr double digit = 7.0;
    constexpr double padding = 5.0;
    // Above 12/7 characters the padding is taken off in whole pixels: 10 gives (70 − 5) / 7 ≈
    // 9.2857. Below it the width is scaled instead: 1 gives 7/12 ≈ 0.583.
    if (width >= (digit + padding) / digit)
        return (width * digit - padding) / digit + 1e-6;
    return width * digit / (digit + padding) + 1e-6;
}

// Number formats of the date cells, made once per workbook.
struct DateFormats
{
    lxw_format* date = nullptr;
    lxw_format* time = nullptr;
    lxw_format* dateTime = nullptr;
};

// Each call adds three formats to the workbook, which owns them; write calls it once per workbook.
DateFormats makeDateFormats(lxw_workbook* wb)
{
    DateFormats f;
    f.date = workbook_add_format(wb);
    format_set_num_format(f.date, "dd.mm.yyyy");
    f.time = workbook_add_format(wb);
    format_set_num_format(f.time, "hh:mm:ss");
    f.dateTime = workbook_add_format(wb);
    format_set_num_format(f.dateTime, "dd.mm.yyyy hh:mm:ss");
    return f;
}

lxw_error writeValue(lxw_worksheet* ws, int row, int col, const QVariant& v, lxw_format* fmt,
                     const DateFormats& dates = {})
{
    // Dates and times are numbers of days, shown through their format: they sort and count.
    switch (v.typeId()) {
    case QMetaType::QDate:
        // A date becomes a number only when it is valid and a date format exists; with the default
        // empty DateFormats it falls through to the text path.
        if (v.toDate().isValid() && dates.date)
            return worksheet_write_number(ws, row, col, XlsxReader::toSerial(v.toDate(), {}),
                                          dates.date);
        break;
    case QMetaType::QTime:
        if (v.toTime().isValid() && dates.time)
            return worksheet_write_number(ws, row, col, XlsxReader::toSerial({}, v.toTime()),
                                          dates.time);
        break;
    case QMetaType::QDateTime:
        if (v.toDateTime().isValid() && dates.dateTime)
            return worksheet_write_number(
                ws, row, col, XlsxReader::toSerial(v.toDateTime().date(), v.toDateTime().time()),
                dates.dateTime);
        break;
    default:
        break;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        return worksheet_write_boolean(ws, row, col, v.toBool(), fmt);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isfinite(d))
            return worksheet_write_number(ws, row, col, d, fmt);
        break;
    }
    default:
        break;
    }
    // A null value with no format writes nothing, leaving the cell absent; with a format (the bold
    // header) it becomes an empty text, written below as a formatted blank cell.
    if (v.isNull() && fmt == nullptr)
        return LXW_NO_ERROR;
    const QVariant shown = XlsxExport::cellValue(v);
    const QByteArray text = shown.toString().left(kMaxCellText).toUtf8();
    if (text.isEmpty())
        return fmt ? worksheet_write_blank(ws, row, col, fmt) : LXW_NO_ERROR;
    return worksheet_write_string(ws, row, col, text.constData(), fmt);
}
} // namespace

QString XlsxExport::uniqueSheetName(const QString& name, const QStringList& names)
{
    const QString base = sanitizedSheetName(name);
    if (!taken(base.left(kMaxSheetName), names))
        return base.left(kMaxSheetName);
    for (int n = 1;; ++n) {
        const QString suffix = QString::asprintf("_%d", n);
        // The suffix replaces the end of the name rather than extending it, so the result stays
        // within 31 characters: a taken 31-character name becomes its first 29 characters plus
        // "_1". The loop ends because names is finite.
        const QString candidate = base.left(kMaxSheetName - suffix.size()) + suffix;
        if (!taken(candidate, names))
            return candidate;
    }
}

namespace {
// The text forms in which the grids show dates and times, and the value each reads as.
QVariant dateFromText(const QString& text, int form)
{
    switch (form) {
    case 0:
        return QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    case 1:
        return QTime::fromString(text, QStringLiteral("hh:mm:ss"));
    case 2:
        return QTime::fromString(text, QStringLiteral("hh:mm"));
    case 3:
        return QDateTime::fromString(text, QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case 4:
        return QDateTime::fromString(text, QStringLiteral("dd.MM.yyyy hh:mm"));
    default:
        return {};
    }
}
constexpr int kDateForms = 5;

bool validDate(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().isValid();
    case QMetaType::QTime:
        return v.toTime().isValid();
    case QMetaType::QDateTime:
        return v.toDateTime().isValid();
    default:
        return false;
    }
}
} // namespace

void XlsxExport::typeDateColumns()
{
    int columns = 0;
    for (const QVariantList& row : std::as_const(rows))
        columns = qMax(columns, int(row.size()));
    for (int c = 0; c < columns; ++c) {
        // A column is of dates only when every text in it is one, in the same form.
        int form = -1;
        bool texts = false;
        bool all = true;
        for (const QVariantList& row : std::as_const(rows)) {
            const QVariant& v = row.value(c);
            if (v.isNull() || v.typeId() != QMetaType::QString || v.toString().trimmed().isEmpty())
                continue;
            texts = true;
            const QString text = v.toString().trimmed();
            // The first non-blank text fixes the form, tried from 0 to 4, and every later text
            // must parse in that form. "hh:mm:ss" is tried before "hh:mm", so a column starting
            // "12:30:00" takes form 1 and a later "12:30" rejects the whole column.
            if (form < 0) {
                for (int f = 0; f < kDateForms && form < 0; ++f)
                    if (validDate(dateFromText(text, f)))
                        form = f;
            }
            if (form < 0 || !validDate(dateFromText(text, form))) {
                all = false;
                break;
            }
        }
        // Columns with no text, or with any text outside the form, are left untouched.
        if (!texts || !all)
            continue;
        for (QVariantList& row : rows) {
            if (c >= row.size() || row[c].typeId() != QMetaType::QString)
                continue;
            const QString text = row[c].toString().trimmed();
            // Only string cells change; blank strings become null so they are written as empty,
            // and other values already typed are kept.
            row[c] = text.isEmpty() ? QVariant() : dateFromText(text, form);
        }
    }
}

XlsxExport::Existing XlsxExport::existing(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return Existing::None;
    XlsxReader reader;
    return fi.isFile() && reader.read(path) ? Existing::Workbook : Existing::Other;
}

QVariant XlsxExport::cellValue(const QVariant& value)
{
    // Numbers and text stay as they are; the rest as a report prints it, times to the second.
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return ReportEngine::text(value, true);
    default:
        return value;
    }
}

bool XlsxExport::write(const QString& path)
{
    // Both are cleared first, so after a failure writtenSheetName is empty and error() holds the
    // reason.
    m_error.clear();
    m_written.clear();
    if (path.isEmpty()) {
        m_error = QStringLiteral("не указано имя файла");
        return false;
    }
    if (QFileInfo(path).exists() && !QFileInfo(path).isFile()) {
        m_error = QStringLiteral("это не обычный файл: ") + path;
        return false;
    }

    XlsxReader existing;
    // With replaceFile set the old file is not read: existing stays empty, so only the new sheet
    // is written and it replaces the file. Otherwise an unreadable file stops the export before
    // anything is written.
    if (!replaceFile && QFileInfo::exists(path) && !existing.read(path)) {
        m_error =
            QStringLiteral("файл не читается как книга Excel: ") + existing.error();
        return false;
    }
    QStringList names;
    for (const XlsxReader::Sheet& s : existing.sheets())
        names.append(s.name);
    const QString newName = uniqueSheetName(sheetName, names);

    // Written beside the target and renamed over it, so a failure never damages the old file.
    const QFileInfo target(path);
    // The temporary file sits in the target's folder so the rename stays on one file system; it is
    // opened only to reserve a unique name, then closed so libxlsxwriter can write to that path.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.xlsx-XXXXXX"));
    if (!temp.open()) {
        m_error = QStringLiteral("нет доступа на запись в ") + target.absolutePath();
        return false;
    }
    const QString tempPath = temp.fileName();
    temp.close();

    const QByteArray tempName = QFile::encodeName(tempPath);
    lxw_workbook* wb = workbook_new(tempName.constData());
    if (!wb) {
        m_error = QStringLiteral("не удалось создать книгу");
        return false;
    }
    const DateFormats dates = makeDateFormats(wb);
    bool ok = true;
    // Old sheets are rewritten in their order, with only their values, column widths and date
    // formats.
    for (const XlsxReader::Sheet& s : existing.sheets()) {
        const QByteArray n = s.name.toUtf8();
        lxw_worksheet* ws = workbook_add_worksheet(wb, n.constData());
        if (!ws) {
            ok = false;
            break;
        }
        for (const auto& [col, width] : s.columnWidths)
            worksheet_set_column(ws, col, col, columnWidthFromFile(width), nullptr);
        for (const XlsxReader::Cell& c : s.cells)
            ok = ok && writeValue(ws, c.row, c.column, c.value, nullptr, dates) == LXW_NO_ERROR;
    }
    if (ok) {
        const QByteArray n = newName.toUtf8();
        lxw_worksheet* ws = workbook_add_worksheet(wb, n.constData());
        lxw_format* bold = workbook_add_format(wb);
        format_set_bold(bold);
        ok = ws != nullptr;
        // Widths are capped at 255 characters; a missing or non-positive width leaves the column
        // at its default.
        for (int c = 0; ok && c < headers.size(); ++c) {
            const double w = widths.value(c, 0);
            if (w > 0)
                worksheet_set_column(ws, c, c, qMin(w, 255.0), nullptr);
            ok = writeValue(ws, 0, c, headers[c], bold) == LXW_NO_ERROR;
        }
        for (int r = 0; ok && r < rows.size(); ++r) {
            // Row 0 holds the headers, so data row r goes to sheet row r + 1, and the limit is
            // checked against that.
            if (r + 1 >= LXW_ROW_MAX) {
                m_error = QStringLiteral("слишком много строк для одного листа");
                ok = false;
                break;
            }
            const QVariantList& row = rows[r];
            for (int c = 0; ok && c < row.size(); ++c)
                ok = writeValue(ws, r + 1, c,
                                row[c].typeId() == QMetaType::Bool ? cellValue(row[c]) : row[c],
                                nullptr, dates) == LXW_NO_ERROR;
        }
    }
    // The workbook is closed even after a failure, since closing also frees it; only then is the
    // temporary file removed.
    const lxw_error closed = workbook_close(wb);
    if (!ok || closed != LXW_NO_ERROR) {
        if (m_error.isEmpty())
            m_error = QString::fromUtf8(lxw_strerror(closed));
        QFile::remove(tempPath);
        return false;
    }
    QFile::setPermissions(tempPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                        QFile::ReadOther);
    // The finished file takes the target's place in one rename, so the old workbook stays whole
    // until the new one is complete.
    if (std::rename(tempName.constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        m_error = QStringLiteral("не удалось заменить файл ") + path;
        QFile::remove(tempPath);
        return false;
    }
    m_written = newName;
    return true;
}

/*
 * Reads an .xlsx archive with libzip and QXmlStreamReader into sheets, each with its column widths
 * and its cells that hold a value. read goes in a fixed order: the sheet list from
 * xl/workbook.xml, their parts from the workbook relationships, the shared strings, the styles
 * that mark date formats, then each sheet in workbook order. A missing or broken sheet, a bad cell
 * reference or a bad shared-string index fails the read with m_error set; missing shared strings
 * or styles do not. fromSerial and toSerial convert serial day numbers to and from Qt dates for
 * this reader and for XlsxExport.
 */
#include "common/xlsxreader.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <cmath>
#include <memory>
#include <zip.h>

namespace {
// Bounds that keep a hostile workbook from exhausting memory.
constexpr zip_uint64_t kMaxPartSize = 256u * 1024 * 1024;
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
constexpr int kMaxSheets = 1024;

struct ZipCloser
{
    // zip_discard closes an archive opened read-only without writing anything back.
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

bool readPart(zip_t* zip, const QString& name, QByteArray& out)
{
    out.clear();
    const QByteArray n = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    // A part whose size is unknown or above the bound is refused before any buffer is allocated.
    if (zip_stat(zip, n.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        st.size > kMaxPartSize)
        return false;
    zip_file_t* f = zip_fopen(zip, n.constData(), 0);
    if (!f)
        return false;
    out.resize(qsizetype(st.size));
    zip_int64_t got = 0;
    // zip_fread may return fewer bytes than asked, so reading repeats up to the stated size; a
    // part that ends early or errors gives false.
    while (got < zip_int64_t(st.size)) {
        const zip_int64_t r = zip_fread(f, out.data() + got, st.size - got);
        if (r <= 0)
            break;
        got += r;
    }
    zip_fclose(f);
    return got == zip_int64_t(st.size);
}

// Joins a relationship target onto the folder of the part that names it.
QString resolveTarget(const QString& baseDir, const QString& target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    // ".." drops the last folder but never climbs above the root: base "xl" with
    // "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", and with "../../a.xml" gives
    // "a.xml".
    QStringList parts = baseDir.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& p : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String(".."))
            parts.isEmpty() ? void() : parts.removeLast();
        else if (p != QLatin1String("."))
            parts.append(p);
    }
    return parts.join(QLatin1Char('/'));
}

// Text of an <si> or <is> element: every <t> outside phonetic runs.
QString readRichText(QXmlStreamReader& xml)
{
    QString text;
    const QStringView end = xml.name();
    // The name is copied because the view from name() does not stay valid after readNext.
    const QString endName = end.toString();
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // Text inside rPh elements is skipped so phonetic readings are not added to the cell
            // text; the counter tracks how deep inside them the reader is.
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                text += xml.readElementText();
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == endName)
                break;
        }
    }
    return text;
}
// What a number format shows: a date, a time of day, both, or a plain number. Quoted text,
// escaped characters and bracketed parts (colours, locales) are no date letters.
XlsxReader::DateKind dateKindOfFormat(const QString& code)
{
    QString letters;
    bool quoted = false;
    int bracket = 0;
    // Only d, y, h and s decide, since m is both month and minute. Example: "[h]:mm:ss" drops the
    // bracketed h, leaving ":mm:ss", and s makes it Time; "dd.mm.yyyy;@" stops at ';' and is Date;
    // "0.00" is None. Backslash, '_' and '*' skip the character after them.
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            quoted = c != QLatin1Char('"');
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            ++bracket;
        } else if (c == QLatin1Char(']')) {
            bracket = qMax(0, bracket - 1);
        } else if (bracket == 0) {
            if (c == QLatin1Char(';'))
                break; // the first section decides
            letters += c.toLower();
        }
    }
    const bool date = letters.contains(QLatin1Char('d')) || letters.contains(QLatin1Char('y'));
    const bool time = letters.contains(QLatin1Char('h')) || letters.contains(QLatin1Char('s'));
    if (date && time)
        return XlsxReader::DateKind::DateTime;
    if (date)
        return XlsxReader::DateKind::Date;
    if (time)
        return XlsxReader::DateKind::Time;
    return XlsxReader::DateKind::None;
}

XlsxReader::DateKind dateKindOfBuiltIn(int id)
{
    // Built-in ids 14–17 give Date, 22 gives DateTime, 18–21 and 45–47 give Time; any other id is
    // a plain number.
    if ((id >= 14 && id <= 17) || id == 22)
        return id == 22 ? XlsxReader::DateKind::DateTime : XlsxReader::DateKind::Date;
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47))
        return XlsxReader::DateKind::Time;
    return XlsxReader::DateKind::None;
}

// The date kind of each cell style (the "s" attribute of a cell indexes this list).
QList<XlsxReader::DateKind> readStyles(const QByteArray& bytes)
{
    // custom maps numFmt ids to their codes; an xf finds only custom formats read before it, and
    // other ids fall back to the built-in table.
    QHash<int, QString> custom;
    QList<XlsxReader::DateKind> kinds;
    QXmlStreamReader xml(bytes);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // xf elements also appear outside cellXfs; only those inside it are counted, since a
        // cell's s attribute indexes that list.
        if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
        if (!xml.isStartElement())
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("numFmt")) {
            custom.insert(a.value(QLatin1String("numFmtId")).toInt(),
                          a.value(QLatin1String("formatCode")).toString());
        } else if (xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
            const int id = a.value(QLatin1String("numFmtId")).toInt();
            kinds.append(custom.contains(id) ? dateKindOfFormat(custom.value(id))
                                             : dateKindOfBuiltIn(id));
            xml.skipCurrentElement();
        }
    }
    // On a parse error no kinds are returned, so every number is then read as a plain number.
    return xml.hasError() ? QList<XlsxReader::DateKind>() : kinds;
}
} // namespace

QVariant XlsxReader::fromSerial(double serial, DateKind kind)
{
    // Whole milliseconds of the 1900 date system; the day part counts from 30.12.1899.
    const qint64 ms = qRound64(serial * 86400000.0);
    // The day count is a floor division, so negative serials keep a time within the day: −0.25
    // gives days −1 and 18:00; 45000.5 gives 45000 days after 30.12.1899 and 12:00.
    const qint64 days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    const QTime time = QTime(0, 0).addMSecs(int(ms - days * 86400000));
    const QDate date = QDate(1899, 12, 30).addDays(days);
    switch (kind) {
    case DateKind::Date:
        return date;
    case DateKind::Time:
        return time;
    case DateKind::DateTime:
        return QDateTime(date, time);
    case DateKind::None:
        break;
    }
    return serial;
}

double XlsxReader::toSerial(const QDate& date, const QTime& time)
{
    // An invalid date counts as day 0 and an invalid time as 0, so a time alone gives its fraction
    // of a day (12:00 gives 0.5) and a date alone a whole number (01.01.1900 gives 2).
    const qint64 days = date.isValid() ? QDate(1899, 12, 30).daysTo(date) : 0;
    const double fraction = time.isValid() ? time.msecsSinceStartOfDay() / 86400000.0 : 0.0;
    return double(days) + fraction;
}

bool XlsxReader::parseCellRef(const QString& ref, int& row, int& column)
{
    int i = 0;
    int col = 0;
    // Letters count base 26 with no zero: "A" is 1, "Z" 26, "AA" 27; "B3" gives row 2 and column
    // 1, both counted from 0. The check inside the loop stops a long run of letters before the int
    // overflows.
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        col = col * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        if (col > kMaxColumns)
            return false;
        ++i;
    }
    if (i == 0 || i == ref.size())
        return false;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (!ok || r < 1 || r > kMaxRows)
        return false;
    row = r - 1;
    column = col - 1;
    return true;
}

bool XlsxReader::read(const QString& path)
{
    m_sheets.clear();
    m_error.clear();
    int zerr = 0;
    ZipPtr zip(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &zerr));
    if (!zip) {
        m_error = QStringLiteral("это не книга Excel (не zip-архив)");
        return false;
    }

    QByteArray bytes;
    if (!readPart(zip.get(), QStringLiteral("xl/workbook.xml"), bytes)) {
        m_error = QStringLiteral("в файле нет книги");
        return false;
    }
    QList<QPair<QString, QString>> sheetRefs; // name, relationship id
    {
        QXmlStreamReader xml(bytes);
        // Reading stops once one sheet more than allowed has been seen; that extra sheet makes the
        // book count as damaged.
        while (!xml.atEnd() && sheetRefs.size() <= kMaxSheets) {
            xml.readNext();
            if (!xml.isStartElement() || xml.name() != QLatin1String("sheet"))
                continue;
            QString rid;
            // The id is matched by its local name, so a prefixed attribute such as r:id is found
            // whatever its prefix.
            for (const QXmlStreamAttribute& attr : xml.attributes())
                if (attr.name() == QLatin1String("id"))
                    rid = attr.value().toString();
            sheetRefs.append({xml.attributes().value(QLatin1String("name")).toString(), rid});
        }
        if (xml.hasError() || sheetRefs.isEmpty() || sheetRefs.size() > kMaxSheets) {
            m_error = QStringLiteral("книга повреждена");
            return false;
        }
    }

    QHash<QString, QString> targets;
    QString stylesPart = QStringLiteral("xl/styles.xml");
    // Relationship targets are resolved against xl, the folder of workbook.xml; the styles part is
    // the target whose Type ends in /styles, or xl/styles.xml when there is none.
    if (!readPart(zip.get(), QStringLiteral("xl/_rels/workbook.xml.rels"), bytes)) {
        m_error = QStringLiteral("в книге нет связей листов");
        return false;
    }
    {
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement() || xml.name() != QLatin1String("Relationship"))
                continue;
            const QString target = resolveTarget(
                QStringLiteral("xl"), xml.attributes().value(QLatin1String("Target")).toString());
            targets.insert(xml.attributes().value(QLatin1String("Id")).toString(), target);
            if (xml.attributes().value(QLatin1String("Type")).endsWith(QLatin1String("/styles")))
                stylesPart = target;
        }
        if (xml.hasError()) {
            m_error = QStringLiteral("связи листов книги повреждены");
            return false;
        }
    }

    QStringList shared;
    // Shared strings are optional; without them any cell typed s fails below as an invalid index.
    if (readPart(zip.get(), QStringLiteral("xl/sharedStrings.xml"), bytes)) {
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("si"))
                shared.append(readRichText(xml));
        }
        if (xml.hasError()) {
            m_error = QStringLiteral("общие строки книги повреждены");
            return false;
        }
    }

    // Styles only say which numbers are dates; a workbook without them has none.
    QList<DateKind> styleKinds;
    if (readPart(zip.get(), stylesPart, bytes))
        styleKinds = readStyles(bytes);

    for (const auto& [name, rid] : sheetRefs) {
        Sheet sheet;
        sheet.name = name;
        const QString part = targets.value(rid);
        if (part.isEmpty() || !readPart(zip.get(), part, bytes)) {
            m_error = QStringLiteral("нет листа ") + name;
            return false;
        }
        QXmlStreamReader xml(bytes);
        // nextRow and nextCol place rows and cells that have no r attribute: each cell follows the
        // previous one in its row.
        int nextRow = 0;
        int nextCol = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            const auto a = xml.attributes();
            if (xml.name() == QLatin1String("col")) {
                const int min = a.value(QLatin1String("min")).toInt();
                const int max = qMin(a.value(QLatin1String("max")).toInt(), kMaxColumns);
                bool ok = false;
                const double w = a.value(QLatin1String("width")).toDouble(&ok);
                // max is clamped first, then ranges that are reversed, start below column 1 or
                // span 256 or more columns are ignored; e.g. min 16200 with max 99999 is kept as
                // 16200..16384.
                if (ok && min >= 1 && max >= min && max - min < 256)
                    for (int c = min; c <= max; ++c)
                        sheet.columnWidths.append({c - 1, w});
            } else if (xml.name() == QLatin1String("row")) {
                bool ok = false;
                const int r = a.value(QLatin1String("r")).toInt(&ok);
                // A row with no valid r follows the previous row only if that row had a cell:
                // after index 3 with cells it gets 4, after an empty index 3 it reuses 3.
                nextRow = ok && r >= 1 && r <= kMaxRows ? r - 1 : nextRow + (nextCol ? 1 : 0);
                nextCol = 0;
            } else if (xml.name() == QLatin1String("c")) {
                Cell cell;
                cell.row = nextRow;
                cell.column = nextCol;
                const QString ref = a.value(QLatin1String("r")).toString();
                // A cell's r attribute overrides the running position; a malformed one fails the
                // whole read.
                if (!ref.isEmpty() && !parseCellRef(ref, cell.row, cell.column)) {
                    m_error = QStringLiteral("неверная ссылка на ячейку на листе ") + name;
                    return false;
                }
                nextCol = cell.column + 1;
                const QString type = a.value(QLatin1String("t")).toString();
                QString raw;
                bool haveValue = false;
                // Reads up to the cell's end tag: v holds the value and is holds inline rich text.
                // A cell with neither, such as a styled empty cell or a formula with no stored
                // value, is skipped.
                while (!xml.atEnd()) {
                    xml.readNext();
                    if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                        break;
                    if (!xml.isStartElement())
                        continue;
                    if (xml.name() == QLatin1String("v")) {
                        raw = xml.readElementText();
                        haveValue = true;
                    } else if (xml.name() == QLatin1String("is")) {
                        raw = readRichText(xml);
                        haveValue = true;
                    }
                }
                if (!haveValue)
                    continue;
                if (type == QLatin1String("s")) {
                    bool ok = false;
                    const int idx = raw.toInt(&ok);
                    if (!ok || idx < 0 || idx >= shared.size()) {
                        m_error = QStringLiteral("неверная общая строка на листе ") + name;
                        return false;
                    }
                    cell.value = shared[idx];
                } else if (type == QLatin1String("b")) {
                    cell.value = raw.trimmed() == QLatin1String("1");
                } else if (type == QLatin1String("str") || type == QLatin1String("inlineStr") ||
                           type == QLatin1String("e") || type == QLatin1String("d")) {
                    cell.value = raw;
                } else {
                    bool ok = false;
                    const double d = raw.toDouble(&ok);
                    const DateKind kind =
                        styleKinds.value(a.value(QLatin1String("s")).toInt(), DateKind::None);
                    // A number becomes a date only when its style index maps to a date kind and
                    // the serial lies from 0 up to 2958466; a missing or out-of-range style index
                    // gives None through value(). Text that is not a number stays text.
                    cell.value =
                        !ok ? QVariant(raw)
                        : kind != DateKind::None && std::isfinite(d) && d >= 0 && d < 2958466
                            ? fromSerial(d, kind)
                            : QVariant(d);
                }
                sheet.cells.append(cell);
            }
        }
        if (xml.hasError()) {
            m_error = QStringLiteral("поврежден лист ") + name;
            return false;
        }
        m_sheets.append(sheet);
    }
    return true;
}

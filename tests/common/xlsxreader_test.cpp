/*
 * Exercises XlsxReader on workbooks built byte by byte as a stored, uncompressed zip, then has
 * XlsxExport write a sheet into the same file and reads it again to see that the earlier sheets
 * survive. storedZip builds the archive with crc32 and put, and writeFile places it in a temporary
 * home. cellAt looks up one cell of a sheet that has been read. Damaged archives must be refused
 * by both the reader and the exporter, and the file must keep its exact bytes.
 */
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include "common/xlsxexport.h"
#include "common/xlsxreader.h"
#include "support/temphome.h"

namespace {
// Computes a bitwise CRC-32 over the bytes, as the zip records below store it. It starts with all
// bits set, shifts each byte in one bit at a time and inverts the result at the end.
quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data) {
        crc ^= quint8(ch);
        // In the loop, 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise. The
        // polynomial is therefore XORed in only after a shift that drops a 1.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Appends the raw bytes of v in little-endian order, the byte order the zip records use, whatever
// the host's own order is.
template <typename T> void put(QByteArray& out, T v)
{
    v = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// A stored (uncompressed) zip, as a spreadsheet program of another maker might leave it.
QByteArray storedZip(const QList<QPair<QByteArray, QByteArray>>& files)
{
    QByteArray out, central;
    for (const auto& [name, data] : files) {
        // The offset of this file's header within the archive is recorded in its central entry, so
        // a reader can find the data from the listing.
        const quint32 offset = quint32(out.size());
        const quint32 crc = crc32(data);
        // The header written ahead of each file's name and data carries the CRC and gives the data
        // size twice, since stored data keeps its size.
        put<quint32>(out, 0x04034b50);
        put<quint16>(out, 20);
        put<quint16>(out, 0);
        put<quint16>(out, 0);
        put<quint32>(out, 0);
        put<quint32>(out, crc);
        put<quint32>(out, quint32(data.size()));
        put<quint32>(out, quint32(data.size()));
        put<quint16>(out, quint16(name.size()));
        put<quint16>(out, 0);
        out += name + data;
        // A matching entry for the central listing is collected separately and appended after all
        // file data. It repeats the CRC and sizes and ends with the local header's offset.
        put<quint32>(central, 0x02014b50);
        put<quint16>(central, 20);
        put<quint16>(central, 20);
        put<quint16>(central, 0);
        put<quint16>(central, 0);
        put<quint32>(central, 0);
        put<quint32>(central, crc);
        put<quint32>(central, quint32(data.size()));
        put<quint32>(central, quint32(data.size()));
        put<quint16>(central, quint16(name.size()));
        put<quint32>(central, 0);
        put<quint16>(central, 0);
        put<quint16>(central, 0);
        put<quint32>(central, 0);
        put<quint32>(central, offset);
        central += name;
    }
    // The listing starts right after the last file's data. The closing record gives the entry
    // count twice, the listing's size and this offset.
    const quint32 centralOffset = quint32(out.size());
    out += central;
    put<quint32>(out, 0x06054b50);
    put<quint32>(out, 0);
    put<quint16>(out, quint16(files.size()));
    put<quint16>(out, quint16(files.size()));
    put<quint32>(out, quint32(central.size()));
    put<quint32>(out, centralOffset);
    put<quint16>(out, 0);
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Searches the sheet's cells linearly by zero-based row and column. A missing cell yields an
// invalid QVariant, which compares unequal to any expected value.
QVariant cellAt(const XlsxReader::Sheet& s, int row, int col)
{
    for (const XlsxReader::Cell& c : s.cells)
        if (c.row == row && c.column == col)
            return c.value;
    return {};
}

// The sheets are bound to parts by the relationship ids rId7 and rId8, so the reader must resolve
// them through the relationships part rather than by position.
const QByteArray kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"
 xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="Итоги" sheetId="1" r:id="rId7"/><sheet name="Персонал" sheetId="2" r:id="rId8"/></sheets>
</workbook>)";
// One target is absolute from the archive root and the other is relative to xl/, and both must
// lead to parts present in the archive.
const QByteArray kRels =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId7" Type="worksheet" Target="/xl/worksheets/first.xml"/>
<Relationship Id="rId8" Type="worksheet" Target="worksheets/second.xml"/>
</Relationships>)";
// The second item is split into formatted runs whose texts join into one string. It also has
// phonetic text that must not be appended, so index 1 reads "Иванов".
const QByteArray kShared =
    R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<si><t>Склад</t></si>
<si><r><t>Ива</t></r><r><rPr><b/></rPr><t>нов</t></r><rPh><t>ignored</t></rPh></si>
</sst>)";
// The first two cells of row 3 carry no reference, so they take columns A and B. E3 holds a
// formula whose cached value 85 is what gets read. The single cols element covers columns 1 to 2
// and so yields two widths.
const QByteArray kFirst =
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<cols><col min="1" max="2" width="15.7109375" customWidth="1"/></cols>
<sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>42.5</v></c><c r="C1" t="b"><v>1</v></c></row>
<row r="3"><c t="inlineStr"><is><t>строка</t></is></c><c t="str"><f>A1&amp;""</f><v>Склад</v></c><c r="E3"><f>B1*2</f><v>85</v></c></row>
</sheetData></worksheet>)";
const QByteArray kSecond =
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<sheetData><row r="2"><c r="B2" t="s"><v>1</v></c></row></sheetData></worksheet>)";
} // namespace

TEST(XlsxReader, ReadsWorkbooksOfOtherMakersAndCarriesThemOver)
{
    TempHome home;
    const QString path = home.file("other.xlsx");
    writeFile(path, storedZip({{"xl/workbook.xml", kWorkbook},
                               {"xl/_rels/workbook.xml.rels", kRels},
                               {"xl/sharedStrings.xml", kShared},
                               {"xl/worksheets/first.xml", kFirst},
                               {"xl/worksheets/second.xml", kSecond}}));
    XlsxReader book;
    // Results use zero-based indexes: A1 is (0, 0) and E3 is (2, 4).
    ASSERT_TRUE(book.read(path)) << book.error().toStdString();
    ASSERT_EQ(book.sheets().size(), 2);
    const XlsxReader::Sheet& first = book.sheets()[0];
    EXPECT_EQ(first.name, "Итоги");
    EXPECT_EQ(cellAt(first, 0, 0), QVariant("Склад"));
    EXPECT_EQ(cellAt(first, 0, 1), QVariant(42.5));
    EXPECT_EQ(cellAt(first, 0, 2), QVariant(true));
    EXPECT_EQ(cellAt(first, 2, 0), QVariant("строка")); // no reference: the next column
    EXPECT_EQ(cellAt(first, 2, 1), QVariant("Склад"));  // a formula gives its value
    EXPECT_EQ(cellAt(first, 2, 4), QVariant(85.0));
    EXPECT_EQ(first.columnWidths.size(), 2);
    // B2 on the second sheet is shared string 1, whose runs join into one string.
    EXPECT_EQ(cellAt(book.sheets()[1], 1, 1), QVariant("Иванов"));

    // Exporting into it keeps both sheets and their values; the clashing name is numbered.
    XlsxExport out;
    out.sheetName = "Персонал";
    out.headers = {"ФИО", "Работает"};
    out.widths = {20, 10};
    out.rows = {{"Петров", true}, {"Сидоров", false}};
    // The target already has a sheet named "Персонал", so the exported sheet gets a numbered
    // suffix.
    ASSERT_TRUE(out.write(path)) << out.error().toStdString();
    EXPECT_EQ(out.writtenSheetName(), "Персонал_1");
    XlsxReader after;
    ASSERT_TRUE(after.read(path)) << after.error().toStdString();
    ASSERT_EQ(after.sheets().size(), 3);
    EXPECT_EQ(cellAt(after.sheets()[0], 0, 2), QVariant(true));
    EXPECT_EQ(cellAt(after.sheets()[0], 2, 4), QVariant(85.0));
    EXPECT_EQ(cellAt(after.sheets()[1], 1, 1), QVariant("Иванов"));
    EXPECT_EQ(after.sheets()[2].name, "Персонал_1");
    // Exported rows start below the header row. The bool column is written as the words "Да" and
    // "Нет", which read back as strings.
    EXPECT_EQ(cellAt(after.sheets()[2], 1, 1), QVariant("Да"));
    EXPECT_EQ(cellAt(after.sheets()[2], 2, 1), QVariant("Нет"));
}

TEST(XlsxReader, DamagedWorkbooksAreRefusedNotGuessed)
{
    TempHome home;
    // Each case fails at a different stage: no data at all, no workbook part, unparsable XML, a
    // relationship target absent from the archive, and a shared-string index with no shared
    // strings part.
    const QList<QPair<const char*, QByteArray>> cases = {
        {"empty file", QByteArray()},
        {"no workbook part", storedZip({{"hello.txt", "hi"}})},
        {"broken xml", storedZip({{"xl/workbook.xml", "<workbook><sheets><sheet name="},
                                  {"xl/_rels/workbook.xml.rels", kRels}})},
        {"missing sheet part",
         storedZip({{"xl/workbook.xml", kWorkbook}, {"xl/_rels/workbook.xml.rels", kRels}})},
        {"shared string out of range", storedZip({{"xl/workbook.xml", kWorkbook},
                                                  {"xl/_rels/workbook.xml.rels", kRels},
                                                  {"xl/worksheets/first.xml", kFirst},
                                                  {"xl/worksheets/second.xml", kSecond}})},
    };
    for (const auto& [what, bytes] : cases) {
        const QString path = home.file("bad.xlsx");
        writeFile(path, bytes);
        XlsxReader book;
        EXPECT_FALSE(book.read(path)) << what;
        EXPECT_FALSE(book.error().isEmpty()) << what;
        // The exporter writes into the existing file, so the same damage must stop the write as
        // well.
        XlsxExport out;
        out.sheetName = "Персонал";
        out.headers = {"A"};
        EXPECT_FALSE(out.write(path)) << what;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Neither the failed read nor the failed write may change the file's bytes.
        EXPECT_EQ(f.readAll(), bytes) << what; // left as it was
    }
}

TEST(XlsxReader, DateFormattedNumbersReadAsDatesAndSurviveARewrite)
{
    TempHome home;
    const QString path = home.file("dates.xlsx");
    // A cell's s index picks a cellXfs entry in order: s=1 is built-in format 14, s=2 is the
    // custom hh:mm, s=3 is a format whose only letters are inside quotes, and s=0 is format 0.
    const QByteArray styles =
        R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts><numFmt numFmtId="164" formatCode="hh:mm"/><numFmt numFmtId="165" formatCode="0.0&quot; days&quot;"/></numFmts>
<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/></cellXfs>
</styleSheet>)";
    const QByteArray sheet =
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" s="1"><v>45627</v></c><c r="B1" s="2"><v>0.375</v></c><c r="C1" s="3"><v>2.5</v></c><c r="D1" s="0"><v>7</v></c></row>
</sheetData></worksheet>)";
    const QByteArray workbook =
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"
 xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="Даты" sheetId="1" r:id="rId1"/></sheets></workbook>)";
    const QByteArray rels =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>)";
    writeFile(path, storedZip({{"xl/workbook.xml", workbook},
                               {"xl/_rels/workbook.xml.rels", rels},
                               {"xl/styles.xml", styles},
                               {"xl/worksheets/sheet1.xml", sheet}}));
    const auto check = [](const XlsxReader::Sheet& s) {
        // Serial 45627, counted in days from 1899-12-30 in the usual spreadsheet scheme, lands on
        // 2024-12-01.
        EXPECT_EQ(cellAt(s, 0, 0), QVariant(QDate(2024, 12, 1)));
        // 0.375 of a day is 9 hours, and it reads as a time because the format has hours and
        // minutes but no date.
        EXPECT_EQ(cellAt(s, 0, 1), QVariant(QTime(9, 0)));
        EXPECT_EQ(cellAt(s, 0, 2), QVariant(2.5)); // letters in quotes are no date
        // Format 0 keeps 7 a plain number, which is returned as a double.
        EXPECT_EQ(cellAt(s, 0, 3), QVariant(7.0));
    };
    XlsxReader book;
    ASSERT_TRUE(book.read(path)) << book.error().toStdString();
    check(book.sheets()[0]);

    // Carried over into a new workbook with a sheet of date and time values of its own.
    XlsxExport out;
    out.sheetName = "Журнал";
    out.headers = {"Дата", "Время", "Отметка"};
    // A leap day, the last second of a day and a date with a time must each read back as their own
    // type.
    out.rows = {{QDate(2024, 2, 29), QTime(23, 59, 59), QDateTime({2024, 3, 1}, {7, 30})}};
    ASSERT_TRUE(out.write(path)) << out.error().toStdString();
    XlsxReader after;
    ASSERT_TRUE(after.read(path)) << after.error().toStdString();
    // The original sheet comes first and the new one second. check() runs again, so the rewrite
    // must keep the date styles.
    ASSERT_EQ(after.sheets().size(), 2);
    check(after.sheets()[0]);
    EXPECT_EQ(cellAt(after.sheets()[1], 1, 0), QVariant(QDate(2024, 2, 29)));
    EXPECT_EQ(cellAt(after.sheets()[1], 1, 1), QVariant(QTime(23, 59, 59)));
    EXPECT_EQ(cellAt(after.sheets()[1], 1, 2), QVariant(QDateTime({2024, 3, 1}, {7, 30})));
}

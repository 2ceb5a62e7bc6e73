/*
 * Tests finer ReportEngine layout: nested groups that break pages and show their values in the
 * page header, suppression of repeated values, picture sizing and form-style cards with sub-detail
 * tables, printing a page range, and wrapping of long cell texts. textsOf collects item texts by
 * band, jpeg makes solid images of a known pixel size, and defineAccessReport builds a two-level
 * grouped report whose rows per department decide how many pages it spans. The PDF checks run
 * pdfinfo or pdftotext and skip when those tools are absent.
 */
#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "common/reportengine.h"
#include "support/temphome.h"

namespace {
using Band = ReportEngine::Band;

QStringList textsOf(const ReportEngine::Page& page, Band band)
{
    QStringList out;
    for (const ReportEngine::Item& item : page.items)
        if (item.band == band)
            out << item.text;
    return out;
}

QByteArray jpeg(int w, int h)
{
    // A real JPEG encoded in memory, so imageSize decodes bytes of a known pixel size.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG");
    return bytes;
}

// Controllers, each with two departments and some rows: a page per controller.
void defineAccessReport(ReportEngine& report, int perDepartment)
{
    // Rows {device, department, person}, ordered by device and then by department: 4 ×
    // perDepartment rows.
    QList<QVariantList> rows;
    for (const QString& device : {QStringLiteral("Вход"), QStringLiteral("Склад")})
        for (const QString& dep : {QStringLiteral("Охрана"), QStringLiteral("Цех")})
            for (int i = 0; i < perDepartment; ++i)
                rows.append({device, dep, QStringLiteral("%1 %2").arg(dep).arg(i)});
    report.setRows(rows);
    report.columns = {{"Сотрудник", 2, 0}};
    // The device group differs from the department group only in its third flag; the first test
    // shows each device starting a new page.
    report.groups = {{0, "Устройство: ", true, true}, {1, "Подразделение: ", false, true}};
    report.pageNumberText = "Лист %1";
    report.footerText = "Дата печати : 05.03.2024";
}
} // namespace

TEST(ReportLayout, NestedGroupsBreakPagesAndShowTheirValuesInThePageHeader)
{
    ReportEngine report;
    defineAccessReport(report, 3);
    // With 3 rows per department each device fits on one page.
    ASSERT_EQ(report.prepare(), 2);
    const auto& pages = report.pages();
    EXPECT_EQ(textsOf(pages[0], Band::GroupHeader),
              QStringList({"Устройство: Вход", "Подразделение: Охрана", "Подразделение: Цех"}));
    EXPECT_EQ(textsOf(pages[1], Band::GroupHeader),
              QStringList({"Устройство: Склад", "Подразделение: Охрана", "Подразделение: Цех"}));
    // The page header joins the current group values with " / ".
    EXPECT_TRUE(textsOf(pages[0], Band::PageHeader).contains("Вход / Охрана"));
    EXPECT_TRUE(textsOf(pages[1], Band::PageHeader).contains("Склад / Охрана"));
    // footerText first, then pageNumberText with %1 replaced by the page number.
    EXPECT_EQ(textsOf(pages[1], Band::PageFooter),
              QStringList({"Дата печати : 05.03.2024", "Лист 2"}));

    // Long groups run over pages: a continued page names the values current at its top.
    defineAccessReport(report, 60);
    const int count = report.prepare();
    ASSERT_GT(count, 2);
    bool continued = false;
    for (int p = 0; p < count; ++p)
        continued =
            continued || textsOf(report.pages()[p], Band::PageHeader).contains("Вход / Цех");
    EXPECT_TRUE(continued);
}

// Rows 0–99 belong to person 0 and rows 100–199 to person 1; suppressKey 0 decides when a name
// repeats, and only the name column sets the fifth value of its definition.
TEST(ReportLayout, RepeatedValuesPrintOnAPersonsFirstRowAndOnEachPagesFirstRow)
{
    ReportEngine report;
    QList<QVariantList> rows;
    for (int i = 0; i < 200; ++i)
        rows.append({i / 100, QStringLiteral("Сотрудник %1").arg(i / 100),
                     QStringLiteral("Дверь %1").arg(i)});
    report.setRows(rows);
    report.columns = {{"Сотрудник", 1, 60, Qt::AlignLeft, true}, {"Помещение", 2, 0}};
    report.suppressKey = 0;
    const int count = report.prepare();
    ASSERT_GT(count, 3);
    int printedNames = 0;
    for (int p = 0; p < count; ++p) {
        const QStringList details = textsOf(report.pages()[p], Band::Detail);
        ASSERT_FALSE(details.isEmpty());
        EXPECT_FALSE(details[0].isEmpty()) << "first row of page " << p + 1;
        // Details alternate name and room per row, so even indices are name cells.
        for (int i = 0; i < details.size(); i += 2)
            printedNames += details[i].isEmpty() ? 0 : 1;
    }
    // Once per page plus once where the second person starts mid-page.
    EXPECT_EQ(printedNames, count + 1);
}

TEST(ReportLayout, PicturesScaleIntoTheirBoxAndUnreadableOnesAreLeftOut)
{
    // Converts 96-dpi pixels to millimetres.
    constexpr double mm = 25.4 / 96.0;
    // The box holds 130 × 160 pixels: a 260 × 160 image halves to fit the width, a 100 × 320 one
    // halves to fit the height, a smaller one keeps its size, and undecodable or empty bytes give
    // an empty size.
    struct Case
    {
        QByteArray bytes;
        QSizeF expected;
    } cases[] = {
        {jpeg(100, 80), {100 * mm, 80 * mm}},  // small: as it is
        {jpeg(260, 160), {130 * mm, 80 * mm}}, // too wide: 130 / 260
        {jpeg(100, 320), {50 * mm, 160 * mm}}, // too high: 160 / 320
        {QByteArray("not a picture"), {}},     // undecodable
        {QByteArray(), {}},                    // none
    };
    for (const Case& c : cases) {
        const QSizeF size = ReportEngine::imageSize(c.bytes);
        EXPECT_NEAR(size.width(), c.expected.width(), 1e-6);
        EXPECT_NEAR(size.height(), c.expected.height(), 1e-6);
    }

    // A card per row: the form, its picture when readable, and two tables under it.
    ReportEngine report;
    report.setRows({{1, "Иванов"}, {2, "Петров"}});
    report.detailAsForm = true;
    report.columns = {{"Таб №", 0}, {"ФАМИЛИЯ", 1}};
    // The single group on the card number, with its third flag set as for devices, puts each card
    // on its own page, so two rows give two pages.
    report.groups = {{0, QString(), true, false, false}};
    // Row 0 gets a readable picture and row 1 broken bytes, so only the first page has an Image
    // item.
    report.image = [&](int row) { return row == 0 ? jpeg(260, 160) : QByteArray("broken"); };
    // Each table is {columns, a function giving that card's rows, an empty string}; the first
    // yields one row whose value depends on the card (180, 181).
    report.subDetails = {
        {{{"Поле", 0, 50}, {"Значение", 1, 0}},
         [](int row) {
             return QList<QVariantList>{{"Рост", 180 + row}};
         },
         QString()},
        {{{"№ пропуска", 0, 0}}, [](int) { return QList<QVariantList>{{"1-101"}}; }, QString()}};
    ASSERT_EQ(report.prepare(), 2);
    for (int p = 0; p < 2; ++p) {
        int images = 0;
        for (const auto& item : report.pages()[p].items)
            images += item.band == Band::Image ? 1 : 0;
        EXPECT_EQ(images, p == 0 ? 1 : 0);
        const QStringList sub = textsOf(report.pages()[p], Band::SubDetail);
        // Each table's captions, then its values, in order.
        EXPECT_EQ(sub, QStringList({"Поле", "Значение", "Рост", QString::number(180 + p),
                                    "№ пропуска", "1-101"}));
    }
    TempHome home;
    EXPECT_TRUE(report.writePdf(home.file("cards.pdf")));
}

TEST(ReportLayout, PrintsAPageRangeOnly)
{
    ReportEngine report;
    defineAccessReport(report, 60);
    const int count = report.prepare();
    ASSERT_GE(count, 3);
    TempHome home;
    const QString path = home.file("range.pdf");
    // Pages 2 through 3 inclusive; a reversed range is refused.
    ASSERT_TRUE(report.writePdf(path, 2, 3));
    EXPECT_FALSE(report.writePdf(home.file("none.pdf"), 3, 2));
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
        GTEST_SKIP() << "pdfinfo is not installed";
    // Reads the "Pages:" line of pdfinfo's output; -1 if none is found.
    auto pagesOf = [](const QString& file) {
        QProcess p;
        p.start("pdfinfo", {file});
        p.waitForFinished();
        for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
            if (l.startsWith("Pages:"))
                return l.mid(6).trimmed().toInt();
        return -1;
    };
    EXPECT_EQ(pagesOf(path), 2);
}

// A cell text too long for its column breaks into lines and its row grows: the next row starts
// under the longest cell. A word wider than its column breaks inside; a page header too long
// for its place shrinks. Nothing is cut, on the page model or in the PDF.
TEST(ReportLayout, LongTextsBreakIntoLinesAndTheirRowGrows)
{
    ReportEngine report;
    const QString door1 = "Помещение с замком N 1 корпуса административного здания";
    const QString door4 = "Помещение с замком N 4 корпуса административного здания";
    const QString word = "ОченьДлинноеСловоБезПробеловКотороеНеПомещается";
    // The fourth value of each row is the group field; the columns print only the first three.
    report.setRows({{"08:00", door1, word, "Группа А"},
                    {"08:01", door4, "Вход", "Группа А"},
                    {"08:02", "Склад", "Выход", "Группа А"}});
    report.pageHeader = "Журнал событий за период  с 04 мар. 2024 по 04 мар. 2024 года";
    report.columns = {{"Время", 0, 15}, {"Помещение", 1, 40}, {"Событие", 2, 25}};
    report.groups = {{3, "Группа: ", false, true}};
    report.pageSize = {120, 150}; // narrow: the header's group text must give way
    report.groups[0].caption = "Группа: ";
    // rows() gives a list to edit and set back: every group value becomes the same long text, so
    // all three rows stay in one group whose value must fit the page header.
    QList<QVariantList> rows = report.rows();
    for (QVariantList& r : rows)
        r[3] = "Очень длинное название группы, которое не помещается в заголовок страницы";
    report.setRows(rows);
    ASSERT_EQ(report.prepare(), 1);
    const ReportEngine::Page& page = report.pages()[0];
    // Texts cut on page 0, joined; nothing may be listed.
    EXPECT_EQ(report.clippedTexts(0).join('|').toStdString(), "");

    auto item = [&](const QString& text) -> const ReportEngine::Item* {
        for (const ReportEngine::Item& i : page.items)
            if (i.text == text)
                return &i;
        return nullptr;
    };
    const ReportEngine::Item* first = item(door1);
    const ReportEngine::Item* second = item(door4);
    const ReportEngine::Item* longWord = item(word);
    ASSERT_TRUE(first && second && longWord);
    // Wrapping breaks at spaces, so joining lines with spaces gives door1 back; the long word
    // breaks inside, so its lines join with nothing.
    EXPECT_GE(first->lines.size(), 3);
    EXPECT_EQ(first->lines.join(' ').toStdString(), door1.toStdString());
    EXPECT_GE(longWord->lines.size(), 2);
    EXPECT_EQ(longWord->lines.join(QString()).toStdString(), word.toStdString());
    // The whole row is as high as its longest cell, and the next row starts below it.
    const ReportEngine::Item* time = item("08:00");
    ASSERT_TRUE(time);
    // Lines times the font size in points converted to millimetres (× 25.4 / 72) times 1.5 line
    // spacing, taken from the taller of the two wrapped cells.
    const double rowHeight = qMax(first->lines.size(), longWord->lines.size()) *
                             report.fontSize * 25.4 / 72.0 * 1.5;
    // The one-line time cell still gets the full row height.
    EXPECT_NEAR(time->rect.height(), rowHeight, 1e-6);
    EXPECT_NEAR(first->rect.height(), rowHeight, 1e-6);
    EXPECT_NEAR(second->rect.top(), first->rect.bottom(), 1e-6);
    // The page header's group text shrinks into the room between the name and the date.
    const QStringList header = textsOf(page, Band::PageHeader);
    // Three header items; the long group text between the name and the date is drawn with a scale
    // below 1.
    ASSERT_EQ(header.size(), 3);
    for (const ReportEngine::Item& i : page.items)
        if (i.band == Band::PageHeader && i.text == rows[0][3].toString())
            EXPECT_LT(i.scale, 1);

    TempHome home;
    const QString pdf = home.file("long.pdf");
    ASSERT_TRUE(report.writePdf(pdf));
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    QProcess p;
    p.start("pdftotext", {pdf, "-"});
    p.waitForFinished();
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // U+2026 is the ellipsis character; none may appear, so no text was shortened in the PDF.
    EXPECT_FALSE(text.contains(QChar(0x2026))) << text.toStdString();
    QString joined = text;
    // Whitespace is removed on both sides so line breaks inside cells do not affect the match.
    joined.remove(QRegularExpression("\\s"));
    for (const QString& t : {door1, door4, word})
        EXPECT_TRUE(joined.contains(QString(t).remove(' '))) << text.toStdString();
}

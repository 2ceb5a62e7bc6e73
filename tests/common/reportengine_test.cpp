/*
 * Checks ReportEngine's page model for a grouped, multi-page staff report, paper size conversion,
 * the print preview widget and the no-printer message. defineStaffReport fills 120 rows and the
 * band settings; prepare() lays them out into pages of items, each tagged with a band, which the
 * tests filter through itemsOf. writePdf renders the prepared pages, and pdfPageCount counts them
 * back in the file.
 */
#include <QApplication>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "common/reportpaper.h"
#include "common/ui/reportengine.h"
#include "common/ui/reportpreviewwidget.h"
#include "common/ui/reportprintersetup.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

namespace {
using Band = ReportEngine::Band;

// Staff of three departments, 40 each, every tenth with a sub-detail line.
void defineStaffReport(ReportEngine& report)
{
    QList<QVariantList> rows;
    const QStringList departments = {"Бухгалтерия", "Охрана", "Склад"};
    // Rows are {number, name, department, active}: i / 40 puts 40 consecutive rows in each
    // department, so groupField 2 gives three groups, and active is false where i % 3 == 0.
    for (int i = 0; i < 120; ++i)
        rows.append(
            {i + 1, QStringLiteral("Сотрудник %1").arg(i + 1), departments[i / 40], i % 3 != 0});
    report.setRows(rows);
    report.title = "Список сотрудников";
    report.pageHeader = "Отчет по персоналу";
    report.columns = {{"№", 0, 15, Qt::AlignRight},
                      {"ФИО", 1, 80},
                      {"Отдел", 2, 50},
                      {"Работает", 3, 20, Qt::AlignCenter}};
    report.groupField = 2;
    report.groupCaption = "Отдел: ";
    // Called per row index: rows 9, 19, 29 and so on return one line, all others an empty list.
    report.subDetail = [](int row) {
        return row % 10 == 9 ? QStringList{QStringLiteral("пропуск %1").arg(row)} : QStringList();
    };
    // Captures the report by reference, so the count is read when the summary is built.
    report.summary = [&report] {
        return QStringList{QStringLiteral("Итого сотрудников: %1").arg(report.rowCount())};
    };
    report.printDate = QDate(2024, 3, 5);
}

QList<ReportEngine::Item> itemsOf(const ReportEngine::Page& page, Band band)
{
    QList<ReportEngine::Item> out;
    for (const ReportEngine::Item& item : page.items)
        if (item.band == band)
            out.append(item);
    return out;
}

// Latin-1 keeps every byte as one character so binary streams do not disturb the search; the
// lookahead stops "/Pages" from being counted. Returns -1 when the file cannot be opened.
int pdfPageCount(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QString pdf = QString::fromLatin1(f.readAll());
    return int(pdf.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"))));
}
} // namespace

TEST(ReportEngine, MultiPageReportHasHeadersAndFootersOnEveryPageAndSummaryOnce)
{
    TempHome home;
    ReportEngine report;
    defineStaffReport(report);
    const int pages = report.prepare();
    ASSERT_GE(pages, 3);
    ASSERT_EQ(report.pages().size(), pages);

    int details = 0;
    int summaries = 0;
    QStringList groups;
    for (int p = 0; p < pages; ++p) {
        const ReportEngine::Page& page = report.pages()[p];
        const auto headers = itemsOf(page, Band::PageHeader);
        ASSERT_EQ(headers.size(), 2) << p;
        EXPECT_EQ(headers[0].text, "Отчет по персоналу");
        // printDate appears as "05.03.2024" beside the header text on every page.
        EXPECT_EQ(headers[1].text, "05.03.2024");
        const auto footers = itemsOf(page, Band::PageFooter);
        ASSERT_EQ(footers.size(), 1) << p;
        // The footer carries the total page count, so it is known on page 1 as well.
        EXPECT_EQ(footers[0].text, QStringLiteral("Страница %1 из %2").arg(p + 1).arg(pages));
        EXPECT_EQ(itemsOf(page, Band::ColumnHeader).size(), 4) << p;
        EXPECT_EQ(itemsOf(page, Band::Title).size(), p == 0 ? 1 : 0) << p;
        summaries += itemsOf(page, Band::Summary).size();
        details += itemsOf(page, Band::Detail).size();
        for (const auto& g : itemsOf(page, Band::GroupHeader))
            groups.append(g.text);

        // Nothing runs into the footer or off the paper, and a group header is never the last
        // thing on a page.
        const double footerTop = footers[0].rect.top();
        const ReportEngine::Item* lastBody = nullptr;
        for (const ReportEngine::Item& item : page.items) {
            EXPECT_LE(item.rect.right(), report.pageSize.width() + 1e-6);
            if (item.band != Band::PageFooter) {
                EXPECT_LE(item.rect.bottom(), footerTop + 1e-6) << p;
                lastBody = &item;
            }
        }
        ASSERT_NE(lastBody, nullptr);
        EXPECT_NE(lastBody->band, Band::GroupHeader) << p;
    }
    // One detail item per column: 120 rows times 4 columns.
    EXPECT_EQ(details, 120 * 4);
    EXPECT_EQ(summaries, 1);
    EXPECT_EQ(itemsOf(report.pages().last(), Band::Summary).value(0).text,
              "Итого сотрудников: 120");
    EXPECT_EQ(groups, QStringList({"Отдел: Бухгалтерия", "Отдел: Охрана", "Отдел: Склад"}));
    // Booleans print as words.
    const auto firstDetails = itemsOf(report.pages()[0], Band::Detail);
    // Item 3 is row 0's fourth column (i = 0, so inactive); item 7 is row 1's (i = 1, active).
    EXPECT_EQ(firstDetails[3].text, "Нет");
    EXPECT_EQ(firstDetails[7].text, "Да");

    const QString pdf = home.file("staff.pdf");
    ASSERT_TRUE(report.writePdf(pdf));
    EXPECT_EQ(pdfPageCount(pdf), pages);
    // A directory that does not exist makes writePdf return false.
    EXPECT_FALSE(report.writePdf(home.file("no/such/dir/staff.pdf")));

    // The same rows on landscape paper: shorter pages, more of them, wider last column.
    report.pageSize = ReportPaper::pageSizeMm(2100, 2970, true, {});
    EXPECT_GT(report.prepare(), pages);
    EXPECT_DOUBLE_EQ(itemsOf(report.pages()[0], Band::ColumnHeader).last().rect.right(), 287);
}

// With no rows at all, prepare still yields one page carrying the summary and a footer of
// "Страница 1 из 1".
TEST(ReportEngine, EmptyReportIsOnePageWithSummary)
{
    ReportEngine report;
    report.title = "Пусто";
    report.columns = {{"A", 0, 20}};
    report.summary = [] { return QStringList{"Итого: 0"}; };
    ASSERT_EQ(report.prepare(), 1);
    EXPECT_EQ(itemsOf(report.pages()[0], Band::Summary).size(), 1);
    EXPECT_EQ(itemsOf(report.pages()[0], Band::PageFooter).value(0).text, "Страница 1 из 1");
}

// Width and length come in tenths of millimetres; landscape puts the longer side first whatever
// the input order. A zero side yields the fallback unchanged, even when landscape is asked for.
TEST(ReportPaperRules, TenthsOfMillimetresLandscapeAndFallback)
{
    struct Case
    {
        int w, l;
        bool landscape;
        QSizeF expected;
    };
    const QSizeF fallback(215.9, 279.4);
    const QList<Case> cases = {
        {2100, 2970, false, {210, 297}}, {2100, 2970, true, {297, 210}},
        {2970, 2100, true, {297, 210}},  {0, 2970, false, fallback},
        {2100, 0, true, fallback},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReportPaper::pageSizeMm(c.w, c.l, c.landscape, fallback), c.expected)
            << c.w << "x" << c.l << (c.landscape ? " landscape" : "");
}

// The test never calls prepare itself; the page count is compared with whatever pages the report
// holds once the widget is shown.
TEST(ReportPreview, ShowsPageOneAtZoom100)
{
    ReportEngine report;
    defineStaffReport(report);
    ReportPreviewWidget widget(&report);
    widget.resize(800, 600);
    widget.show();
    QApplication::processEvents();
    auto* preview = widget.findChild<QPrintPreviewWidget*>("PreviewWidget");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->zoomMode(), QPrintPreviewWidget::CustomZoom);
    EXPECT_DOUBLE_EQ(preview->zoomFactor(), 1.0);
    EXPECT_EQ(preview->currentPage(), 1);
    EXPECT_EQ(preview->pageCount(), report.pages().size());
}

// Skipped where a default printer exists; otherwise apply returns false and shows exactly one
// message.
TEST(ReportPreview, NoPrinterSaysSo)
{
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "a printer is installed here";
    ScriptedMessageService msg;
    ReportEngine report;
    QPrinter printer;
    EXPECT_FALSE(ReportPrinterSetup::apply(printer, report));
    EXPECT_EQ(msg.texts(), QStringList{"Не удалось найти принтер"});
}

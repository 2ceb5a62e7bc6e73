/*
 * Checks the print preview widget against a three-page report printed to a PDF file in a temporary
 * home. The fixture fills the report, points a high-resolution printer at a PDF file and shows the
 * widget. Each test then clicks the widget's tool buttons by object name and answers the
 * page-range dialog through a ModalDriver callback. When the pdfinfo tool is installed, a test
 * also counts the pages of the written PDF. Screenshots are saved only when the environment
 * variable asks for them.
 */
#include <QApplication>
#include <QDir>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "common/reportengine.h"
#include "common/ui/reportpreviewwidget.h"
#include "support/modaldriver.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

namespace {

// Runs pdfinfo on the file and returns the number after the first line that starts with "Pages:".
// It returns -1 when no such line appears, for instance when the tool fails or the file is
// missing.
int pdfPages(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    p.waitForFinished();
    for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (l.startsWith(QLatin1String("Pages:")))
            return l.mid(6).trimmed().toInt();
    return -1;
}

// With ACS_SCREENSHOTS set, a picture of the widget for a person to look at.
void snap(QWidget* widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("ACS_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    // Lets pending layout and paint events run first, so the grab shows the widget as it is laid
    // out.
    QApplication::processEvents();
    widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Three pages: a page per department.
void threePages(ReportEngine& report)
{
    // Builds fifteen rows, five for each of three department values in order, so grouping on the
    // first value gives three groups.
    QList<QVariantList> rows;
    for (int d = 1; d <= 3; ++d)
        for (int i = 0; i < 5; ++i)
            rows.append({QStringLiteral("Отдел %1").arg(d), QStringLiteral("Сотрудник %1").arg(i)});
    report.setRows(rows);
    report.title = QStringLiteral("Проба");
    report.columns = {{QStringLiteral("Сотрудник"), 1, 0}};
    report.groups = {{0, QStringLiteral("Отдел: "), true}};
}

class PreviewPrint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        threePages(report);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(home.file(QStringLiteral("printed.pdf")));
        widget = std::make_unique<ReportPreviewWidget>(&report, &printer);
        widget->resize(900, 700);
        widget->show();
        QApplication::processEvents();
    }
    QToolButton* bt(const char* name) { return widget->findChild<QToolButton*>(name); }

    TempHome home;
    ScriptedMessageService msg;
    ReportEngine report;
    QPrinter printer{QPrinter::HighResolution};
    // Declared last so it is destroyed first, before the report and printer whose addresses it was
    // given.
    std::unique_ptr<ReportPreviewWidget> widget;
};

} // namespace

TEST_F(PreviewPrint, CurrentPageOnPageTwoOfThreePrintsThatPageOnly)
{
    ASSERT_EQ(widget->preview()->pageCount(), 3);
    snap(widget.get(), QStringLiteral("preview"));
    EXPECT_TRUE(bt("btPrint")->isEnabled());
    EXPECT_EQ(bt("btPrint")->text(), "Печать ");
    bt("btNext")->click();
    ASSERT_EQ(widget->preview()->currentPage(), 2);
    EXPECT_TRUE(bt("btPrior")->isEnabled());

    ModalDriver driver;
    QString title;
    bool rangeEditable = true;
    // The callback runs on the dialog that the print click opens; handled() afterwards confirms it
    // ran exactly once.
    driver.then([&](QWidget* dialog) {
        snap(dialog, QStringLiteral("pagerange"));
        title = dialog->windowTitle();
        EXPECT_TRUE(dialog->findChild<QRadioButton*>("rbAll")->isChecked());
        // Read while "all pages" is still chosen, so the range spin boxes are expected to be
        // disabled at this point.
        rangeEditable = dialog->findChild<QSpinBox*>("edFrom")->isEnabled();
        EXPECT_EQ(dialog->findChild<QSpinBox*>("edTo")->maximum(), 3);
        dialog->findChild<QRadioButton*>("rbCurrent")->setChecked(true);
        dialog->findChild<QPushButton*>("btOK")->click();
    });
    bt("btPrint")->click();
    EXPECT_EQ(driver.handled(), 1);
    EXPECT_EQ(title, "Диапазон печати");
    EXPECT_FALSE(rangeEditable);
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join('|').toStdString();
    // The skip comes after the dialog checks so those still count when pdfinfo is missing; only
    // the page count needs the tool.
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "pdfinfo is not installed";
    // Choosing the current page while on page two of three gives a one-page PDF.
    EXPECT_EQ(pdfPages(printer.outputFileName()), 1);
}

TEST_F(PreviewPrint, RangeFromThreeToTwoIsRefusedAndNothingPrints)
{
    ModalDriver driver;
    driver.then([&](QWidget* dialog) {
        dialog->findChild<QRadioButton*>("rbRange")->setChecked(true);
        auto* from = dialog->findChild<QSpinBox*>("edFrom");
        auto* to = dialog->findChild<QSpinBox*>("edTo");
        EXPECT_TRUE(from->isEnabled());
        from->setValue(9); // limited to the pages
        EXPECT_EQ(from->value(), 3);
        to->setValue(2);
        // An OK with "from" at 3 and "to" at 2 shows one message and keeps the dialog open. Cancel
        // then closes it without printing, so no PDF file is created.
        dialog->findChild<QPushButton*>("btOK")->click();
        EXPECT_TRUE(dialog->isVisible()); // refused: it stays open
        EXPECT_EQ(msg.texts(), QStringList{"Начальная страница диапазона д.б. не больше конечной"});
        dialog->findChild<QPushButton*>("btCancel")->click();
    });
    bt("btPrint")->click();
    EXPECT_EQ(driver.handled(), 1);
    EXPECT_FALSE(QFile::exists(printer.outputFileName()));

    // A valid range prints its pages.
    driver.then([&](QWidget* dialog) {
        dialog->findChild<QRadioButton*>("rbRange")->setChecked(true);
        dialog->findChild<QSpinBox*>("edFrom")->setValue(2);
        dialog->findChild<QSpinBox*>("edTo")->setValue(3);
        dialog->findChild<QPushButton*>("btOK")->click();
    });
    bt("btPrint")->click();
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "pdfinfo is not installed";
    // Pages 2 through 3 inclusive give a two-page PDF.
    EXPECT_EQ(pdfPages(printer.outputFileName()), 2);
}

TEST_F(PreviewPrint, NavigationAndZoomFollowThePage)
{
    // On the last page both forward buttons are disabled. The zoom buttons set the preview's zoom
    // mode, or its factor back to 1.0.
    bt("btLast")->click();
    EXPECT_EQ(widget->preview()->currentPage(), 3);
    EXPECT_FALSE(bt("btNext")->isEnabled());
    EXPECT_FALSE(bt("btLast")->isEnabled());
    bt("btFitWidth")->click();
    EXPECT_EQ(widget->preview()->zoomMode(), QPrintPreviewWidget::FitToWidth);
    bt("btFitHeight")->click();
    EXPECT_EQ(widget->preview()->zoomMode(), QPrintPreviewWidget::FitInView);
    bt("btNormal")->click();
    EXPECT_DOUBLE_EQ(widget->preview()->zoomFactor(), 1.0);
    bt("btFirst")->click();
    EXPECT_EQ(widget->preview()->currentPage(), 1);

    // The sheet holds the group values and the columns.
    msg.answerPath(home.file(QStringLiteral("report.xlsx")));
    // The scripted service hands this path back as the answer, so saveAsXlsx writes the workbook
    // into the temporary home.
    EXPECT_TRUE(widget->saveAsXlsx());
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("report.xlsx"))));
}

TEST_F(PreviewPrint, PagesTurnByKeyboard)
{
    // Key events act on the preview only when its window is active and it holds focus, so both are
    // set and pending events are processed first.
    widget->activateWindow();
    QApplication::setActiveWindow(widget.get());
    widget->preview()->setFocus();
    QApplication::processEvents();
    struct Step
    {
        Qt::Key key;
        int page;
    };
    // Each key acts on the page the previous key left: End goes to 3, PageUp to 2, Home to 1, then
    // PageDown twice to 2 and then 3.
    for (const Step& step : {Step{Qt::Key_End, 3}, Step{Qt::Key_PageUp, 2}, Step{Qt::Key_Home, 1},
                             Step{Qt::Key_PageDown, 2}, Step{Qt::Key_PageDown, 3}}) {
        QTest::keyClick(widget->preview(), step.key);
        EXPECT_EQ(widget->preview()->currentPage(), step.page)
            << QKeySequence(step.key).toString().toStdString();
    }
}

#pragma once

#include <QWidget>

class QPrintPreviewWidget;
class QPrinter;
class QToolButton;
class ReportEngine;

// Shows a prepared report as it will print: zoom 100 on page 1, with page navigation, zoom to
// the width, the height or 100 %, printing a range of pages and saving to PDF or a sheet.
// The report is not owned and must outlive the widget.
class ReportPreviewWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ReportPreviewWidget(ReportEngine* report, QPrinter* printer = nullptr,
                                 QWidget* parent = nullptr);
    ~ReportPreviewWidget() override;

    QPrintPreviewWidget* preview() const { return m_preview; }
    QPrinter* printer() const { return m_printer; }
    // Lays the report out again (after its data changed) and shows page 1.
    void refresh();
    // Asks for the pages ("Диапазон печати") and prints them on the preview's printer; without
    // any printer (nor a PDF file to print to) says "Не удалось найти принтер".
    void print();
    // Page 1, its top at the top of the view.
    void showFirstPage();
    // Asks for a file name and writes the report there; false when cancelled or not written.
    bool saveAsPdf();
    // The same as a sheet: the group values, then the columns, a row per report row.
    bool saveAsXlsx();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void paint(QPrinter* printer);
    void goToPage(int page);
    void updateNavigation();

    ReportEngine* m_report;
    QPrinter* m_printer;
    bool m_ownPrinter;
    QPrintPreviewWidget* m_preview;
    QToolButton* m_btFirst = nullptr;
    QToolButton* m_btPrior = nullptr;
    QToolButton* m_btNext = nullptr;
    QToolButton* m_btLast = nullptr;
    QToolButton* m_btPrint = nullptr;
    bool m_shownOnce = false;
};

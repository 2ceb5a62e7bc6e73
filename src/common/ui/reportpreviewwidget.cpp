/*
 * Shows a report in a print preview under a bar of buttons for page navigation, zoom, printing and
 * saving as PDF or spreadsheet. The preview repaints by asking the report to print itself on the
 * preview's printer, so refresh must lay the report out before the pages can be seen. Page keys
 * typed in the view are routed to the navigation buttons, and those buttons are enabled from the
 * current page after every change. A printer is created and owned by the widget when the caller
 * gives none, and the destructor frees it after the preview.
 */
#include "common/ui/reportpreviewwidget.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/messageservice.h"
#include "common/ui/frmpagerange.h"
#include "common/ui/gridhelpers.h"
#include "common/ui/reportengine.h"
#include "common/ui/reportprintersetup.h"
#include "common/xlsxexport.h"

// A printer of its own is full-page, so its paint rectangle is the whole sheet, as the report's
// paper-edge coordinates expect.
ReportPreviewWidget::ReportPreviewWidget(ReportEngine* report, QPrinter* printer, QWidget* parent)
    : QWidget(parent), m_report(report), m_printer(printer), m_ownPrinter(printer == nullptr)
{
    setObjectName(QStringLiteral("ReportPreview"));
    if (m_ownPrinter) {
        m_printer = new QPrinter(QPrinter::HighResolution);
        m_printer->setFullPage(true);
    }
    auto* bar = new QHBoxLayout;
    // Each button gets an object name, a text-only style and a click slot, and goes into the bar
    // in the order created.
    auto addButton = [&](const char* name, const QString& text, auto slot) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(b, &QToolButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    m_preview = new QPrintPreviewWidget(m_printer, this);
    m_preview->setObjectName(QStringLiteral("PreviewWidget"));
    m_btFirst = addButton("btFirst", QStringLiteral("В начало"), [this] { showFirstPage(); });
    m_btPrior = addButton("btPrior", QStringLiteral("< Назад"),
                          [this] { goToPage(m_preview->currentPage() - 1); });
    m_btNext = addButton("btNext", QStringLiteral("Вперед >"),
                         [this] { goToPage(m_preview->currentPage() + 1); });
    m_btLast = addButton("btLast", QStringLiteral("В конец"),
                         [this] { goToPage(m_preview->pageCount()); });
    m_btFirst->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Home));
    m_btPrior->setShortcut(QKeySequence(Qt::Key_PageUp));
    m_btNext->setShortcut(QKeySequence(Qt::Key_PageDown));
    m_btLast->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_End));
    addButton("btFitWidth", QStringLiteral("По ширине"), [this] { m_preview->fitToWidth(); });
    addButton("btFitHeight", QStringLiteral("По высоте"), [this] { m_preview->fitInView(); });
    addButton("btNormal", QStringLiteral("Нормально"), [this] {
        m_preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
        m_preview->setZoomFactor(1.0);
    });
    m_btPrint = addButton("btPrint", QStringLiteral("Печать "), [this] { print(); });
    m_btPrint->setShortcut(QKeySequence::Print);
    addButton("btSavePdf", QStringLiteral("PDF"), [this] { saveAsPdf(); });
    addButton("btSaveXlsx", QStringLiteral("Excel"), [this] { saveAsXlsx(); });
    bar->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(m_preview, 1);

    // The preview emits paintRequested on every update; the report then paints all its pages on
    // the printer it is given.
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &ReportPreviewWidget::paint);
    // The page keys turn pages while the view has the focus; it would only scroll with them.
    m_preview->installEventFilter(this);
    // The preview's inner graphics view is what usually has the focus, so it is filtered too.
    if (auto* view = m_preview->findChild<QGraphicsView*>())
        view->installEventFilter(this);
    // The current page follows the scrolling too; the buttons follow the current page.
    connect(m_preview, &QPrintPreviewWidget::previewChanged, this,
            &ReportPreviewWidget::updateNavigation);
    // Lays the report out once at construction, so the first paint already has its pages.
    refresh();
}

void ReportPreviewWidget::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The view knows its size only once laid out: page 1 is put at the top after that.
    QTimer::singleShot(0, this, [this] { showFirstPage(); });
}

bool ReportPreviewWidget::eventFilter(QObject* watched, QEvent* e)
{
    // Events other than key presses and shortcut overrides pass on unchanged.
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, e);
    const auto* key = static_cast<QKeyEvent*>(e);
    // Any modifier besides Ctrl or keypad leaves the key to the view. Home and End therefore work
    // with or without Ctrl.
    if (key->modifiers() & ~(Qt::ControlModifier | Qt::KeypadModifier))
        return false;
    QToolButton* button = nullptr;
    switch (key->key()) {
    case Qt::Key_Home:
        button = m_btFirst;
        break;
    case Qt::Key_PageUp:
        button = m_btPrior;
        break;
    case Qt::Key_PageDown:
        button = m_btNext;
        break;
    case Qt::Key_End:
        button = m_btLast;
        break;
    default:
        return false;
    }
    if (e->type() == QEvent::ShortcutOverride) {
        // Taken here, so that the buttons' own shortcuts do not fire as well.
        e->accept();
        return true;
    }
    // The key is used up even when its button is disabled, so the view does not scroll on it
    // instead.
    if (button->isEnabled())
        button->click();
    return true;
}

// Sets page 1 and also resets both scroll bars, because setting the page alone may leave the view
// scrolled sideways.
void ReportPreviewWidget::showFirstPage()
{
    m_preview->setCurrentPage(1);
    if (auto* view = m_preview->findChild<QGraphicsView*>()) {
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->minimum());
    }
    updateNavigation();
}

void ReportPreviewWidget::goToPage(int page)
{
    m_preview->setCurrentPage(page);
    updateNavigation();
}

// With zero pages, every navigation button is disabled. Printing is enabled only when the report
// has laid out pages.
void ReportPreviewWidget::updateNavigation()
{
    const int page = m_preview->currentPage();
    const int pages = m_preview->pageCount();
    m_btFirst->setEnabled(page > 1);
    m_btPrior->setEnabled(page > 1);
    m_btNext->setEnabled(page < pages);
    m_btLast->setEnabled(page < pages);
    m_btPrint->setEnabled(m_report && !m_report->pages().isEmpty());
}

ReportPreviewWidget::~ReportPreviewWidget()
{
    // The preview paints through the printer; it goes first.
    delete m_preview;
    if (m_ownPrinter)
        delete m_printer;
}

void ReportPreviewWidget::paint(QPrinter* printer)
{
    if (m_report)
        m_report->print(printer);
}

// Lays the report out again, redraws the preview, resets the zoom to 100% and goes back to page 1.
void ReportPreviewWidget::refresh()
{
    if (m_report)
        m_report->prepare();
    m_preview->updatePreview();
    m_preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
    m_preview->setZoomFactor(1.0);
    showFirstPage();
}

void ReportPreviewWidget::print()
{
    if (!m_report || m_report->pages().isEmpty())
        return;
    // A printer set to write a PDF file prints without any printer installed.
    const bool toFile =
        m_printer->outputFormat() == QPrinter::PdfFormat && !m_printer->outputFileName().isEmpty();
    // Without a printer, the page-range dialog is never shown.
    if (!toFile && !ReportPrinterSetup::printerAvailable()) {
        Msg::error(QStringLiteral("Не удалось найти принтер"));
        return;
    }
    // The dialog starts from the page currently shown, out of all laid-out pages. Only the chosen
    // range is sent to the printer.
    TfrmPageRange range(int(m_report->pages().size()), m_preview->currentPage(), this);
    if (range.exec() != QDialog::Accepted)
        return;
    if (!m_report->print(m_printer, range.first(), range.last()))
        Msg::error(QStringLiteral("Не удалось напечатать отчет"));
}

bool ReportPreviewWidget::saveAsXlsx()
{
    if (!m_report)
        return false;
    bool replace = false;
    const QString path = GridHelpers::chooseSpreadsheet(QStringLiteral("Сохранить отчет"),
                                                        QStringLiteral("Excel (*.xlsx)"), replace);
    if (path.isEmpty())
        return false;
    XlsxExport sheet;
    sheet.replaceFile = replace;
    sheet.sheetName = m_report->title.isEmpty() ? QStringLiteral("Отчет") : m_report->title;
    // Group values lead each row, so the sheet keeps what the group headers show.
    QList<int> fields;
    // The report's group list is used when it has one; otherwise, a single group built from
    // groupField and groupCaption stands in for it.
    QList<ReportEngine::Group> levels = m_report->groups;
    if (levels.isEmpty() && m_report->groupField >= 0)
        levels.append({m_report->groupField, m_report->groupCaption});
    for (const ReportEngine::Group& g : levels) {
        if (!g.header)
            continue;
        // "Отдел: " becomes "Отдел" in the column title.
        QString caption = g.caption.trimmed();
        if (caption.endsWith(QLatin1Char(':')))
            caption.chop(1);
        sheet.headers << caption;
        sheet.widths << 20;
        fields << g.field;
    }
    for (const ReportEngine::Column& c : m_report->columns) {
        sheet.headers << c.title;
        // Report widths are in millimetres: a 30 mm column gets 15 characters, and nothing goes
        // below 8.
        sheet.widths << qMax(8.0, c.width / 2);
        fields << c.field;
    }
    for (const QVariantList& row : m_report->rows()) {
        QVariantList cells;
        // Cells are picked by field index. An index beyond the row gives an empty value rather
        // than failing.
        for (int f : fields)
            cells << row.value(f);
        sheet.rows << cells;
    }
    sheet.typeDateColumns();
    if (!sheet.write(path)) {
        Msg::error(QStringLiteral("Файл не сохранен"));
        return false;
    }
    return true;
}

bool ReportPreviewWidget::saveAsPdf()
{
    if (!m_report)
        return false;
    // ".pdf" is added only when the chosen name has no suffix at all.
    QString path = Msg::service().chooseSaveFile(QStringLiteral("Сохранить отчет"),
                                                 QDir::homePath(), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    // writePdf reuses the pages already laid out and prepares them only when there are none.
    if (!m_report->writePdf(path)) {
        Msg::error(QStringLiteral("Файл не сохранен"));
        return false;
    }
    return true;
}

#include "common/ui/reportpreviewwidget.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/messageservice.h"
#include "common/ui/reportengine.h"
#include "common/ui/reportprintersetup.h"

ReportPreviewWidget::ReportPreviewWidget(ReportEngine* report, QPrinter* printer, QWidget* parent)
    : QWidget(parent), m_report(report), m_printer(printer), m_ownPrinter(printer == nullptr)
{
    setObjectName(QStringLiteral("ReportPreview"));
    if (m_ownPrinter) {
        m_printer = new QPrinter(QPrinter::HighResolution);
        m_printer->setFullPage(true);
    }
    auto* bar = new QHBoxLayout;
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
    m_btFirst = addButton("btFirst", QStringLiteral("<<"), [this] { showFirstPage(); });
    m_btPrior = addButton("btPrior", QStringLiteral("<"),
                          [this] { goToPage(m_preview->currentPage() - 1); });
    m_btNext = addButton("btNext", QStringLiteral(">"),
                         [this] { goToPage(m_preview->currentPage() + 1); });
    m_btLast =
        addButton("btLast", QStringLiteral(">>"), [this] { goToPage(m_preview->pageCount()); });
    addButton("btZoomIn", QStringLiteral("+"), [this] { m_preview->zoomIn(); });
    addButton("btZoomOut", QStringLiteral("-"), [this] { m_preview->zoomOut(); });
    addButton("btPrint", QStringLiteral("Печать"), [this] { print(); });
    addButton("btSavePdf", QStringLiteral("PDF"), [this] { saveAsPdf(); });
    bar->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(m_preview, 1);

    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &ReportPreviewWidget::paint);
    // The current page follows the scrolling too; the buttons follow the current page.
    connect(m_preview, &QPrintPreviewWidget::previewChanged, this,
            &ReportPreviewWidget::updateNavigation);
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

void ReportPreviewWidget::updateNavigation()
{
    const int page = m_preview->currentPage();
    const int pages = m_preview->pageCount();
    m_btFirst->setEnabled(page > 1);
    m_btPrior->setEnabled(page > 1);
    m_btNext->setEnabled(page < pages);
    m_btLast->setEnabled(page < pages);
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
    if (!m_report)
        return;
    if (!ReportPrinterSetup::printerAvailable()) {
        Msg::error(QStringLiteral("Не удалось найти принтер"));
        return;
    }
    m_report->print(m_printer);
}

bool ReportPreviewWidget::saveAsPdf()
{
    if (!m_report)
        return false;
    QString path = Msg::service().chooseSaveFile(QStringLiteral("Сохранить отчет"),
                                                 QDir::homePath(), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    if (!m_report->writePdf(path)) {
        Msg::error(QStringLiteral("Файл не сохранен"));
        return false;
    }
    return true;
}

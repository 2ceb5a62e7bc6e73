#include "common/ui/reportpreviewwidget.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/messageservice.h"
#include "common/ui/reportengine.h"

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
    addButton("btFirst", QStringLiteral("<<"), [this] { m_preview->setCurrentPage(1); });
    addButton("btPrior", QStringLiteral("<"),
              [this] { m_preview->setCurrentPage(m_preview->currentPage() - 1); });
    addButton("btNext", QStringLiteral(">"),
              [this] { m_preview->setCurrentPage(m_preview->currentPage() + 1); });
    addButton("btLast", QStringLiteral(">>"),
              [this] { m_preview->setCurrentPage(m_preview->pageCount()); });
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
    refresh();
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
    m_preview->setCurrentPage(1);
}

void ReportPreviewWidget::print()
{
    if (m_report)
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

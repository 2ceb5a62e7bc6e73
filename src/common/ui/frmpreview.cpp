/*
 * Shows a report in the frame body. The frame owns a high-resolution printer, and each setReport
 * call replaces the one preview widget with a new one for the given report.
 */
#include "common/ui/frmpreview.h"

#include <QPrinter>
#include <QVBoxLayout>

#include "common/ui/reportengine.h"
#include "common/ui/reportpreviewwidget.h"

TfrmPreview::TfrmPreview(QWidget* parent)
    : Tframe0(parent), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setTag(154);
    auto* v = new QVBoxLayout(body());
    v->setContentsMargins(0, 0, 0, 0);
}

TfrmPreview::~TfrmPreview()
{
    // The body runs before the members are destroyed, so the widget is gone before the unique_ptr
    // frees the printer it uses.
    delete m_preview; // paints through the printer
}

void TfrmPreview::FrameInit()
{
    setTitle(QStringLiteral("Просмотр документа"));
}

void TfrmPreview::setReport(ReportEngine* report)
{
    delete m_preview;
    m_preview = nullptr;
    if (!report)
        return;
    m_preview = new ReportPreviewWidget(report, m_printer.get(), body());
    m_preview->setObjectName(QStringLiteral("ReportPreview"));
    body()->layout()->addWidget(m_preview);
    if (!report->title.isEmpty())
        setTitle(QStringLiteral("Просмотр документа: ") + report->title);
}

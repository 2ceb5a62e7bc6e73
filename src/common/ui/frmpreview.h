#pragma once

#include "common/ui/frame0.h"

#include <memory>

class QPrinter;

class ReportEngine;
class ReportPreviewWidget;

// The report preview work area: the prepared report at zoom 100 on page 1, with printing and
// saving to PDF. The report is not owned; setReport(nullptr) lets it go.
class TfrmPreview : public Tframe0
{
    Q_OBJECT
public:
    explicit TfrmPreview(QWidget* parent = nullptr);
    ~TfrmPreview() override;

    void FrameInit() override;
    // The printer the report is set up for and previewed on.
    QPrinter* printer() const { return m_printer.get(); }
    void setReport(ReportEngine* report);
    ReportPreviewWidget* previewWidget() const { return m_preview; }

private:
    std::unique_ptr<QPrinter> m_printer;
    ReportPreviewWidget* m_preview = nullptr;
};

/*
 * Fits a report's page size to a printer's paper and sets that printer to print edge to edge.
 * apply and applyForPreview look up the default printer, or else the one already named on the
 * QPrinter, and pass it to applyFrom. applyFrom passes the paper in tenths of millimetres, the
 * current orientation and the layout's own size to ReportPaper::pageSizeMm. Without a printer,
 * applyForPreview switches to PDF output instead of reporting an error.
 */
#include "common/ui/reportprintersetup.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include "common/messageservice.h"
#include "common/reportpaper.h"
#include "common/ui/reportengine.h"

bool ReportPrinterSetup::apply(QPrinter& printer, ReportEngine& report)
{
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // Only when no default printer is set is the printer already chosen on the QPrinter looked up
    // by name.
    if (info.isNull() && !printer.printerName().isEmpty())
        info = QPrinterInfo::printerInfo(printer.printerName()); // the current one, once more
    if (info.isNull()) {
        Msg::error(QStringLiteral("Не удалось найти принтер"));
        return false;
    }
    return applyFrom(info, printer, report);
}

bool ReportPrinterSetup::printerAvailable()
{
    return !QPrinterInfo::defaultPrinter().isNull() || !QPrinterInfo::availablePrinters().isEmpty();
}

bool ReportPrinterSetup::applyForPreview(QPrinter& printer, ReportEngine& report)
{
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull() && !printer.printerName().isEmpty())
        info = QPrinterInfo::printerInfo(printer.printerName());
    if (!info.isNull())
        return applyFrom(info, printer, report);
    // With no printer the preview still needs a paint device, so it renders to PDF; the paper is
    // passed as 0 by 0, with the layout's current size as the fallback.
    printer.setOutputFormat(QPrinter::PdfFormat);
    const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    const QSizeF fallback = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    report.pageSize = ReportPaper::pageSizeMm(0, 0, landscape, fallback);
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    return false;
}

bool ReportPrinterSetup::applyFrom(const QPrinterInfo& info, QPrinter& printer,
                                   ReportEngine& report)
{
    if (info.isNull()) {
        Msg::error(QStringLiteral("Не удалось найти принтер"));
        return false;
    }
    printer.setPrinterName(info.printerName());
    const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    const QSizeF paper = info.defaultPageSize().size(QPageSize::Millimeter);
    const QSizeF fallback = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    report.pageSize = ReportPaper::pageSizeMm(qRound(paper.width() * 10),
                                              qRound(paper.height() * 10), landscape, fallback);
    // The QPageSize is always given portrait-wise and the orientation set on its own; e.g. a
    // 297×210 report page becomes a 210×297 size with Landscape.
    const QSizeF portrait = report.pageSize.width() > report.pageSize.height()
                                ? report.pageSize.transposed()
                                : report.pageSize;
    // Full page with zero margins, so the report's own layout covers the whole sheet from its
    // corner.
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(portrait, QPageSize::Millimeter));
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    return true;
}

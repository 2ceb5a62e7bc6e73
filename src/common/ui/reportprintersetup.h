#pragma once

class QPrinter;
class QPrinterInfo;
class ReportEngine;

// Puts a report on the default printer's paper before it is prepared for the preview: the
// printer's orientation, its paper in tenths of millimetres (in landscape the larger side is the
// width), or the printer's own page size when the paper is not known.
class ReportPrinterSetup
{
public:
    // false, after "Не удалось найти принтер", when there is no printer to take the paper from.
    static bool apply(QPrinter& printer, ReportEngine& report);
    // For the preview: the default printer's paper as above; without any printer the report is
    // laid out on the PDF output's own page, silently, since it can still be seen and saved as
    // PDF. False when no printer was found.
    static bool applyForPreview(QPrinter& printer, ReportEngine& report);
    // Whether a printer to print on is installed.
    static bool printerAvailable();
    // The same from a given printer.
    static bool applyFrom(const QPrinterInfo& info, QPrinter& printer, ReportEngine& report);
};

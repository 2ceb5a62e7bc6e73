#pragma once

#include <QSizeF>

// The page size a report is laid out on, from the printer's paper as the printer reports it.
class ReportPaper
{
public:
    // Paper width and length in tenths of millimetres; in landscape the larger side is the width.
    // When either is 0 (unknown) the printer's own page size, `fallbackMm`, is used. Millimetres.
    static QSizeF pageSizeMm(int paperWidthTenths, int paperLengthTenths, bool landscape,
                             const QSizeF& fallbackMm);
};

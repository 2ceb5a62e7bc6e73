/*
 * Converts printer paper dimensions in tenths of millimetres to a millimetre page size.
 */
#include "common/reportpaper.h"

#include <QtGlobal>

QSizeF ReportPaper::pageSizeMm(int paperWidthTenths, int paperLengthTenths, bool landscape,
                               const QSizeF& fallbackMm)
{
    if (paperWidthTenths <= 0 || paperLengthTenths <= 0)
        return fallbackMm;
    double w = paperWidthTenths / 10.0;
    double h = paperLengthTenths / 10.0;
    // Landscape example: 2100 by 2970 becomes 297 by 210 mm.
    if (landscape && h > w)
        qSwap(w, h);
    return QSizeF(w, h);
}

/*
 * Returns the version text the build defines as ACS_VERSION.
 */
#include "app/programversion.h"

QString ProgramVersion()
{
    return QStringLiteral(ACS_VERSION);
}

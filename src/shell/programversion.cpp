/*
 * Returns the program's version as the text of the build-time macro ACS_VERSION.
 */
#include "shell/programversion.h"

QString ProgramVersion()
{
    return QStringLiteral(ACS_VERSION);
}

#pragma once

#include <QString>

// The program's home: ACS_HOME when set; otherwise the executable's directory when it is
// writable (a portable install); otherwise the user's data directory. It holds ACSMAIN.INI,
// aliases.ini, temp/, TEMP/, FirstRun.Tmp and the other files kept beside the program.
namespace AppHome {
QString dir();                 // no trailing slash
QString filePath(const QString& name);
void setOverride(const QString& dir); // acsctl --home; empty clears
// Directory of the running executable: acsdriverd and the two libraries are found here.
QString programDir();
} // namespace AppHome

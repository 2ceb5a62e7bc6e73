#pragma once

#include <QString>

// The console's own version, as built ("0.1.0").
QString ProgramVersion();

#pragma once

// The report engine paints with QtGui only, so the command line can write reports too; it lives
// with the logic layers.
#include "common/reportengine.h"

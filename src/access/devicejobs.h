#pragma once

#include <QString>

class ISyncLog;
class TDMF;

// The controller jobs the access area starts in the log window.
namespace DeviceJobs {
// The log window's explanation of the one-controller reload.
QString reloadIntro();
// One controller's card list, with the line the full reload writes after each controller (the
// note that its zones changed and were not loaded, else an empty line), then the pass check.
// The zones are not sent: an "ОК" alone would tell the operator the door is up to date.
void reloadDevice(TDMF& dmf, int deviceId, ISyncLog& log);
} // namespace DeviceJobs

#pragma once

#include <functional>

class ISyncLog;
class TfrmLog;
class TDMF;

// The log-window jobs of the synchronisation. Each prepares the window (explanation, start
// button's worker); the caller sets OnWorkDone if it needs it and shows the window modally.
namespace SyncWorkers {
// Runs job in the window (BeginWork .. EndWork) on a thread of its own, with a database
// connection of its own cloned from dmf's and a synchronisation module on it; the job's lines go
// to Memo1 and it sees the window's cancel through the log.
void RunJob(TfrmLog& window, TDMF& dmf, const std::function<void(TDMF& dmf, ISyncLog& log)>& job);
// Time zones of one controller: the zone entries and the result go into the window's lines.
void PrepareZoneLoading(TfrmLog& window, TDMF& dmf, int deviceId);
// Every controller's card list, then the pass check.
void PrepareFullReload(TfrmLog& window, TDMF& dmf);
// One controller's card list, then the pass check.
void PrepareDeviceReload(TfrmLog& window, TDMF& dmf, int deviceId);
// One person's passes in every controller, then the pass check.
void PreparePersonTransfer(TfrmLog& window, TDMF& dmf, int staffId);
} // namespace SyncWorkers

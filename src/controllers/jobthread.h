#pragma once

#include <QString>
#include <functional>

// A long job on a thread of its own while the caller waits in a local event loop: windows
// repaint, timers run and a cancel button works. What the job posts to the caller's thread
// (log lines, progress) is delivered before run returns.
namespace JobThread {
// Runs fn on a new thread and waits for it; an exception thrown by fn is rethrown here.
// Without an application object fn runs right here.
void run(const QString& name, const std::function<void()>& fn);
} // namespace JobThread

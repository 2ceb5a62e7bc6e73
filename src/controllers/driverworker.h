#pragma once

#include <QObject>
#include <QThread>
#include <functional>

// The one thread that talks to the driver. Requests run there one at a time, in order; the
// caller waits in a local event loop, so windows repaint, timers run and the progress window's
// cancel button works while a call is in flight.
class DriverWorker
{
public:
    static DriverWorker& instance();
    ~DriverWorker();

    // Runs fn on the worker and waits for it; an exception thrown by fn is rethrown here.
    void run(const std::function<void()>& fn);
    // Stops the thread (after running cleanup on it). Later calls start it again.
    void shutdown(const std::function<void()>& cleanup = {});

private:
    DriverWorker() = default;
    void ensureStarted();

    QThread* m_thread = nullptr;
    QObject* m_context = nullptr; // lives on m_thread
};

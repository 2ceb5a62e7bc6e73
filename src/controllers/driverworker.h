#pragma once

#include <functional>

#include "controllers/threadworker.h"

// The one thread that talks to the driver. Requests run there one at a time, in order; the
// caller waits in a local event loop, so windows repaint, timers run and the progress window's
// cancel button works while a call is in flight.
class DriverWorker
{
public:
    static DriverWorker& instance();

    // Runs fn on the worker and waits for it; an exception thrown by fn is rethrown here.
    void run(const std::function<void()>& fn) { m_worker.run(fn); }
    // Stops the thread (after running cleanup on it). Later calls start it again.
    void shutdown(const std::function<void()>& cleanup = {}) { m_worker.shutdown(cleanup); }

private:
    DriverWorker() : m_worker(QStringLiteral("driver")) {}

    ThreadWorker m_worker;
};

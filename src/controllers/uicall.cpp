/*
 * Runs a callable on the main thread and waits, handing any exception back to the caller.
 */
#include "controllers/uicall.h"

#include <QCoreApplication>
#include <QThread>
#include <exception>

namespace UiCall {

void run(const std::function<void()>& fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    // With no application, or when already on its thread, a blocking queued call would have no
    // loop to run it or would deadlock, so fn runs inline.
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        app,
        [&fn, &error] {
            try {
                fn();
            } catch (...) {
                // Not swallowed: handed back to the job's thread, which rethrows it.
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

} // namespace UiCall

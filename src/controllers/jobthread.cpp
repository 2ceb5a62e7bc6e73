#include "controllers/jobthread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <exception>
#include <memory>

namespace JobThread {

void run(const QString& name, const std::function<void()>& fn)
{
    if (!QCoreApplication::instance()) {
        fn();
        return;
    }
    struct State
    {
        std::atomic<bool> done{false};
        std::exception_ptr error;
        QEventLoop* loop = nullptr; // touched on the caller's thread only
    };
    auto state = std::make_shared<State>();
    // Lives as long as the caller's thread: the wake-up never reaches a dead loop.
    thread_local QObject waker;
    QPointer<QObject> wakeTarget(&waker);
    std::unique_ptr<QThread> thread(QThread::create([&fn, state, wakeTarget] {
        try {
            fn();
        } catch (...) {
            // Not swallowed: handed to the caller, who rethrows it.
            state->error = std::current_exception();
        }
        // Done first, then the wake-up: a loop that wakes for anything else sees it.
        state->done = true;
        QMetaObject::invokeMethod(
            wakeTarget.data(),
            [state] {
                if (state->loop)
                    state->loop->quit();
            },
            Qt::QueuedConnection);
    }));
    thread->setObjectName(name);
    QEventLoop loop;
    state->loop = &loop;
    thread->start();
    // The application quitting ends every loop; keep waiting for the job regardless.
    while (!state->done)
        loop.exec();
    state->loop = nullptr;
    thread->wait();
    // Lines and progress the job posted arrive before the caller goes on.
    QCoreApplication::sendPostedEvents();
    if (state->error)
        std::rethrow_exception(state->error);
}

} // namespace JobThread

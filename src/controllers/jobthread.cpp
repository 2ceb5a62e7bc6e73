#include "controllers/jobthread.h"

#include <QCoreApplication>
#include <QEventLoop>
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
    std::exception_ptr error;
    std::atomic<bool> done{false};
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            fn();
        } catch (...) {
            // Not swallowed: handed to the caller, who rethrows it.
            error = std::current_exception();
        }
        // Posted before done is set, so the loop is still alive to receive it.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        done = true;
    }));
    thread->setObjectName(name);
    thread->start();
    // The application quitting ends every loop; keep waiting for the job regardless.
    while (!done)
        loop.exec();
    thread->wait();
    // Lines and progress the job posted arrive before the caller goes on.
    QCoreApplication::sendPostedEvents();
    if (error)
        std::rethrow_exception(error);
}

} // namespace JobThread

#include "controllers/jobthread.h"

#include "controllers/crossthreadwait.h"

#include <QCoreApplication>
#include <QThread>
#include <exception>
#include <memory>

namespace JobThread {

void run(const QString& name, const std::function<void()>& fn)
{
    if (!QCoreApplication::instance()) {
        fn();
        return;
    }
    CrossThreadWait waiter(fn);
    std::unique_ptr<QThread> thread(QThread::create(waiter.task()));
    thread->setObjectName(name);
    thread->start();
    std::exception_ptr error;
    try {
        waiter.wait();
    } catch (...) {
        error = std::current_exception(); // thrown again once the thread is joined
    }
    thread->wait();
    // Lines and progress the job posted arrive before the caller goes on.
    QCoreApplication::sendPostedEvents();
    if (error)
        std::rethrow_exception(error);
}

} // namespace JobThread

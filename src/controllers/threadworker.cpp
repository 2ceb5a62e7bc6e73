/*
 * Runs callables on one lazily started worker thread and blocks the caller until each finishes,
 * through CrossThreadWait. ensureStarted creates the thread and a context object moved onto it,
 * under the mutex. run posts work to that context. shutdown may run a cleanup there, then stops
 * and deletes the thread and clears both pointers, so the next run starts a fresh thread.
 */
#include "controllers/threadworker.h"

#include "controllers/crossthreadwait.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <exception>
#include <memory>

ThreadWorker::ThreadWorker(const QString& name) : m_name(name) {}

ThreadWorker::~ThreadWorker()
{
    shutdown();
}

QObject* ThreadWorker::ensureStarted()
{
    QMutexLocker lock(&m_mutex);
    if (m_thread)
        return m_context;
    m_thread = new QThread;
    m_thread->setObjectName(m_name);
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    // The context is deleted on its own thread once that thread's event loop has finished.
    QObject::connect(m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();
    return m_context;
}

void ThreadWorker::run(const std::function<void()>& fn)
{
    bool here = !QCoreApplication::instance();
    if (!here) {
        QMutexLocker lock(&m_mutex);
        here = m_thread && QThread::currentThread() == m_thread;
    }
    if (here) {
        fn();
        return;
    }
    QObject* context = ensureStarted();
    CrossThreadWait waiter(fn);
    QMetaObject::invokeMethod(context, waiter.task());
    waiter.wait();
}

void ThreadWorker::shutdown(const std::function<void()>& cleanup)
{
    QThread* thread = nullptr;
    QObject* context = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        thread = m_thread;
        context = m_context;
    }
    if (!thread) {
        if (cleanup)
            cleanup(); // nothing was ever moved to a thread: it lives here
        return;
    }
    // Not under the lock: the cleanup may itself make requests, which run right there.
    if (cleanup)
        QMetaObject::invokeMethod(context, cleanup, Qt::BlockingQueuedConnection);
    // quit ends the thread's event loop, and the thread is deleted only after wait has returned,
    // so it is no longer running.
    thread->quit();
    thread->wait();
    {
        QMutexLocker lock(&m_mutex);
        m_thread = nullptr;
        m_context = nullptr;
    }
    delete thread;
}

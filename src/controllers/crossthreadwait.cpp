#include "controllers/crossthreadwait.h"

#include <QEventLoop>
#include <QObject>
#include <QPointer>

struct CrossThreadWait::State
{
    std::function<void()> work;
    std::atomic<bool> done{false};
    std::exception_ptr error;
    QEventLoop* loop = nullptr; // touched on the waiting thread only
    QPointer<QObject> wakeTarget;
};

CrossThreadWait::CrossThreadWait(std::function<void()> work) : m_state(std::make_shared<State>())
{
    m_state->work = std::move(work);
    // Lives as long as the waiting thread: the wake-up never reaches a dead loop.
    thread_local QObject waker;
    m_state->wakeTarget = &waker;
}

std::function<void()> CrossThreadWait::task() const
{
    return [state = m_state] {
        try {
            state->work();
        } catch (...) {
            // Not swallowed: handed to the waiting thread, which throws it again.
            state->error = std::current_exception();
        }
        // Done first, then the wake-up: a loop woken for anything else in between sees it.
        state->done = true;
        if (QObject* target = state->wakeTarget.data())
            QMetaObject::invokeMethod(
                target,
                [state] {
                    if (state->loop)
                        state->loop->quit();
                },
                Qt::QueuedConnection);
    };
}

void CrossThreadWait::wait()
{
    QEventLoop loop;
    m_state->loop = &loop;
    // The application quitting ends every loop; keep waiting for the work regardless.
    while (!m_state->done)
        loop.exec();
    m_state->loop = nullptr;
    if (m_state->error)
        std::rethrow_exception(m_state->error);
}

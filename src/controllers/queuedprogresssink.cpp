/*
 * Passes a job's progress to a target sink through queued calls run on the context object's
 * thread. Calls are dropped when there is no target or the context object has been destroyed,
 * since the QPointer then reads as null.
 */
#include "controllers/queuedprogresssink.h"

#include <QObject>

QueuedProgressSink::QueuedProgressSink(IProgressSink* target, QObject* context,
                                       const std::atomic<bool>* cancel)
    : m_target(target), m_context(context), m_cancel(cancel)
{
}

void QueuedProgressSink::start(const QString& text, int maximum)
{
    if (m_target && m_context)
        QMetaObject::invokeMethod(
            m_context.data(), [t = m_target, text, maximum] { t->start(text, maximum); },
            Qt::QueuedConnection);
}

bool QueuedProgressSink::step(int n)
{
    if (m_target && m_context)
        QMetaObject::invokeMethod(
            m_context.data(), [t = m_target, n] { t->step(n); }, Qt::QueuedConnection);
    // The target's own step result is not used. Cancelling is read only from the flag, and without
    // a flag the result is always true.
    return !(m_cancel && m_cancel->load());
}

void QueuedProgressSink::finish()
{
    if (m_target && m_context)
        QMetaObject::invokeMethod(
            m_context.data(), [t = m_target] { t->finish(); }, Qt::QueuedConnection);
}

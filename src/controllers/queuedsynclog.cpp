/*
 * Sends each line to the target through a queued call on the context's thread. m_last is updated
 * at once, so lastLine shows the line just written even before that call runs or when it is
 * dropped.
 */
#include "controllers/queuedsynclog.h"

#include <QObject>

QueuedSyncLog::QueuedSyncLog(ISyncLog* target, QObject* context, const std::atomic<bool>* cancel)
    : m_target(target), m_context(context), m_cancel(cancel),
      m_last(target ? target->lastLine() : QString())
{
}

void QueuedSyncLog::addLine(const QString& line)
{
    m_last = line;
    if (m_target && m_context)
        QMetaObject::invokeMethod(
            m_context.data(), [t = m_target, line] { t->addLine(line); }, Qt::QueuedConnection);
}

void QueuedSyncLog::replaceLastLine(const QString& line)
{
    m_last = line;
    if (m_target && m_context)
        QMetaObject::invokeMethod(
            m_context.data(), [t = m_target, line] { t->replaceLastLine(line); },
            Qt::QueuedConnection);
}

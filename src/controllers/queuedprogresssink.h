#pragma once

#include <QPointer>
#include <atomic>

#include "controllers/progresssink.h"

class QObject;

// The progress of a job's commands, issued on the job's thread: forwarded to the target (a
// widget's sink) by queued calls on the context's thread; a step reports the cancel flag the
// window sets, never the widget's state.
class QueuedProgressSink : public IProgressSink
{
public:
    QueuedProgressSink(IProgressSink* target, QObject* context, const std::atomic<bool>* cancel);

    void start(const QString& text, int maximum) override;
    bool step(int n) override;
    void finish() override;

private:
    IProgressSink* m_target;
    QPointer<QObject> m_context;
    const std::atomic<bool>* m_cancel;
};

#pragma once

#include <QPointer>
#include <QString>
#include <atomic>

#include "controllers/synclog.h"

class QObject;

// A job's log on the job's own thread: every line goes to the target log by a queued call on
// the context's thread (the window's), in order. The last line is mirrored here, so that the
// job reads it without touching the target. Cancel comes from the flag the window sets.
class QueuedSyncLog : public ISyncLog
{
public:
    // Made on the target's thread (it reads the target's last line once).
    QueuedSyncLog(ISyncLog* target, QObject* context, const std::atomic<bool>* cancel);

    void addLine(const QString& line) override;
    void replaceLastLine(const QString& line) override;
    QString lastLine() const override { return m_last; }
    bool cancelRequested() const override { return m_cancel && m_cancel->load(); }

private:
    ISyncLog* m_target;
    QPointer<QObject> m_context;
    const std::atomic<bool>* m_cancel;
    QString m_last;
};

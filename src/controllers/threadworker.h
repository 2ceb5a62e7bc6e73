#pragma once

#include <QMutex>
#include <QString>
#include <functional>

class QObject;
class QThread;

// A thread that runs requests one at a time, in order, while the caller waits in a local event
// loop: windows repaint, timers run and a progress window's cancel button works while a request
// is in flight. Objects a request creates on the thread (a socket, a serial port) live there.
class ThreadWorker
{
public:
    explicit ThreadWorker(const QString& name);
    ~ThreadWorker();
    ThreadWorker(const ThreadWorker&) = delete;
    ThreadWorker& operator=(const ThreadWorker&) = delete;

    // Runs fn on the thread and waits for it; an exception thrown by fn is rethrown here.
    // Without an application object (or called on the thread itself) fn runs right here.
    void run(const std::function<void()>& fn);
    // Stops the thread (after running cleanup on it). Later calls start it again.
    void shutdown(const std::function<void()>& cleanup = {});

private:
    // The context to post requests to, starting the thread on first use.
    QObject* ensureStarted();

    QString m_name;
    QThread* m_thread = nullptr;
    QObject* m_context = nullptr; // lives on m_thread
    // Callers on several threads (the user interface and a job's thread) may start it.
    QMutex m_mutex;
};

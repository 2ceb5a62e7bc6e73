#pragma once

#include <QProcess>
#include <QStringList>

// A real acsdriverd on a free loopback port for the length of one test, with its control set
// allowed and the key of the program home (unless extraArgs name a --key-file).
class DriverProcess
{
public:
    explicit DriverProcess(const QStringList& extraArgs = {}, bool allowControl = true);
    ~DriverProcess();

    bool started() const { return m_started; }
    quint16 port() const { return m_port; }
    QString computer() const; // "127.0.0.1:port"
    QString output() const { return m_output; }
    // What the service has written so far, waiting up to waitMs for more.
    QString collectOutput(int waitMs = 0);
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }
    // Ends the service at once, as a crash would (its links close under their clients).
    void kill();
    // Starts it again on the same port with the same arguments; whether it listens.
    bool restart();

    static quint16 freePort();

private:
    bool start();

    QProcess m_process;
    quint16 m_port = 0;
    bool m_started = false;
    QString m_output;
};

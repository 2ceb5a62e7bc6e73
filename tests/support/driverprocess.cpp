/*
 * Launches acsdriverd as a child process on a loopback port chosen at construction, passing the
 * port, the control flag and a key path, and takes the word "listening" in its merged output as
 * the sign that it is ready. start() gathers output into m_output until that word appears.
 * collectOutput() keeps appending to the same buffer, and restart() reruns the stored program and
 * arguments after kill().
 */
#include "support/driverprocess.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QThread>

#include "controllers/driverkey.h"
#include "support/temphome.h"

// Port 0 lets the system pick a free port, and it is read while the probe listens; the probe
// releases it on leaving scope, before acsdriverd binds it.
quint16 DriverProcess::freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

DriverProcess::DriverProcess(const QStringList& extraArgs, bool allowControl)
{
    m_port = freePort();
    m_process.setProgram(TempHome::binDir() + QStringLiteral("/acsdriverd"));
    // The tests drive the installation through the control set.
    QStringList args{QStringLiteral("--port"), QString::number(m_port)};
    if (allowControl)
        args << QStringLiteral("--allow-control");
    // The key of the test's home, as the console reads it when no key file is set.
    if (!extraArgs.contains(QStringLiteral("--key-file"))) {
        QByteArray key;
        DriverKey::loadDefault(key, nullptr);
        args << QStringLiteral("--key-file") << DriverKey::defaultPath();
    }
    m_process.setArguments(args + extraArgs);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_started = start();
}

bool DriverProcess::start()
{
    m_output.clear();
    m_process.start();
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(100);
        m_output += QString::fromUtf8(m_process.readAll());
        // Readiness is judged from the merged stdout and stderr text; if the process exits or 10 s
        // pass without the word, start() returns false.
        if (m_output.contains(QLatin1String("listening")))
            return true;
    }
    return false;
}

QString DriverProcess::collectOutput(int waitMs)
{
    if (m_process.bytesAvailable() == 0 && m_process.state() != QProcess::NotRunning)
        m_process.waitForReadyRead(waitMs);
    m_output += QString::fromUtf8(m_process.readAll());
    return m_output;
}

void DriverProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(3000);
}

bool DriverProcess::restart()
{
    kill();
    // The port was just let go: a moment's retries cover a bind that comes too early.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (start())
            return m_started = true;
        // A failed attempt's process is awaited before the 250 ms pause and the next start();
        // twenty attempts give up after about 5 s of pauses plus the start timeouts.
        m_process.waitForFinished(1000);
        QDeadlineTimer pause(250);
        while (!pause.hasExpired())
            QThread::msleep(50);
    }
    return m_started = false;
}

DriverProcess::~DriverProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        // terminate() comes first so the service can stop by itself; kill() follows only if it has
        // not finished within 3 s.
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

QString DriverProcess::computer() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

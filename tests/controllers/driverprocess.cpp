/*
 * Starts the acsdriverd binary from the test bin directory on a free loopback port, and stops it
 * again when the object goes away. The constructor collects everything the process prints into
 * m_output. It sets m_started only once that output contains "listening", so m_started stays false
 * if the process exits first or ten seconds pass.
 */
#include "driverprocess.h"

#include <QDeadlineTimer>
#include <QTcpServer>

#include "support/temphome.h"

quint16 DriverProcess::freePort()
{
    // Port 0 lets the OS choose a free port. The probe closes when the function returns, which
    // leaves that port free for acsdriverd to bind.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

DriverProcess::DriverProcess(const QStringList& extraArgs)
{
    m_port = freePort();
    m_process.setProgram(TempHome::binDir() + QStringLiteral("/acsdriverd"));
    m_process.setArguments(QStringList{QStringLiteral("--port"), QString::number(m_port)} +
                           extraArgs);
    // Merged channels put stderr into readAll as well, so m_output also holds errors printed at
    // startup.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start();
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        // Polls in 100 ms steps, so the deadline is checked even when the process prints nothing.
        m_process.waitForReadyRead(100);
        m_output += QString::fromUtf8(m_process.readAll());
        if (m_output.contains(QLatin1String("listening"))) {
            m_started = true;
            break;
        }
    }
}

DriverProcess::~DriverProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // The process gets 3 s to exit after terminate before it is killed.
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

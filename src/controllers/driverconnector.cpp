/*
 * Turns a computer name into host, port and locality, reads the link key, then opens a
 * DriverClient to the driver service. prepare must run before open, because open uses the host,
 * port, key and key path that prepare stores. When a local connection is refused and starting is
 * allowed, open launches acsdriverd detached with that port and key file. It then retries until
 * the service answers and finally sets the driver's port.
 */
#include "controllers/driverconnector.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QProcess>
#include <QThread>

#include "common/acsmain.h"
#include "common/apphome.h"
#include "controllers/driverclient.h"
#include "controllers/driverkey.h"
#include "controllers/driverwire.h"
#include "controllers/driverresult.h"

namespace {

constexpr int StartServiceWaitMs = 5000;

// The shared key of the link: the file named in the settings, or the program home's own,
// made on first use. *path names the file, for a service started on demand.
QByteArray readKey(bool* ok, QString* path)
{
    QString why;
    QByteArray key;
    *path = AcsMain::DriverKeyFile.get();
    // An empty setting selects the default key file; its path is still stored so a started service
    // can be given it.
    if (path->isEmpty()) {
        *path = DriverKey::defaultPath();
        *ok = DriverKey::loadDefault(key, &why);
    } else {
        *ok = DriverKey::load(*path, key, &why);
    }
    // The key is returned even on failure, and prepare then reports false.
    if (!*ok)
        qWarning("driver link key: %s", qPrintable(why));
    return key;
}

} // namespace

bool DriverConnector::prepare(const QString& computerName)
{
    if (!parseComputer(computerName, m_host, m_port, m_local))
        return false;
    bool keyOk = true;
    m_key = readKey(&keyOk, &m_keyPath);
    return keyOk;
}

int DriverConnector::open(int driverPort, int timeoutMs, bool mayStart,
                          const std::atomic<bool>* cancel)
{
    m_started = false;
    // Each open makes a fresh client, so client() reflects the latest attempt.
    m_client = std::make_shared<DriverClient>();
    int result = m_client->open(m_host, m_port, m_key, timeoutMs, cancel);
    // Only a refused connection to a local address leads to a start; other failures are returned
    // as they are.
    if (result == DriverResult::NoLink && m_client->refused() && m_local && mayStart) {
        // Nothing listens on this computer: start the driver on demand, quietly.
        QProcess service;
        service.setProgram(AppHome::programDir() + QStringLiteral("/acsdriverd"));
        service.setArguments({QStringLiteral("--port"), QString::number(m_port),
                              QStringLiteral("--exit-when-idle"), QStringLiteral("--key-file"),
                              m_keyPath});
        service.setStandardOutputFile(QProcess::nullDevice());
        if (service.startDetached()) {
            m_started = true;
            QDeadlineTimer deadline(StartServiceWaitMs);
            // Retries every 50 ms for up to 5 s while the connection is still refused; any other
            // result, or a set cancel flag, ends the loop.
            do {
                QThread::msleep(50);
                result = m_client->open(m_host, m_port, m_key, timeoutMs);
            } while (result == DriverResult::NoLink && m_client->refused() && !deadline.hasExpired() &&
                     !(cancel && cancel->load()));
        }
    }
    if (result == 0) {
        int p = driverPort;
        result = m_client->d77_SetPortNumber(p);
        // A 3 from the port call counts as success.
        if (result == 3)
            result = 0;
    }
    // startedService stays false unless the started service also took the port.
    m_started = m_started && result == 0;
    return result;
}

bool DriverConnector::parseComputer(const QString& name, QString& host, quint16& port, bool& local)
{
    QString n = name.trimmed();
    port = DriverWire::DefaultPort;
    QString portText;
    if (n.startsWith(QLatin1Char('['))) {
        const int close = n.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        host = n.mid(1, close - 1);
        const QString rest = n.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            portText = rest.mid(1);
        }
    } else if (n.count(QLatin1Char(':')) == 1) {
        host = n.section(QLatin1Char(':'), 0, 0);
        portText = n.section(QLatin1Char(':'), 1);
    } else {
        host = n;
    }
    // "host:" gives an empty but non-null port text that fails toInt, so the name is rejected.
    // "[::1]" without a port keeps the default port.
    if (!portText.isNull()) {
        bool ok = false;
        const int p = portText.toInt(&ok);
        if (!ok || p < 1 || p > 65535)
            return false;
        port = quint16(p);
    }
    if (host.isEmpty())
        host = QStringLiteral("127.0.0.1");
    const QHostAddress address(host);
    local = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
            address == QHostAddress(QHostAddress::LocalHost) ||
            address == QHostAddress(QHostAddress::LocalHostIPv6);
    return true;
}

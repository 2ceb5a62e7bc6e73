#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>

class DriverClient;

// Makes the link to the driver service: where it is ("host" or "host:port"), with which key,
// and starting acsdriverd from the program directory when nothing listens on this computer.
class DriverConnector
{
public:
    // The computer name parsed and the shared key read: the file named in the settings, or the
    // program home's own, made on first use. false when either fails.
    bool prepare(const QString& computerName);
    // On the driver worker: opens the link (starting the service when mayStart and nothing
    // listens here) and gives the driver its port. 0 or the result code; a set cancel flag ends
    // the wait.
    int open(int driverPort, int timeoutMs, bool mayStart, const std::atomic<bool>* cancel);
    // The link open() made (also when it failed).
    std::shared_ptr<DriverClient> client() const { return m_client; }
    // open() started the service and the link is up.
    bool startedService() const { return m_started; }

    // "host", "host:port", "[v6]:port"; empty is this computer. false for a bad name or port.
    static bool parseComputer(const QString& name, QString& host, quint16& port, bool& local);

private:
    QString m_host;
    quint16 m_port = 0;
    bool m_local = false;
    QByteArray m_key;
    QString m_keyPath;
    std::shared_ptr<DriverClient> m_client;
    bool m_started = false;
};

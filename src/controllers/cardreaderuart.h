#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class QSerialPort;
class ThreadWorker;

// One open serial port of the desk card reader, for the length of one reader operation. Every
// byte that Send transmits is XORed with the key drawn at Open (0 leaves bytes unchanged).
// LastError holds the result code of the last operation (0 after a success). The port lives on
// its own thread: its blocking waits run there while the caller's message loop keeps running.
class TUart
{
public:
    static constexpr int BufSize = 1024;
    // A read returns after at most this long with the bytes that arrived until then.
    static constexpr int ReadTotalConstant = 100;

    TUart(int port, int baud); // opens the port; check closed() and lastError()
    ~TUart();
    TUart(const TUart&) = delete;
    TUart& operator=(const TUart&) = delete;

    bool Open();
    bool Close();
    quint8 ExchangeKey();
    bool WriteRaw(int count);
    bool ReadRaw(int count);
    bool Send(const quint8* data, int count);
    bool Receive(quint8* buffer, int count, int& received);
    void Purge();

    // Waits without freezing the window: the message loop runs during the pause.
    static void Delay(int milliseconds);

    // The device behind "COMn": ACS_SERIAL_PORT_<n> when set, else [SerialPorts] COM<n> of
    // ACSMAIN.INI, else /dev/ttyS<n-1>. Empty for a number that names no port.
    static QString deviceForPort(int port);

    const QString& portName() const { return m_portName; }
    const QString& device() const { return m_device; }
    int baud() const { return m_baud; }
    bool closed() const { return m_closed; }
    int lastError() const { return m_lastError; }
    quint8 key() const { return m_key; }
    void setKey(quint8 key) { m_key = key; }
    int sendCount() const { return m_sendCount; }
    quint32 written() const { return m_written; }
    quint32 readCount() const { return m_readCount; }
    const quint8* inBuf() const { return m_inBuf; }

private:
    // Runs fn with the port on the port's thread and waits for it in a local event loop.
    void onPort(const std::function<void(QSerialPort&)>& fn);

    QString m_portName; // "COM" + number
    QString m_device;
    int m_baud = 0;
    bool m_closed = true;
    int m_lastError = 0;
    quint8 m_inBuf[BufSize] = {};
    quint8 m_outBuf[BufSize] = {};
    int m_sendCount = 0;
    quint32 m_written = 0;
    quint32 m_readCount = 0;
    quint8 m_key = 0;
    std::unique_ptr<ThreadWorker> m_worker;
    QSerialPort* m_port = nullptr; // created, used and deleted on m_worker's thread
};

/*
 * Drives one serial port through QSerialPort for the card reader. Every port call runs on a
 * dedicated worker thread through onPort, while the buffers and error state live in TUart. The
 * constructor creates the port on that thread and opens it; Open sets up the line and then
 * exchanges a one-byte key, which Send XORs into every outgoing byte, and Receive hands bytes back
 * as read. Every operation records m_lastError, which holds a DriverResult code or, for a failed
 * write, errno. Delay waits while still running events on a thread that has an event loop.
 */
#include "controllers/cardreaderuart.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QSerialPort>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstring>

#include "common/acsmain.h"
#include "controllers/driverresult.h"
#include "controllers/threadworker.h"

namespace {
constexpr int kMaxPort = 255;
} // namespace

// Only port numbers 1 to 255 are accepted; any other number gives an empty name, so Open fails
// with PortOpenFailed. ACS_SERIAL_PORT_<n> in the environment overrides the setting, and the
// fallback counts from zero: port 3 gives /dev/ttyS2.
QString TUart::deviceForPort(int port)
{
    if (port < 1 || port > kMaxPort)
        return {};
    const QByteArray var = QByteArray("ACS_SERIAL_PORT_") + QByteArray::number(port);
    const QByteArray env = qgetenv(var.constData());
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    const QString set = AcsMain::SerialPort(port).get().trimmed();
    if (!set.isEmpty())
        return set;
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
}

TUart::TUart(int port, int baud)
    : m_portName(QStringLiteral("COM") + QString::number(port)), m_device(deviceForPort(port)),
      m_baud(baud), m_worker(std::make_unique<ThreadWorker>(QStringLiteral("cardreader")))
{
    // The QSerialPort is created on the worker thread and later deleted there, and every access in
    // this class goes through that thread.
    m_worker->run([this] { m_port = new QSerialPort; });
    Open();
}

TUart::~TUart()
{
    if (!m_closed)
        Close();
    m_worker->shutdown([this] {
        delete m_port;
        m_port = nullptr;
    });
}

// fn is captured by reference, and callers read the results written inside it right after this
// call returns.
void TUart::onPort(const std::function<void(QSerialPort&)>& fn)
{
    m_worker->run([this, &fn] { fn(*m_port); });
}

bool TUart::Open()
{
    if (!m_closed)
        Close();
    int error = DriverResult::Ok;
    onPort([&](QSerialPort& port) {
        port.setPortName(m_device);
        if (m_device.isEmpty() || !port.open(QIODevice::ReadWrite)) {
            error = DriverResult::PortOpenFailed;
            return;
        }
        // If the requested read buffer size does not take effect, the open counts as failed and
        // the port is closed again.
        port.setReadBufferSize(BufSize);
        if (port.readBufferSize() != BufSize) {
            port.close();
            error = DriverResult::PortBuffersFailed;
            return;
        }
        // Any baud rate other than 9600 gives 19200.
        const bool applied = port.setBaudRate(m_baud == 9600 ? 9600 : 19200) &&
                             port.setDataBits(QSerialPort::Data8) &&
                             port.setParity(QSerialPort::NoParity) &&
                             port.setStopBits(QSerialPort::OneStop) &&
                             port.setFlowControl(QSerialPort::NoFlowControl);
        if (!applied) {
            port.close();
            error = DriverResult::PortSetParamsFailed;
        }
    });
    // A failed open leaves the port marked closed and m_key unchanged.
    if (error) {
        m_closed = true;
        m_lastError = error;
        return false;
    }
    // The read time-out is ReadTotalConstant, applied by ReadRaw itself.
    m_lastError = DriverResult::Ok;
    m_closed = false;
    // The key is 0 when RTS could not be raised or the key byte could not be written; Send then
    // sends the bytes as given.
    m_key = ExchangeKey();
    return true;
}

bool TUart::Close()
{
    bool stillOpen = false;
    onPort([&](QSerialPort& port) {
        port.close();
        stillOpen = port.isOpen();
    });
    // A failed close leaves m_closed as it was.
    if (stillOpen) {
        m_lastError = DriverResult::PortCloseFailed;
        return false;
    }
    m_lastError = DriverResult::Ok;
    m_closed = true;
    return true;
}

quint8 TUart::ExchangeKey()
{
    // bounded(254) gives 0 to 253, so the key is 1 to 254, and it is 0 only when the exchange
    // fails.
    const quint8 key = quint8(QRandomGenerator::global()->bounded(254) + 1);
    m_outBuf[0] = key;
    bool rts = false;
    onPort([&](QSerialPort& port) {
        port.clearError();
        rts = port.setRequestToSend(true);
        if (!rts)
            port.clearError();
    });
    if (!rts)
        return 0;
    // The key byte is written raw, without XOR, while RTS is raised; RTS is raised again after the
    // write, held for 50 ms and then dropped.
    const bool sent = WriteRaw(1);
    onPort([](QSerialPort& port) { port.setRequestToSend(true); });
    Delay(50);
    onPort([](QSerialPort& port) {
        port.setRequestToSend(false);
        port.clearError();
    });
    return sent ? key : 0;
}

bool TUart::WriteRaw(int count)
{
    m_written = 0;
    count = qBound(0, count, BufSize);
    bool ok = false;
    int error = 0;
    onPort([&](QSerialPort& port) {
        port.clearError();
        errno = 0;
        const qint64 n = port.write(reinterpret_cast<const char*>(m_outBuf), count);
        // The line has no write time-out; the bound only keeps a dead device from hanging us.
        ok = n == count;
        while (ok && port.bytesToWrite() > 0)
            ok = port.waitForBytesWritten(1000);
        if (!ok) {
            // errno is taken when the port layer set it, so m_lastError can hold a system error
            // number instead of a DriverResult code.
            error = errno ? errno : DriverResult::SendFailed;
            port.clearError();
        }
    });
    if (!ok) {
        m_lastError = error;
        return false;
    }
    m_written = quint32(count);
    m_lastError = DriverResult::Ok;
    return true;
}

bool TUart::ReadRaw(int count)
{
    m_readCount = 0;
    count = qBound(0, count, BufSize);
    QSerialPort::SerialPortError err = QSerialPort::NoError;
    onPort([&](QSerialPort& port) {
        port.clearError();
        // One deadline of ReadTotalConstant covers the whole read, not each byte.
        const QDeadlineTimer deadline(ReadTotalConstant);
        while (int(m_readCount) < count) {
            if (port.bytesAvailable() > 0) {
                const qint64 n = port.read(reinterpret_cast<char*>(m_inBuf) + m_readCount,
                                           count - qint64(m_readCount));
                if (n < 0)
                    break;
                m_readCount += quint32(n);
                continue;
            }
            if (deadline.hasExpired())
                break;
            // A timeout, or no error at all, while waiting only loops back to the deadline check;
            // any other error ends the read.
            if (!port.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))) &&
                port.error() != QSerialPort::TimeoutError && port.error() != QSerialPort::NoError)
                break;
        }
        err = port.error();
        port.clearError();
    });
    // Running out of time is not a failure: the call succeeds with m_readCount below count, and
    // callers check the count they got.
    if (err != QSerialPort::NoError && err != QSerialPort::TimeoutError) {
        // The port layer does not tell a break from other line faults, so 25 never comes up.
        m_lastError = DriverResult::ReceiveFailed;
        return false;
    }
    m_lastError = DriverResult::Ok;
    return true;
}

bool TUart::Send(const quint8* data, int count)
{
    m_lastError = DriverResult::SendFailed;
    // m_lastError is set in advance so that a refused count reports SendFailed; XOR with key 0
    // leaves the bytes unchanged.
    if (count > BufSize || count < 0)
        return false;
    m_sendCount = count;
    std::memcpy(m_outBuf, data, size_t(count));
    for (int i = 0; i < count; ++i)
        m_outBuf[i] ^= m_key;
    return WriteRaw(count);
}

bool TUart::Receive(quint8* buffer, int count, int& received)
{
    // On failure, neither received nor buffer is touched.
    if (!ReadRaw(count))
        return false;
    received = int(m_readCount);
    std::memcpy(buffer, m_inBuf, m_readCount);
    return true;
}

void TUart::Purge()
{
    onPort([](QSerialPort& port) {
        port.clear(QSerialPort::AllDirections);
        port.clearError();
    });
}

void TUart::Delay(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    // Without an application object or an event dispatcher on this thread it sleeps; otherwise it
    // runs short event loops until the precise deadline passes, so a timer that fires early only
    // starts another loop.
    if (!QCoreApplication::instance() || !QThread::currentThread()->eventDispatcher()) {
        QThread::msleep(ulong(milliseconds));
        return;
    }
    const QDeadlineTimer deadline(milliseconds, Qt::PreciseTimer);
    while (!deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(int(qMax<qint64>(1, deadline.remainingTime())), Qt::PreciseTimer, &loop,
                           &QEventLoop::quit);
        loop.exec();
    }
}

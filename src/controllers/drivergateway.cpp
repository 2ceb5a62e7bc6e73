#include "controllers/drivergateway.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <typeinfo>

#include "common/acsmain.h"
#include "common/apphome.h"
#include "common/messageservice.h"
#include "controllers/driverclient.h"
#include "controllers/drivercodec.h"
#include "controllers/driverkey.h"
#include "controllers/driverworker.h"
#include "controllers/progresssink.h"
#include "controllers/uicall.h"

namespace {

DriverGateway* g_current = nullptr;
IProgressSink* g_defaultWindow = nullptr;
// The progress sink of the commands a job's thread issues.
thread_local IProgressSink* t_threadSink = nullptr;

constexpr int ProgressMax = 4000;
// The journal read's array: room for a full journal and one more value.
constexpr qsizetype EventArraySize = DriverCodec::MaxEvents * DriverCodec::EventInts + 1;
constexpr int PollPauseMs = 5;
constexpr int CardListSettleMs = 100;
constexpr int StartServiceWaitMs = 5000;
// How long a command may run before its wait is shown.
constexpr int ShowWaitAfterMs = 1000;
// The pauses between attempts to make a lost link again: doubled after each, up to the last.
constexpr int FirstReconnectPauseMs = 1000;
constexpr int LastReconnectPauseMs = 30000;
// While a command or a job runs, an attempt is put off this long.
constexpr int ReconnectBusyPauseMs = 500;
// How often an idle link is looked at for a service that went away.
constexpr int LinkWatchMs = 2000;

void pause(int ms)
{
    if (!QCoreApplication::instance()) {
        QThread::msleep(ms);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString className(const std::exception& e)
{
    if (dynamic_cast<const DriverLinkError*>(&e))
        return QStringLiteral("DriverLinkError");
    return QString::fromLatin1(typeid(e).name());
}

// What the progress window says while a single driver call waits.
QString singleCallText(const char* what)
{
    const QByteArray w(what);
    if (w == "GetDriveState")
        return QStringLiteral("Выполняется запрос состояния контроллера.");
    if (w == "GetDriverList")
        return QStringLiteral("Выполняется опрос контроллеров системы.");
    if (w == "SetTime")
        return QStringLiteral("Выполняется передача времени контроллерам.");
    if (w == "AllowCard")
        return QStringLiteral("Выполняется команда \"Разрешить проход\".");
    if (w == "SendZoneList")
        return QStringLiteral("Выполняется передача временных зон контроллеру.");
    if (w == "SendHoley")
        return QStringLiteral("Выполняется передача праздничных дней контроллеру.");
    return QStringLiteral("Выполняется обмен данными с драйвером системы.");
}

// "Нет ответа от Контроллера.": a command that did not finish in time.
constexpr int NoAnswerResult = 21;

// What a driver call that raises leaves as the result.
enum class OnRaise {
    LastValue,   // the value current at that moment
    Internal,    // 22
    IssueOrWait, // 26 while issuing, 22 while waiting
};

// The shared key of the link: the file named in the settings, or the program home's own,
// made on first use. *path names the file, for a service started on demand.
QByteArray readKey(bool* ok, QString* path)
{
    QString why;
    QByteArray key;
    *path = AcsMain::DriverKeyFile.get();
    if (path->isEmpty()) {
        *path = DriverKey::defaultPath();
        *ok = DriverKey::loadDefault(key, &why);
    } else {
        *ok = DriverKey::load(*path, key, &why);
    }
    if (!*ok)
        qWarning("driver link key: %s", qPrintable(why));
    return key;
}

int callTimeoutMs()
{
    return AcsMain::CallTimeout.get();
}

bool parseComputer(const QString& name, QString& host, quint16& port, bool& local)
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

// Holds the command guard for one request.
class CommandGuard
{
public:
    explicit CommandGuard(DriverGateway& g) : m_g(g), m_ok(g.beginCommand()) {}
    ~CommandGuard()
    {
        if (m_ok)
            m_g.endCommand();
    }
    bool refused() const { return !m_ok; }

private:
    DriverGateway& m_g;
    bool m_ok;
};

} // namespace

// The connect wait's progress on the caller's thread: shown once the wait outlasts a moment,
// stepped while it lasts; the operator's cancel sets the flag the connecting side watches.
class DriverGateway::ConnectProgress
{
public:
    ConnectProgress(DriverGateway& g, int timeoutMs, std::shared_ptr<std::atomic<bool>> cancel)
        : m_g(g), m_cancel(std::move(cancel))
    {
        if (!QCoreApplication::instance())
            return;
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, [this, timeoutMs] {
            if (++m_ticks < ShowAfterTicks)
                return;
            if (!m_shown) {
                m_shown = true;
                m_g.progressStart(QStringLiteral("Поиск компьютера..."), qMax(1, timeoutMs / 100));
            }
            if (!m_g.progressStep())
                m_cancel->store(true);
        });
        m_timer.start();
    }
    ~ConnectProgress() { finish(); }
    void finish()
    {
        m_timer.stop();
        if (m_shown) {
            m_shown = false;
            m_g.progressEnd();
        }
    }

private:
    static constexpr int ShowAfterTicks = 4;
    DriverGateway& m_g;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    QTimer m_timer;
    int m_ticks = 0;
    bool m_shown = false;
};

// The wait of a single driver call on the caller's thread: once it outlasts a moment it shows
// the progress window, and the operator's cancel ends the exchange (the link then closes and is
// made again).
class DriverGateway::CallWatch
{
public:
    CallWatch(DriverGateway& g, const QString& text, DriverClient* client)
        : m_g(g), m_client(client)
    {
        if (!QCoreApplication::instance() || !g.mayShowWait())
            return;
        m_timer.setInterval(WatchTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this, text] {
            if (!m_shown && m_since.elapsed() < ShowWaitAfterMs)
                return;
            if (!m_shown) {
                m_shown = true;
                m_g.progressStart(text, ProgressMax);
            }
            if (!m_cancelled && !m_g.progressStep()) {
                m_cancelled = true;
                m_timer.stop();
                if (m_client)
                    m_client->abortWait();
            }
        });
        m_since.start();
        m_timer.start();
    }
    ~CallWatch()
    {
        m_timer.stop();
        if (m_shown)
            m_g.progressEnd();
    }
    bool cancelled() const { return m_cancelled; }

private:
    static constexpr int WatchTickMs = 100;
    DriverGateway& m_g;
    DriverClient* m_client;
    QTimer m_timer;
    QElapsedTimer m_since;
    bool m_shown = false;
    bool m_cancelled = false;
};

struct DriverGateway::CommandPlan
{
    QString text;
    OnRaise onRaise = OnRaise::LastValue;
    bool cardList = false;
    bool showClassBox = false;
    std::function<int(IDriver&, int& cmd)> issue;
    // Fetching commands: reads and decodes the list on this thread.
    // Fetching commands: the list call, on the driver worker ...
    std::function<int(IDriver&, int& cmd)> fetchList;
    // ... and what follows it on the caller's thread (decoding, keeping): the read's result.
    std::function<int(int listResult, bool show)> fetchDone;
    // Set by the fetch when the command must stay in the driver (its list was not kept).
    std::shared_ptr<bool> keepCommand;
    // Told whether the driver confirmed the delete.
    std::function<void(bool confirmed)> deleted;
};

DriverGateway::DriverGateway(QObject* parent) : QObject(parent), m_window(g_defaultWindow)
{
    DriverWorker::instance(); // the worker must outlive every gateway
}

DriverGateway::~DriverGateway()
{
    if (g_current == this)
        g_current = nullptr;
    std::shared_ptr<IDriver> d;
    {
        QMutexLocker lock(&m_linkMutex);
        d = std::move(m_driver);
        m_client = nullptr;
    }
    if (d) {
        DriverWorker::instance().shutdown([&d] { d.reset(); });
    }
}

DriverGateway& DriverGateway::current()
{
    if (!g_current) {
        static DriverGateway fallback;
        g_current = &fallback;
    }
    return *g_current;
}

void DriverGateway::setCurrent(DriverGateway* gateway)
{
    g_current = gateway;
}

QString DriverGateway::busyText()
{
    return QStringLiteral("Идёт обмен данными с контроллерами. Дождитесь его окончания.");
}

// ---- the in-flight guard

void DriverGateway::announceBusy(bool busy)
{
    if (QThread::currentThread() == thread()) {
        Q_EMIT busyChanged(busy);
        return;
    }
    // A job's thread changed the guard: the listeners (timers, navigation) live here.
    QMetaObject::invokeMethod(
        this, [this, busy] { Q_EMIT busyChanged(busy); }, Qt::QueuedConnection);
}

bool DriverGateway::beginCommand()
{
    bool was = false;
    {
        QMutexLocker lock(&m_guardMutex);
        if (m_commands.load() > 0)
            return false;
        was = isBusy();
        ++m_commands;
    }
    if (!was)
        announceBusy(true);
    return true;
}

void DriverGateway::endCommand()
{
    bool idle = false;
    {
        QMutexLocker lock(&m_guardMutex);
        --m_commands;
        idle = !isBusy();
    }
    if (idle)
        announceBusy(false);
}

void DriverGateway::beginJob()
{
    bool was = false;
    {
        QMutexLocker lock(&m_guardMutex);
        was = isBusy();
        ++m_jobs;
    }
    if (!was)
        announceBusy(true);
}

void DriverGateway::endJob()
{
    bool idle = false;
    {
        QMutexLocker lock(&m_guardMutex);
        --m_jobs;
        idle = !isBusy();
    }
    if (idle)
        announceBusy(false);
}

DriverJobScope::DriverJobScope(DriverGateway& gateway) : m_gateway(gateway)
{
    m_gateway.beginJob();
}

DriverJobScope::~DriverJobScope()
{
    m_gateway.endJob();
}

// ---- progress

IProgressSink* DriverGateway::progressSink() const
{
    if (QThread::currentThread() != thread())
        return t_threadSink;
    return m_bar ? m_bar : m_window;
}

void DriverGateway::setDefaultProgressWindow(IProgressSink* window)
{
    g_defaultWindow = window;
    current().setProgressWindow(window);
}

void DriverGateway::setThreadProgressSink(IProgressSink* sink)
{
    t_threadSink = sink;
}

void DriverGateway::progressStart(const QString& text, int maximum)
{
    if (IProgressSink* s = progressSink())
        s->start(text, maximum);
}

bool DriverGateway::progressStep()
{
    IProgressSink* s = progressSink();
    return s ? s->step(1) : true;
}

void DriverGateway::progressEnd()
{
    // An embedded bar belongs to its window, which hides it when the job ends.
    if (QThread::currentThread() != thread()) {
        if (t_threadSink)
            t_threadSink->finish();
    } else if (!m_bar && m_window) {
        m_window->finish();
    }
}

// ---- the link

void DriverGateway::runOnWorker(const std::shared_ptr<IDriver>& driver,
                                const std::function<void(IDriver&)>& fn)
{
    DriverWorker::instance().run([&] { fn(*driver); });
}

std::shared_ptr<IDriver> DriverGateway::driver() const
{
    QMutexLocker lock(&m_linkMutex);
    return m_driver;
}

void DriverGateway::dropDriver()
{
    std::shared_ptr<IDriver> d;
    {
        QMutexLocker lock(&m_linkMutex);
        d = std::move(m_driver);
        m_client = nullptr;
    }
    if (!d)
        return;
    DriverWorker::instance().run([&d] {
        if (auto* c = dynamic_cast<DriverClient*>(d.get()))
            c->close();
        d.reset();
    });
}

int DriverGateway::connectDriver(const QString& computerName, int port)
{
    // Nothing else talks to the driver while the link is being made.
    CommandGuard guard(*this);
    if (guard.refused())
        return DriverBusyResult;
    // The operator's own connect replaces whatever was being made again.
    const bool wasLost = m_linkLost.exchange(false);
    if (m_reconnectTimer)
        m_reconnectTimer->stop();
    m_nextPause = 0;
    bool started = false;
    const int result = openLink(computerName, port, true, true, &started);
    m_haveTarget = result == 0;
    m_targetComputer = computerName;
    m_targetPort = port;
    m_startedService = started;
    if (result == 0 && wasLost)
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT linkStateChanged(true); }, Qt::QueuedConnection);
    return result;
}

int DriverGateway::openLink(const QString& computerName, int port, bool interactive, bool mayStart,
                            bool* started)
{
    *started = false;
    try {
        dropDriver();
        QString host;
        quint16 tcpPort = 0;
        bool local = false;
        if (!parseComputer(computerName, host, tcpPort, local))
            return 26;
        bool keyOk = true;
        QString keyPath;
        const QByteArray key = readKey(&keyOk, &keyPath);
        if (!keyOk)
            return 26;
        const int timeout = callTimeoutMs();
        auto client = std::shared_ptr<DriverClient>();
        int result = 26;
        // The wait can be long (a computer that does not answer): past a moment it shows its
        // progress, and cancelling it ends the wait.
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        std::optional<ConnectProgress> progress;
        if (interactive)
            progress.emplace(*this, timeout, cancel);
        bool spawned = false;
        DriverWorker::instance().run([&] {
            client = std::make_shared<DriverClient>();
            result = client->open(host, tcpPort, key, timeout, cancel.get());
            if (result == 26 && client->refused() && local && mayStart) {
                // Nothing listens on this computer: start the driver on demand, quietly.
                QProcess service;
                service.setProgram(AppHome::programDir() + QStringLiteral("/acsdriverd"));
                service.setArguments({QStringLiteral("--port"), QString::number(tcpPort),
                                      QStringLiteral("--exit-when-idle"),
                                      QStringLiteral("--key-file"), keyPath});
                service.setStandardOutputFile(QProcess::nullDevice());
                if (service.startDetached()) {
                    spawned = true;
                    QDeadlineTimer deadline(StartServiceWaitMs);
                    do {
                        QThread::msleep(50);
                        result = client->open(host, tcpPort, key, timeout);
                    } while (result == 26 && client->refused() && !deadline.hasExpired() &&
                             !cancel->load());
                }
            }
            if (result == 0) {
                int p = port;
                result = client->d77_SetPortNumber(p);
                if (result == 3)
                    result = 0;
            }
        });
        if (progress)
            progress->finish();
        if (cancel->load() && result != 0) {
            client.reset();
            return 33; // "Выполнение команды прервано."
        }
        *started = spawned && result == 0;
        QMutexLocker lock(&m_linkMutex);
        m_driver = client;
        m_client = client.get();
        return result;
    } catch (const std::exception& e) {
        qWarning("connecting the driver failed: %s", e.what());
        return 26;
    }
}

int DriverGateway::connectInProcess(std::shared_ptr<IDriver> driver, int port)
{
    m_linkLost = false;
    m_haveTarget = false;
    if (m_reconnectTimer)
        m_reconnectTimer->stop();
    try {
        dropDriver();
        if (!driver)
            return 26;
        {
            QMutexLocker lock(&m_linkMutex);
            m_driver = driver;
        }
        int result = 26;
        runOnWorker(driver, [&](IDriver& d) {
            int p = port;
            result = d.d77_SetPortNumber(p);
        });
        return result == 3 ? 0 : result;
    } catch (const std::exception& e) {
        qWarning("connecting the driver failed: %s", e.what());
        return 26;
    }
}

void DriverGateway::disconnectDriver()
{
    // The operator let the link go: it is not made again.
    m_linkLost = false;
    m_haveTarget = false;
    if (m_reconnectTimer)
        m_reconnectTimer->stop();
    const std::shared_ptr<IDriver> d = driver();
    if (!d)
        return;
    if (isConnected()) {
        try {
            runOnWorker(d, [](IDriver& d) { d.d77_CloseComPort(); });
        } catch (const std::exception& e) {
            // The link is dropped below anyway.
            qWarning("closing the driver's port failed: %s", e.what());
        }
    }
    dropDriver();
}

bool DriverGateway::isConnected() const
{
    QMutexLocker lock(&m_linkMutex);
    return m_driver && (!m_client || m_client->isOpen());
}

// ---- losing and making the link again

void DriverGateway::setAutoReconnect(bool on)
{
    m_autoReconnect = on;
    if (on && !m_watchTimer) {
        m_watchTimer = new QTimer(this);
        m_watchTimer->setObjectName(QStringLiteral("tmLinkWatch"));
        m_watchTimer->setInterval(LinkWatchMs);
        connect(m_watchTimer, &QTimer::timeout, this, &DriverGateway::watchLink);
    }
    if (m_watchTimer) {
        if (on)
            m_watchTimer->start();
        else
            m_watchTimer->stop();
    }
    if (!on && m_reconnectTimer)
        m_reconnectTimer->stop();
    else if (on && m_linkLost && m_haveTarget)
        scheduleReconnect(FirstReconnectPauseMs);
}

int DriverGateway::reconnectPause() const
{
    return m_reconnectTimer && m_reconnectTimer->isActive() ? m_nextPause : 0;
}

void DriverGateway::checkLink(const std::shared_ptr<IDriver>& drv)
{
    auto* c = dynamic_cast<DriverClient*>(drv.get());
    if (!c || c->isOpen() || !m_haveTarget)
        return;
    {
        QMutexLocker lock(&m_linkMutex);
        if (m_driver != drv)
            return; // replaced meanwhile
    }
    if (m_linkLost.exchange(true))
        return; // told already
    qWarning("driver link lost");
    if (QThread::currentThread() == thread()) {
        announceLink(false);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this] { announceLink(false); }, Qt::QueuedConnection);
}

void DriverGateway::watchLink()
{
    // A command or a job in flight finds a loss itself.
    if (m_linkLost || !m_haveTarget || isBusy())
        return;
    const std::shared_ptr<IDriver> drv = driver();
    auto* c = dynamic_cast<DriverClient*>(drv.get());
    if (!c || !c->isOpen())
        return;
    bool gone = false;
    runOnWorker(drv, [&](IDriver&) {
        gone = c->peerClosed();
        if (gone)
            c->close();
    });
    if (gone)
        checkLink(drv);
}

void DriverGateway::announceLink(bool up)
{
    if (!up) {
        if (!m_linkLost)
            return; // an explicit connect or disconnect came first
        if (m_autoReconnect)
            scheduleReconnect(FirstReconnectPauseMs);
    }
    Q_EMIT linkStateChanged(up);
}

void DriverGateway::scheduleReconnect(int pauseMs)
{
    if (!QCoreApplication::instance())
        return;
    if (!m_reconnectTimer) {
        m_reconnectTimer = new QTimer(this);
        m_reconnectTimer->setObjectName(QStringLiteral("tmReconnect"));
        m_reconnectTimer->setSingleShot(true);
        connect(m_reconnectTimer, &QTimer::timeout, this, &DriverGateway::tryReconnect);
    }
    m_nextPause = pauseMs;
    m_reconnectTimer->start(pauseMs);
}

void DriverGateway::tryReconnect()
{
    if (!m_linkLost || !m_haveTarget || !m_autoReconnect)
        return;
    // Never between the commands of a job or inside a command's wait.
    if (isBusy()) {
        m_reconnectTimer->start(ReconnectBusyPauseMs);
        return;
    }
    bool started = false;
    int result = 26;
    {
        CommandGuard guard(*this);
        if (guard.refused()) {
            m_reconnectTimer->start(ReconnectBusyPauseMs);
            return;
        }
        // Quietly, and the service is started again only when it was ours to start.
        result = openLink(m_targetComputer, m_targetPort, false, m_startedService, &started);
    }
    if (!m_linkLost || !m_haveTarget) {
        dropDriver(); // let go meanwhile
        return;
    }
    if (result != 0) {
        scheduleReconnect(qMin(qMax(m_nextPause, FirstReconnectPauseMs) * 2, LastReconnectPauseMs));
        return;
    }
    m_startedService = m_startedService || started;
    m_linkLost = false;
    m_nextPause = 0;
    qWarning("driver link made again");
    Q_EMIT linkStateChanged(true);
}

bool DriverGateway::mayShowWait() const
{
    return QThread::currentThread() == thread() && !m_bar && m_window;
}

// ---- the command runner

int DriverGateway::runCommand(bool show, const CommandPlan& plan)
{
    const std::shared_ptr<IDriver> drv = driver();
    const int result = runCommandGuarded(show, plan);
    checkLink(drv);
    return result;
}

int DriverGateway::runCommandGuarded(bool show, const CommandPlan& plan)
{
    CommandGuard guard(*this);
    if (guard.refused())
        return DriverBusyResult; // started from inside another command's wait
    if (show)
        progressStart(plan.text, ProgressMax);
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    int result = 26;
    if (!isConnected()) {
        if (show)
            progressEnd();
        return 26;
    }
    const std::shared_ptr<IDriver> drv = driver();
    if (!drv) {
        if (show)
            progressEnd();
        return 26;
    }
    int cmd = 0;
    int lastState = 0;
    bool stateRead = false;
    bool cancelled = false;
    bool shown = show;
    bool shownLate = false;
    bool waiting = false;
    bool fetching = false;
    // A command that finished at once is known to have from the issue's answer: its first
    // poll needs no exchange.
    std::optional<int> settled;
    std::optional<int> listResult;
    try {
        runOnWorker(drv, [&](IDriver& d) {
            auto* c = dynamic_cast<DriverClient*>(&d);
            // Nothing to show or cancel and nothing kept before the delete: a journal that
            // finishes at once comes back with the issue's answer (one exchange in all).
            if (c && plan.fetchList && !plan.deleted && !show)
                c->listWithIssue();
            result = plan.issue(d, cmd);
            if (c && result == 0 && !plan.cardList)
                settled = c->settledState(cmd);
            // The delete follows the fetch whatever it gives; unless someone waits for its
            // answer, it rides with the fetch.
            if (c && result == 0 && plan.fetchList && !plan.deleted)
                c->deleteWithFetch(cmd);
            // Finished at once and nothing to show or cancel: the list follows in this turn.
            if (settled == 0 && plan.fetchList && !show) {
                fetching = true;
                listResult = plan.fetchList(d, cmd);
            }
        });
        if (result == 0) {
            if (plan.cardList)
                pause(CardListSettleMs);
            waiting = true;
            // A controller that never answers must not hold the console (and its locks).
            const QDeadlineTimer deadline(AcsMain::CommandTimeout.get());
            // Nobody is left waiting without a word: a command that outlasts a moment shows
            // the progress window, whose cancel deletes it.
            const QDeadlineTimer showAt(ShowWaitAfterMs);
            for (;;) {
                if (QCoreApplication::instance())
                    QCoreApplication::processEvents();
                if (!shown && showAt.hasExpired() && mayShowWait()) {
                    progressStart(plan.text, ProgressMax);
                    shown = true;
                    shownLate = true;
                }
                if (shown && !progressStep()) {
                    cancelled = true;
                    break;
                }
                if (settled) {
                    result = *settled;
                    settled.reset();
                } else {
                    runOnWorker(drv, [&](IDriver& d) { result = d.d77_GetCommandState(cmd); });
                }
                lastState = result;
                stateRead = true;
                if (result >= 0)
                    break;
                if (deadline.hasExpired()) {
                    result = NoAnswerResult;
                    qWarning("driver command %d got no answer in time; deleting it", cmd);
                    break;
                }
                pause(PollPauseMs);
            }
            if (!cancelled && result == 0 && plan.fetchList) {
                fetching = true;
                if (!listResult) {
                    int r = 0;
                    runOnWorker(drv, [&](IDriver& d) { r = plan.fetchList(d, cmd); });
                    listResult = r;
                }
                result = plan.fetchDone(*listResult, shown);
            }
        }
    } catch (const std::exception& e) {
        switch (plan.onRaise) {
        case OnRaise::Internal:
            result = 22;
            break;
        case OnRaise::IssueOrWait:
            result = waiting || fetching ? 22 : 26;
            break;
        case OnRaise::LastValue:
            // A value that says "fine" or "still running" must not survive a failed call.
            if ((waiting || fetching) && result <= 0)
                result = 22;
            break;
        }
        if (plan.showClassBox) {
            const QString text = QStringLiteral("Class: %1; \r\nMessage: %2")
                                     .arg(className(e), QString::fromUtf8(e.what()));
            UiCall::run([&text] { Msg::error(text); });
        }
    }
    if (cancelled) {
        // A cancelled card list was not loaded: report the last state, and never as success.
        // A caller that did not ask for progress does not expect a cancel either: it learns
        // that the command was interrupted, never that it was done.
        if (plan.cardList)
            result = stateRead && lastState > 0 ? lastState : 33;
        else
            result = shownLate ? 33 : 0;
    }
    auto* client = dynamic_cast<DriverClient*>(drv.get());
    if (plan.keepCommand && *plan.keepCommand) {
        // A journal that could not be kept stays in the driver for the next read.
    } else if (client && client->takeDeletedWithFetch(cmd)) {
        // Deleted by the service with the fetch.
    } else {
        bool confirmed = false;
        try {
            runOnWorker(drv, [&](IDriver& d) {
                auto* c = dynamic_cast<DriverClient*>(&d);
                // Nobody waits for the answer: it is read with the next exchange.
                if (c && !plan.deleted)
                    c->postDelCommand(cmd);
                else
                    confirmed = d.d77_DelCommand(cmd) == 0;
            });
        } catch (const std::exception& e) {
            // The driver frees a command its link lost; the result stands.
            qWarning("deleting driver command %d failed: %s", cmd, e.what());
        }
        if (plan.deleted)
            plan.deleted(confirmed);
    }
    if (shown)
        progressEnd();
    return m_lastResult = result;
}

int DriverGateway::runSingle(const char* what, int onRaise, const std::function<int(IDriver&)>& fn)
{
    if (!isConnected())
        return 26;
    const std::shared_ptr<IDriver> drv = driver();
    if (!drv)
        return 26;
    int r = 0;
    {
        CommandGuard guard(*this);
        if (guard.refused())
            return DriverBusyResult;
        auto* client = dynamic_cast<DriverClient*>(drv.get());
        CallWatch watch(*this, singleCallText(what), client);
        try {
            runOnWorker(drv, [&](IDriver& d) {
                if (client)
                    client->clearAbort(); // a cancel that came too late for the last call
                r = fn(d);
            });
        } catch (const std::exception& e) {
            qWarning("driver call %s failed: %s", what, e.what());
            r = watch.cancelled() ? 33 : onRaise;
        }
    }
    checkLink(drv);
    return r;
}

void DriverGateway::decodeDrivers(const QByteArray& list, int count, bool show,
                                  QList<TDriverRec>& out)
{
    int excess = 0;
    const QList<TDriverRec> recs = DriverCodec::decodeDriverList(list, count, &excess);
    m_excess = excess;
    if (excess > 0)
        qWarning("driver reported %d controllers beyond the list's %d", excess,
                 DriverCodec::MaxControllers);
    if (show)
        progressStart(QStringLiteral("Получение списка контроллеров системы."), recs.size());
    for (const TDriverRec& r : recs) {
        out.append(r);
        if (show && !progressStep())
            break;
    }
}

// ---- commands

int DriverGateway::autoconfig(bool showProgress, QList<TDriverRec>& drivers)
{
    CommandPlan p;
    p.text = QStringLiteral("Выполняется конфигурация системы.");
    p.onRaise = OnRaise::LastValue;
    p.issue = [](IDriver& d, int& cmd) { return d.d77_Autoconfig(cmd); };
    auto list = std::make_shared<QByteArray>(
        DriverCodec::DriverListRows * DriverCodec::MaxControllers, '\0');
    auto count = std::make_shared<int>(0);
    p.fetchList = [list, count](IDriver& d, int& cmd) {
        return d.d77_GetDriverList(cmd, *list, *count);
    };
    p.fetchDone = [this, list, count, &drivers](int r, bool show) {
        if (r == 0)
            decodeDrivers(*list, *count, show, drivers);
        return r;
    };
    return runCommand(showProgress, p);
}

int DriverGateway::readDriverList(QList<TDriverRec>& drivers)
{
    QByteArray list(DriverCodec::DriverListRows * DriverCodec::MaxControllers, '\0');
    int count = 0;
    const int r = runSingle("GetDriverList", 22, [&](IDriver& d) {
        int cmd = 0;
        return d.d77_GetDriverList(cmd, list, count);
    });
    if (r == 0)
        decodeDrivers(list, count, false, drivers);
    return r;
}

int DriverGateway::sendDriverParam(bool showProgress, int device, quint8 openTime,
                                   quint8 unblockTime, quint8 signalFlags, quint8 directionFlags,
                                   quint8 zoneControl, quint8 reserved)
{
    CommandPlan p;
    p.text = QStringLiteral("Выполняется передача параметров контроллеру.");
    p.onRaise = OnRaise::Internal;
    p.issue = [=](IDriver& d, int& cmd) mutable {
        return d.d77_sendDriverParam(device, openTime, unblockTime, signalFlags, directionFlags,
                                     zoneControl, reserved, cmd);
    };
    return runCommand(showProgress, p);
}

int DriverGateway::setDeviceMode(bool showProgress, int device, quint8 mode)
{
    CommandPlan p;
    p.text = QStringLiteral("Выполняется установка режима контроллера.");
    p.onRaise = OnRaise::IssueOrWait;
    p.issue = [=](IDriver& d, int& cmd) mutable { return d.d77_SetMode(device, mode, cmd); };
    return runCommand(showProgress, p);
}

int DriverGateway::raiseAlarm(bool showProgress, int device)
{
    CommandPlan p;
    p.text = QStringLiteral("Выполняется команда \"Поднять тревогу\".");
    p.onRaise = OnRaise::IssueOrWait;
    p.issue = [=](IDriver& d, int& cmd) mutable { return d.d77_RiaseAlarm(device, cmd); };
    return runCommand(showProgress, p);
}

int DriverGateway::dropAlarm(bool showProgress, int device)
{
    CommandPlan p;
    p.text = QStringLiteral("Выполняется команда \"Сбросить тревогу\".");
    p.onRaise = OnRaise::IssueOrWait;
    p.issue = [=](IDriver& d, int& cmd) mutable { return d.d77_DropAlarm(device, cmd); };
    return runCommand(showProgress, p);
}

int DriverGateway::loadCardList(bool showProgress, int device, const QList<TCardRec>& cards)
{
    if (showProgress && !commandInFlight()) {
        progressStart(QStringLiteral("Формирование списка карт для передачи в контроллер."),
                      cards.size());
        for (int i = 0; i < cards.size(); ++i)
            progressStep();
    }
    QByteArray bytes = DriverCodec::encodeCards(cards);
    const int n = cards.size();
    CommandPlan p;
    p.text = QStringLiteral("Выполняется команда \"Загрузить список карт в контроллер\".");
    p.onRaise = OnRaise::LastValue;
    p.cardList = true;
    p.issue = [=](IDriver& d, int& cmd) mutable {
        if (n == 0)
            return d.d77_ClearCardList(device, cmd);
        return d.d77_SendCardList(device, bytes, n, cmd);
    };
    return runCommand(showProgress, p);
}

int DriverGateway::changeCardMode(bool showProgress, int device, const TCardRec& card)
{
    CommandPlan p;
    p.text = QStringLiteral("Выполняется команда \"Сменить права доступа карты\".");
    p.onRaise = OnRaise::LastValue;
    quint8 family = card.CardFam;
    int number = card.CardNo;
    quint8 access = DriverCodec::accessByte(card.Accs, card.ZoneNo);
    p.issue = [=](IDriver& d, int& cmd) mutable {
        return d.d77_ChangeCardMode(device, family, number, access, cmd);
    };
    return runCommand(showProgress, p);
}

int DriverGateway::readEventLog(bool showProgress, int device, QList<TEventRec>& events,
                                IJournalKeeper* keeper)
{
    CommandPlan p;
    p.text = QStringLiteral("Выполняется запрос на получение журнала регистрации контроллера.");
    p.onRaise = OnRaise::LastValue;
    p.showClassBox = true;
    p.issue = [=](IDriver& d, int& cmd) mutable { return d.d77_GetRegJornal(cmd, device); };
    auto kept = std::make_shared<bool>(false);
    p.keepCommand = std::make_shared<bool>(false);
    if (keeper)
        p.deleted = [keeper, kept](bool confirmed) {
            if (*kept)
                keeper->forgotten(confirmed);
        };
    auto fetched = std::make_shared<int>(0);
    p.fetchList = [this, fetched](IDriver& d, int& cmd) {
        // One array for every read (the guard lets one command run at a time): allocated
        // afresh it would be faulted in again each time. What the last read filled is zeroed.
        if (m_eventArray.size() != EventArraySize)
            m_eventArray = QVector<qint32>(EventArraySize);
        else
            std::fill_n(m_eventArray.begin(), qMin(m_eventArrayUsed, EventArraySize), 0);
        m_eventArrayUsed = EventArraySize; // until the driver says how much it filled
        return d.d77_GetEventList(cmd, m_eventArray, *fetched);
    };
    p.fetchDone = [this, device, keeper, kept, keepCommand = p.keepCommand, fetched,
                   &events](int r, bool show) {
        const QVector<qint32>& ints = m_eventArray;
        const int count = *fetched;
        m_eventArrayUsed =
            qBound<qsizetype>(0, qsizetype(count) * DriverCodec::EventInts, EventArraySize);
        events.clear();
        const int usable = qBound(0, count, DriverCodec::MaxEvents);
        const int excess = qMax(0, count - usable);
        m_excess = excess;
        if (excess > 0)
            qWarning("driver reported %d events beyond the journal's %d", excess,
                     DriverCodec::MaxEvents);
        if (show)
            progressStart(QStringLiteral("Получение списка событий системы."), usable);
        bool boxShown = false;
        events.reserve(usable);
        for (int i = 0; i < usable; ++i) {
            TEventRec rec;
            QString why;
            if (!DriverCodec::decodeEvent(ints, i, rec, &why)) {
                if (!boxShown) {
                    const QString text = QStringLiteral("Class: %1; \r\nMessage: %2")
                                             .arg(QStringLiteral("EventDateError"), why);
                    UiCall::run([&text] { Msg::error(text); });
                }
                boxShown = true;
                r = 27;
            }
            events.append(rec);
            // The driver forgets these events once the command is deleted, so every fetched
            // event is kept: progress is shown, a cancel no longer applies.
            if (show)
                progressStep();
        }
        if (keeper) {
            const int k =
                keeper->keep(device, ints.mid(0, usable * DriverCodec::EventInts), usable, r);
            if (k != 0) {
                *keepCommand = true;
                return k;
            }
            *kept = true;
        }
        return r;
    };
    return runCommand(showProgress, p);
}

// ---- single calls

int DriverGateway::getDeviceState(TDriverRec& rec)
{
    quint8 state = 0, mode = 0;
    const int r = runSingle("GetDriveState", 22, [&](IDriver& d) {
        int device = rec.Number;
        return d.d77_GetDriveState(device, state, mode);
    });
    if (r == 0) {
        rec.State = state;
        rec.Mode = mode;
    }
    return r;
}

int DriverGateway::sendTime()
{
    // The driver's own result: a lost link must not read as a time sent.
    return runSingle("SetTime", 22, [](IDriver& d) { return d.d77_SetTime(); });
}

int DriverGateway::allowCard(int device, int cardNo, int cardFam, int direction)
{
    return runSingle("AllowCard", -1, [=](IDriver& d) mutable {
        int spare = 0;
        return d.d77_AllowCard(device, cardNo, cardFam, direction, spare);
    });
}

int DriverGateway::sendZoneList(int device, const QList<TZoneInfo>& intervals, QStringList* log)
{
    QByteArray bytes;
    try {
        bytes = DriverCodec::encodeZones(intervals, log);
    } catch (const DriverCodec::ZoneCountError&) {
        throw GatewayError(QStringLiteral("Неверное число зон"));
    }
    return runSingle("SendZoneList", 50, [&](IDriver& d) {
        int dev = device, spare = 0;
        return d.d77_SendZoneList(dev, bytes, DriverCodec::ZoneBytes, spare);
    });
}

int DriverGateway::sendHolidays(int device, int year, const QList<QDate>& holidays,
                                QStringList* log)
{
    QSet<QString> days;
    for (const QDate& d : holidays)
        days.insert(d.toString(QStringLiteral("yyyy.MM.dd")));
    QByteArray bytes = DriverCodec::encodeHolidays(year, days, log);
    if (!driver())
        return -1;
    return runSingle("SendHoley", 50, [&](IDriver& d) {
        int dev = device, spare = 0;
        return d.d77_SendHoley(dev, bytes, DriverCodec::HolidayBytes, spare);
    });
}

int DriverGateway::control(const QStringList& args, QString& text)
{
    if (!isConnected())
        return 26;
    // The control set is the service's own channel, not a controller command: no guard.
    try {
        int r = 0;
        const std::shared_ptr<IDriver> drv = driver();
        if (!drv)
            return 26;
        runOnWorker(drv, [&](IDriver& d) { r = d.control(args, text); });
        return r;
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
        checkLink(driver());
        return 22;
    }
}

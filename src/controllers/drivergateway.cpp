/*
 * Connects the program to the controller driver and sends every driver request through one gateway
 * object. Link changes take m_linkMutex and do their driver work on the DriverWorker, so a job's
 * thread can read the driver while the link is replaced. Commands go through m_runner:
 * beginCommand/endCommand and beginJob/endJob count the work in flight, and busyChanged reports
 * each busy/idle change on the gateway's thread. Progress goes to the embedded bar, the window or
 * the calling thread's own sink, depending on the calling thread. When a link is lost, checkLink
 * marks the loss once, announceLink arms a single-shot timer, and tryReconnect reopens the link
 * quietly, pausing longer after each failure.
 */
#include "controllers/drivergateway.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "common/acsmain.h"
#include "common/messageservice.h"
#include "controllers/driverclient.h"
#include "controllers/drivercodec.h"
#include "controllers/drivercommandguard.h"
#include "controllers/driverconnector.h"
#include "controllers/driverworker.h"
#include "controllers/progresssink.h"
#include "controllers/uicall.h"
#include "controllers/driverresult.h"
#include "controllers/engine.h"

namespace {

// The gateway current() returns; null until setCurrent runs or current() first makes its fallback.
// The destructor clears it when it points at the gateway being destroyed.
DriverGateway* g_current = nullptr;
// Copied into m_window by each gateway's constructor, so only gateways made after
// setDefaultProgressWindow start with it.
IProgressSink* g_defaultWindow = nullptr;
// The progress sink of the commands a job's thread issues.
thread_local IProgressSink* t_threadSink = nullptr;

// The journal read's array: room for a full journal and one more value.
constexpr qsizetype EventArraySize = DriverCodec::MaxEvents * DriverCodec::EventInts + 1;
// The pauses between attempts to make a lost link again: doubled after each, up to the last.
constexpr int FirstReconnectPauseMs = 1000;
// The cap on the doubling pause that tryReconnect computes: from the first pause of 1000 ms the
// next pauses are 2000, 4000, 8000, 16000, and then 30000 instead of 32000.
constexpr int LastReconnectPauseMs = 30000;
// While a command or a job runs, an attempt is put off this long.
constexpr int ReconnectBusyPauseMs = 500;
// How often an idle link is looked at for a service that went away.
constexpr int LinkWatchMs = 2000;

// Read again on each openLink, so a changed setting applies from the next connect.
int callTimeoutMs()
{
    return AcsMain::CallTimeout.get();
}

} // namespace

// The connect wait's progress on the caller's thread: shown once the wait outlasts a moment,
// stepped while it lasts; the operator's cancel sets the flag the connecting side watches.
class DriverGateway::ConnectProgress
{
public:
    // Without a QCoreApplication no timer is started, so the wait shows nothing and cannot be
    // cancelled. The cancel flag is shared with the connecting side, which reads it on the worker.
    ConnectProgress(DriverGateway& g, int timeoutMs, std::shared_ptr<std::atomic<bool>> cancel)
        : m_g(g), m_cancel(std::move(cancel))
    {
        if (!QCoreApplication::instance())
            return;
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, [this, timeoutMs] {
            // The timer fires every 100 ms and ticks 1 to 3 return here, so the progress appears
            // at about 400 ms. A quick connect never shows it.
            if (++m_ticks < ShowAfterTicks)
                return;
            if (!m_shown) {
                m_shown = true;
                // One step per 100 ms tick, so a full wait roughly fills the bar: a 5000 ms
                // timeout gives 50 steps. A timeout under 100 ms still gives a maximum of 1.
                m_g.progressStart(QStringLiteral("Поиск компьютера..."), qMax(1, timeoutMs / 100));
            }
            // A step that reports false means the operator cancelled; the flag stays set and
            // openLink reads it after the open returns.
            if (!m_g.progressStep())
                m_cancel->store(true);
        });
        m_timer.start();
    }
    // finish() can safely run twice: m_shown is cleared before progressEnd, so a wait ended early
    // by openLink is not ended again here.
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

// m_window is taken from g_defaultWindow at construction time. A later setDefaultProgressWindow
// updates only the current gateway.
DriverGateway::DriverGateway(QObject* parent) : QObject(parent), m_window(g_defaultWindow)
{
    DriverWorker::instance(); // the worker must outlive every gateway
}

// The driver is moved out under the lock so that readers on other threads see no driver from then
// on. It is released inside the worker's shutdown call, not on this thread.
DriverGateway::~DriverGateway()
{
    if (g_current == this)
        g_current = nullptr;
    std::shared_ptr<IDriver> d;
    {
        QMutexLocker lock(&m_linkMutex);
        d = std::move(m_driver);
        m_link = nullptr;
    }
    if (d) {
        DriverWorker::instance().shutdown([&d] { d.reset(); });
    }
}

// When no gateway was installed, a function-local static gateway is made once and stays current
// until setCurrent replaces it.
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
    return DriverErrorText(DriverResult::Busy);
}

// ---- the in-flight guard

void DriverGateway::announceBusy(bool busy)
{
    // On the gateway's thread the signal is emitted directly; from any other thread it is queued,
    // so listeners always receive it on the gateway's thread.
    if (QThread::currentThread() == thread()) {
        Q_EMIT busyChanged(busy);
        return;
    }
    // A job's thread changed the guard: the listeners (timers, navigation) live here.
    QMetaObject::invokeMethod(
        this, [this, busy] { Q_EMIT busyChanged(busy); }, Qt::QueuedConnection);
}

// Only a second command is refused; a running job does not block it, because a job's own commands
// run inside it. Busy is announced only on a change from idle: with one job running, was is true
// and no signal is sent. The signal is sent after the mutex is released.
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

// Idle means both counts are zero. A command that ends inside a job leaves the gateway busy and
// sends no signal.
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

// Jobs are never refused and may nest; each beginJob must be paired with an endJob, which
// DriverJobScope does.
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

// Counts the job from construction to destruction, so a job that leaves early through an exception
// still ends.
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
    // Off the gateway's thread only the thread-local sink is returned; the bar and the window are
    // used only on their own thread. On the gateway's thread the bar wins over the window.
    if (QThread::currentThread() != thread())
        return t_threadSink;
    return m_bar ? m_bar : m_window;
}

// Also sets the window on current(), which makes a fallback gateway if none is installed.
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
    // With no sink a step reports true, so loops that stop on a cancel keep running.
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
    // The caller's shared_ptr keeps the driver alive while fn uses it on the worker.
    DriverWorker::instance().run([&] { fn(*driver); });
}

std::shared_ptr<IDriver> DriverGateway::driver() const
{
    QMutexLocker lock(&m_linkMutex);
    return m_driver;
}

// Clearing m_driver and m_link under the lock makes isConnected false at once. Closing the link
// and releasing the driver then happen on the worker, as the driver's other calls do.
void DriverGateway::dropDriver()
{
    std::shared_ptr<IDriver> d;
    {
        QMutexLocker lock(&m_linkMutex);
        d = std::move(m_driver);
        m_link = nullptr;
    }
    if (!d)
        return;
    DriverWorker::instance().run([&d] {
        if (IDriverLink* l = d->link())
            l->close();
        d.reset();
    });
}

// A refused guard returns DriverBusyResult and leaves the target and the loss state unchanged.
// Clearing m_linkLost makes any queued announceLink(false) return early, and a failed connect
// clears m_haveTarget, so nothing is tried again by itself.
int DriverGateway::connectDriver(const QString& computerName, int port)
{
    // Nothing else talks to the driver while the link is being made.
    DriverCommandGuard guard(*this);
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
    // Listeners that were told of the loss learn that the link is back; the signal is queued, so
    // it arrives after the guard is released.
    if (result == 0 && wasLost)
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT linkStateChanged(true); }, Qt::QueuedConnection);
    return result;
}

// The old link is dropped first, so any failure leaves no driver. A prepare failure returns NoLink
// before anything runs on the worker. Exceptions from any step are logged and returned as NoLink.
int DriverGateway::openLink(const QString& computerName, int port, bool interactive, bool mayStart,
                            bool* started)
{
    *started = false;
    try {
        dropDriver();
        DriverConnector connector;
        if (!connector.prepare(computerName))
            return DriverResult::NoLink;
        const int timeout = callTimeoutMs();
        int result = 26;
        // The wait can be long (a computer that does not answer): past a moment it shows its
        // progress, and cancelling it ends the wait.
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        std::optional<ConnectProgress> progress;
        if (interactive)
            progress.emplace(*this, timeout, cancel);
        DriverWorker::instance().run(
            [&] { result = connector.open(port, timeout, mayStart, cancel.get()); });
        if (progress)
            progress->finish();
        std::shared_ptr<DriverClient> client = connector.client();
        // A cancel only counts when the open failed: a link that came up while the operator was
        // cancelling is kept. A cancelled attempt stores no driver and returns Cancelled.
        if (cancel->load() && result != 0) {
            client.reset();
            return DriverResult::Cancelled;
        }
        *started = connector.startedService();
        // Driver and link are stored together under the lock; m_link is the client's own pointer
        // and lets isConnected check the socket.
        QMutexLocker lock(&m_linkMutex);
        m_driver = client;
        m_link = client.get();
        return result;
    } catch (const std::exception& e) {
        qWarning("%s", qPrintable(QStringLiteral("Подключение к драйверу не выполнено: ") + QString::fromUtf8(e.what())));
        return DriverResult::NoLink;
    }
}

// No target is recorded and m_link stays null, so a loss of this driver is never reported and
// never leads to a reconnect. A SetPortNumber result of 3 is returned as 0, any other result as it
// is.
int DriverGateway::connectInProcess(std::shared_ptr<IDriver> driver, int port)
{
    m_linkLost = false;
    m_haveTarget = false;
    if (m_reconnectTimer)
        m_reconnectTimer->stop();
    try {
        dropDriver();
        if (!driver)
            return DriverResult::NoLink;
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
        qWarning("%s", qPrintable(QStringLiteral("Подключение к драйверу не выполнено: ") + QString::fromUtf8(e.what())));
        return DriverResult::NoLink;
    }
}

// The port is closed only while the link is open; closing over a dead link is skipped, and the
// driver is dropped either way.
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
            qWarning("%s", qPrintable(QStringLiteral("Порт драйвера не закрыт: ") + QString::fromUtf8(e.what())));
        }
    }
    dropDriver();
}

// An in-process driver has no m_link, so it counts as connected for as long as it is held; a
// remote one counts only while its link is open.
bool DriverGateway::isConnected() const
{
    QMutexLocker lock(&m_linkMutex);
    return m_driver && (!m_link || m_link->isOpen());
}

// ---- losing and making the link again

void DriverGateway::setAutoReconnect(bool on)
{
    // The watch timer is made on the first enable and kept. Turning reconnecting off stops both
    // timers. Turning it on while a loss is pending starts the first attempt after 1000 ms.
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
    // m_nextPause still holds the last pause after the timer has fired, so it is reported only
    // while the timer is running.
    return m_reconnectTimer && m_reconnectTimer->isActive() ? m_nextPause : 0;
}

void DriverGateway::checkLink(const std::shared_ptr<IDriver>& drv)
{
    // Acts only on a driver with a link that has closed, and only when there is a target; an
    // in-process driver has no link and is never reported.
    IDriverLink* l = drv ? drv->link() : nullptr;
    if (!l || l->isOpen() || !m_haveTarget)
        return;
    {
        QMutexLocker lock(&m_linkMutex);
        if (m_driver != drv)
            return; // replaced meanwhile
    }
    // The exchange lets exactly one caller report a given loss, whichever thread sees it first.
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

// An idle check only: the peer is asked on the worker, so the check does not overlap a driver
// call. Closing the link there turns the loss into one that checkLink reports.
void DriverGateway::watchLink()
{
    // A command or a job in flight finds a loss itself.
    if (m_linkLost || !m_haveTarget || isBusy())
        return;
    const std::shared_ptr<IDriver> drv = driver();
    IDriverLink* l = drv ? drv->link() : nullptr;
    if (!l || !l->isOpen())
        return;
    bool gone = false;
    runOnWorker(drv, [&](IDriver&) {
        gone = l->peerClosed();
        if (gone)
            l->close();
    });
    if (gone)
        checkLink(drv);
}

void DriverGateway::announceLink(bool up)
{
    if (!up) {
        // When the loss is reported, the first attempt is set for 1000 ms; with reconnecting off,
        // listeners are only told.
        if (!m_linkLost)
            return; // an explicit connect or disconnect came first
        if (m_autoReconnect)
            scheduleReconnect(FirstReconnectPauseMs);
    }
    Q_EMIT linkStateChanged(up);
}

void DriverGateway::scheduleReconnect(int pauseMs)
{
    // Without a QCoreApplication no timer is made and no attempt is ever scheduled.
    if (!QCoreApplication::instance())
        return;
    if (!m_reconnectTimer) {
        m_reconnectTimer = new QTimer(this);
        m_reconnectTimer->setObjectName(QStringLiteral("tmReconnect"));
        m_reconnectTimer->setSingleShot(true);
        connect(m_reconnectTimer, &QTimer::timeout, this, &DriverGateway::tryReconnect);
    }
    // Kept so that reconnectPause can report it and tryReconnect can double it. start() on the
    // single-shot timer replaces any attempt already pending.
    m_nextPause = pauseMs;
    m_reconnectTimer->start(pauseMs);
}

// Checked again when the timer fires, because an explicit connect, a disconnect or turning
// reconnecting off may have come in the meantime.
void DriverGateway::tryReconnect()
{
    if (!m_linkLost || !m_haveTarget || !m_autoReconnect)
        return;
    // Never between the commands of a job or inside a command's wait.
    if (isBusy()) {
        // A busy retry keeps m_nextPause, so the pause after a real failure is not lengthened by
        // the waits spent busy.
        m_reconnectTimer->start(ReconnectBusyPauseMs);
        return;
    }
    bool started = false;
    int result = 26;
    {
        // The guard makes a command started during the attempt get refused instead of running on a
        // half-made link.
        DriverCommandGuard guard(*this);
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
        // From a pause of 1000 the next is min(max(1000, 1000) * 2, 30000) = 2000. From 16000 it
        // is min(32000, 30000) = 30000, and it stays there.
        scheduleReconnect(qMin(qMax(m_nextPause, FirstReconnectPauseMs) * 2, LastReconnectPauseMs));
        return;
    }
    // Once the service was started on demand it stays ours, so later attempts may start it again.
    m_startedService = m_startedService || started;
    m_linkLost = false;
    m_nextPause = 0;
    qWarning("driver link made again");
    Q_EMIT linkStateChanged(true);
}

bool DriverGateway::mayShowWait() const
{
    // The wait is shown only on the gateway's thread, with no embedded bar and with a window
    // installed.
    return QThread::currentThread() == thread() && !m_bar && m_window;
}

void DriverGateway::decodeDrivers(const QByteArray& list, int count, bool show,
                                  QList<TDriverRec>& out)
{
    // The excess is stored before decoding, so lastExcess reflects this read even when the
    // operator cancels. A cancel stops appending; the entries appended so far stay in out.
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
    DriverCommand p;
    p.text = QStringLiteral("Выполняется конфигурация системы.");
    p.onRaise = DriverCommand::OnRaise::LastValue;
    p.issue = [](IDriver& d, int& cmd) { return d.d77_Autoconfig(cmd); };
    // Buffer and count are shared between fetchList and fetchDone through shared_ptr, so the
    // buffer the driver fills is the one decoded. The result is decoded only when the fetch
    // returned 0.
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
    return m_runner.run(showProgress, p);
}

int DriverGateway::readDriverList(QList<TDriverRec>& drivers)
{
    // One call with no command to poll or delete; drivers is appended to only on success.
    QByteArray list(DriverCodec::DriverListRows * DriverCodec::MaxControllers, '\0');
    int count = 0;
    const int r = m_runner.runSingle("GetDriverList", 22, [&](IDriver& d) {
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
    DriverCommand p;
    p.text = QStringLiteral("Выполняется передача параметров контроллеру.");
    p.onRaise = DriverCommand::OnRaise::Internal;
    p.issue = [=](IDriver& d, int& cmd) mutable {
        return d.d77_sendDriverParam(device, openTime, unblockTime, signalFlags, directionFlags,
                                     zoneControl, reserved, cmd);
    };
    return m_runner.run(showProgress, p);
}

int DriverGateway::setDeviceMode(bool showProgress, int device, quint8 mode)
{
    DriverCommand p;
    p.text = QStringLiteral("Выполняется установка режима контроллера.");
    p.onRaise = DriverCommand::OnRaise::IssueOrWait;
    p.issue = [=](IDriver& d, int& cmd) mutable { return d.d77_SetMode(device, mode, cmd); };
    return m_runner.run(showProgress, p);
}

int DriverGateway::raiseAlarm(bool showProgress, int device)
{
    DriverCommand p;
    p.text = QStringLiteral("Выполняется команда \"Поднять тревогу\".");
    p.onRaise = DriverCommand::OnRaise::IssueOrWait;
    p.issue = [=](IDriver& d, int& cmd) mutable { return d.d77_RiaseAlarm(device, cmd); };
    return m_runner.run(showProgress, p);
}

int DriverGateway::dropAlarm(bool showProgress, int device)
{
    DriverCommand p;
    p.text = QStringLiteral("Выполняется команда \"Сбросить тревогу\".");
    p.onRaise = DriverCommand::OnRaise::IssueOrWait;
    p.issue = [=](IDriver& d, int& cmd) mutable { return d.d77_DropAlarm(device, cmd); };
    return m_runner.run(showProgress, p);
}

int DriverGateway::loadCardList(bool showProgress, int device, const QList<TCardRec>& cards)
{
    // The preparation progress steps once per card without reading a cancel, and is shown only
    // when no command is in flight.
    if (showProgress && !commandInFlight()) {
        progressStart(QStringLiteral("Формирование списка карт для передачи в контроллер."),
                      cards.size());
        for (int i = 0; i < cards.size(); ++i)
            progressStep();
    }
    // The cards are encoded once before running, and the lambda captures the bytes by value. An
    // empty list is sent as ClearCardList instead of SendCardList.
    QByteArray bytes = DriverCodec::encodeCards(cards);
    const int n = cards.size();
    DriverCommand p;
    p.text = QStringLiteral("Выполняется команда \"Загрузить список карт в контроллер\".");
    p.onRaise = DriverCommand::OnRaise::LastValue;
    p.cardList = true;
    p.issue = [=](IDriver& d, int& cmd) mutable {
        if (n == 0)
            return d.d77_ClearCardList(device, cmd);
        return d.d77_SendCardList(device, bytes, n, cmd);
    };
    return m_runner.run(showProgress, p);
}

int DriverGateway::changeCardMode(bool showProgress, int device, const TCardRec& card)
{
    DriverCommand p;
    p.text = QStringLiteral("Выполняется команда \"Сменить права доступа карты\".");
    p.onRaise = DriverCommand::OnRaise::LastValue;
    // The card's fields are copied into locals, so the lambda holds no reference to the caller's
    // card.
    quint8 family = card.CardFam;
    int number = card.CardNo;
    quint8 access = DriverCodec::accessByte(card.Accs, card.ZoneNo);
    p.issue = [=](IDriver& d, int& cmd) mutable {
        return d.d77_ChangeCardMode(device, family, number, access, cmd);
    };
    return m_runner.run(showProgress, p);
}

// The function API's journal read: the events decoded for the caller, then handed on.
class DriverGateway::EventDecoder : public IJournalKeeper
{
public:
    EventDecoder(DriverGateway& g, QList<TEventRec>& events, IJournalKeeper* next)
        : m_g(g), m_events(events), m_next(next)
    {
    }

    // events is cleared first, so it holds only this read. An event that fails to decode is still
    // appended and changes result, and only one error box is shown per read. Each event then goes
    // to the next keeper; with no next keeper the journal counts as kept.
    bool keep(int device, const QVector<qint32>& raw, int count, int& result) override
    {
        const bool show = m_g.m_journalShown;
        m_events.clear();
        if (show)
            m_g.progressStart(QStringLiteral("Получение списка событий системы."), count);
        bool boxShown = false;
        m_events.reserve(count);
        for (int i = 0; i < count; ++i) {
            TEventRec rec;
            QString why;
            if (!DriverCodec::decodeEvent(raw, i, rec, &why)) {
                if (!boxShown) {
                    const QString text = QStringLiteral("Class: %1; \r\nMessage: %2")
                                             .arg(QStringLiteral("EventDateError"), why);
                    UiCall::run([&text] { Msg::error(text); });
                }
                boxShown = true;
                result = 27;
            }
            m_events.append(rec);
            // The driver forgets these events once the command is deleted, so every fetched
            // event is kept: progress is shown, a cancel no longer applies.
            if (show)
                m_g.progressStep();
        }
        return !m_next || m_next->keep(device, raw, count, result);
    }
    void forgotten(bool confirmed) override
    {
        if (m_next)
            m_next->forgotten(confirmed);
    }
    // Without a next keeper this is false, so readJournal lets the delete ride with the fetch.
    bool needsConfirmation() const override { return m_next && m_next->needsConfirmation(); }

private:
    DriverGateway& m_g;
    QList<TEventRec>& m_events;
    IJournalKeeper* m_next;
};

int DriverGateway::readEventLog(bool showProgress, int device, QList<TEventRec>& events,
                                IJournalKeeper* keeper)
{
    EventDecoder decoder(*this, events, keeper);
    return readJournal(showProgress, device, decoder);
}

// keepCommand set to true keeps the command, and so the driver's journal, when the keeper refused
// it. The deleted callback is installed only for keepers that wait for the confirmation, and it
// forwards only when the keeper took the journal.
int DriverGateway::readJournal(bool showProgress, int device, IJournalKeeper& keeper)
{
    DriverCommand p;
    p.text = QStringLiteral("Выполняется запрос на получение журнала регистрации контроллера.");
    p.onRaise = DriverCommand::OnRaise::LastValue;
    p.showClassBox = true;
    p.issue = [=](IDriver& d, int& cmd) mutable { return d.d77_GetRegJornal(cmd, device); };
    // The command is deleted (the driver forgets the journal) only after the keeper took it;
    // without a keeper that waits for the confirmation the delete rides with the fetch.
    auto kept = std::make_shared<bool>(false);
    p.keepCommand = std::make_shared<bool>(false);
    if (keeper.needsConfirmation())
        p.deleted = [&keeper, kept](bool confirmed) {
            if (*kept)
                keeper.forgotten(confirmed);
        };
    // The count the driver reports is shared between fetchList and fetchDone.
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
    p.fetchDone = [this, device, &keeper, kept, keepCommand = p.keepCommand, fetched](int r,
                                                                                      bool show) {
        const int count = *fetched;
        // Records how much of the array the next read must zero: 10 events fill 10 * EventInts
        // values, and a negative count gives 0.
        m_eventArrayUsed =
            qBound<qsizetype>(0, qsizetype(count) * DriverCodec::EventInts, EventArraySize);
        // The count is clamped to the range from 0 to MaxEvents; only the part above MaxEvents
        // counts as excess.
        const int usable = qBound(0, count, DriverCodec::MaxEvents);
        const int excess = qMax(0, count - usable);
        m_excess = excess;
        if (excess > 0)
            qWarning("driver reported %d events beyond the journal's %d", excess,
                     DriverCodec::MaxEvents);
        m_journalShown = show;
        // The result the keeper leaves in r is returned in both cases; only the command's deletion
        // depends on whether the keeper kept the journal.
        if (!keeper.keep(device, m_eventArray, usable, r)) {
            *keepCommand = true;
            return r;
        }
        *kept = true;
        return r;
    };
    return m_runner.run(showProgress, p);
}

// ---- single calls

int DriverGateway::getDeviceState(TDriverRec& rec)
{
    // rec's State and Mode change only when the call returns 0; on failure they keep their old
    // values.
    quint8 state = 0, mode = 0;
    const int r = m_runner.runSingle("GetDriveState", 22, [&](IDriver& d) {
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
    return m_runner.runSingle("SetTime", 22, [](IDriver& d) { return d.d77_SetTime(); });
}

int DriverGateway::allowCard(int device, int cardNo, int cardFam, int direction)
{
    return m_runner.runSingle("AllowCard", -1, [=](IDriver& d) mutable {
        int spare = 0;
        return d.d77_AllowCard(device, cardNo, cardFam, direction, spare);
    });
}

// A ZoneCountError becomes a GatewayError before anything is sent. The lambda refers to the local
// bytes, which stay alive until runSingle returns.
int DriverGateway::sendZoneList(int device, const QList<TZoneInfo>& intervals, QStringList* log)
{
    QByteArray bytes;
    try {
        bytes = DriverCodec::encodeZones(intervals, log);
    } catch (const DriverCodec::ZoneCountError&) {
        throw GatewayError(QStringLiteral("Неверное число зон"));
    }
    return m_runner.runSingle("SendZoneList", 50, [&](IDriver& d) {
        int dev = device, spare = 0;
        return d.d77_SendZoneList(dev, bytes, DriverCodec::ZoneBytes, spare);
    });
}

int DriverGateway::sendHolidays(int device, int year, const QList<QDate>& holidays,
                                QStringList* log)
{
    // Dates are formatted into a set, so a duplicate date counts once. The data is encoded, and
    // log filled, before the driver check, which returns -1 without a driver.
    QSet<QString> days;
    for (const QDate& d : holidays)
        days.insert(d.toString(QStringLiteral("yyyy.MM.dd")));
    QByteArray bytes = DriverCodec::encodeHolidays(year, days, log);
    if (!driver())
        return -1;
    return m_runner.runSingle("SendHoley", 50, [&](IDriver& d) {
        int dev = device, spare = 0;
        return d.d77_SendHoley(dev, bytes, DriverCodec::HolidayBytes, spare);
    });
}

// On an exception the text is replaced by its message, and the link is checked so that a dead
// service is reported as a loss.
int DriverGateway::control(const QStringList& args, QString& text)
{
    if (!isConnected())
        return DriverResult::NoLink;
    // The control set is the service's own channel, not a controller command: no guard.
    try {
        int r = 0;
        const std::shared_ptr<IDriver> drv = driver();
        if (!drv)
            return DriverResult::NoLink;
        runOnWorker(drv, [&](IDriver& d) { r = d.control(args, text); });
        return r;
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
        checkLink(driver());
        return DriverResult::ServerError;
    }
}

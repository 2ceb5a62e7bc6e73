#pragma once

#include <QDate>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>

#include "controllers/driverresult.h"
#include <stdexcept>

#include "controllers/drivercommandrunner.h"
#include "controllers/driverrecords.h"
#include "controllers/ijournalkeeper.h"

class IDriver;
class IDriverLink;
class IProgressSink;
class QTimer;

// Raised by SendZoneList when a day and zone have more than three intervals.
class GatewayError : public std::runtime_error
{
public:
    explicit GatewayError(const QString& text)
        : std::runtime_error(text.toStdString()), m_text(text)
    {
    }
    QString text() const { return m_text; }

private:
    QString m_text;
};

// The result of a driver request refused because another command is in flight: the request
// was not done. Callers treat it as a failure, never as success.
constexpr int DriverBusyResult = DriverResult::Busy;

// The one object through which the program talks to the controller driver. It owns the link,
// the progress designation and the in-flight guard. Each request carries its own data (the
// card list to load, the zone intervals to send) and returns what it fetched, so no list is
// shared between two jobs.
//
// While a command waits for the driver (the caller spins a local event loop) or a job of
// several commands runs, timers skip their tick, and navigation, frame close, database switch
// and program exit wait or refuse; a request started inside another request's wait is refused
// with DriverBusyResult and nothing is sent.
class DriverGateway : public QObject
{
    Q_OBJECT
public:
    explicit DriverGateway(QObject* parent = nullptr);
    ~DriverGateway() override;

    // The gateway the function API (ConnectDriver, SetDeviceMode, ...) works on: the one the
    // application installed, otherwise one made on first use (acsctl, tests).
    static DriverGateway& current();
    static void setCurrent(DriverGateway* gateway);

    // ---- the link
    // computerName is "host" or "host:port"; empty means this computer, where acsdriverd is
    // started from the program directory when nothing listens. 26 if anything fails.
    int connectDriver(const QString& computerName, int port);
    // The same over a driver in this process (the installation model, for tests).
    int connectInProcess(std::shared_ptr<IDriver> driver, int port);
    void disconnectDriver();
    bool isConnected() const;

    // A link that was up went down (a call found it closed, timed out or garbled). With
    // reconnecting on, the gateway makes it again by itself with the last computer and port,
    // pausing longer after each failed attempt; an explicit connect or disconnect ends that.
    bool isLinkLost() const { return m_linkLost.load(); }
    void setAutoReconnect(bool on);
    bool autoReconnect() const { return m_autoReconnect; }
    // The pause before the next attempt (ms); 0 when none is due.
    int reconnectPause() const;

    // ---- commands with the issue / poll / delete protocol; showProgress shows progress and
    // lets the user cancel. Every one returns a result code (DriverBusyResult: refused).
    int autoconfig(bool showProgress, QList<TDriverRec>& drivers); // appends what it read
    int readDriverList(QList<TDriverRec>& drivers);                // appends what it read
    int sendDriverParam(bool showProgress, int device, quint8 openTime, quint8 unblockTime,
                        quint8 signalFlags, quint8 directionFlags, quint8 zoneControl,
                        quint8 reserved = 0);
    int setDeviceMode(bool showProgress, int device, quint8 mode);
    int raiseAlarm(bool showProgress, int device); // 65535 = the whole system
    int dropAlarm(bool showProgress, int device);
    // cards in the order they are sent (TCardList::records()); empty clears the controller.
    int loadCardList(bool showProgress, int device, const QList<TCardRec>& cards);
    int changeCardMode(bool showProgress, int device, const TCardRec& card);
    // events receives the fetched journal, decoded (replaced; left alone when refused). With a
    // keeper, the journal is then handed to it as readJournal does.
    int readEventLog(bool showProgress, int device, QList<TEventRec>& events,
                     IJournalKeeper* keeper = nullptr);
    // The journal as the driver delivers it, handed to the keeper before the driver is told to
    // forget it (see IJournalKeeper).
    int readJournal(bool showProgress, int device, IJournalKeeper& keeper);

    // ---- single calls
    int getDeviceState(TDriverRec& rec); // Number in; State and Mode out
    int sendTime();
    int allowCard(int device, int cardNo, int cardFam, int direction);
    // Throws GatewayError when a day and zone have more than three intervals.
    int sendZoneList(int device, const QList<TZoneInfo>& intervals, QStringList* log = nullptr);
    int sendHolidays(int device, int year, const QList<QDate>& holidays,
                     QStringList* log = nullptr);
    // The driver service's control set (present a card, raise a fault, ...).
    int control(const QStringList& args, QString& text);

    // The result of the last command, and the entries the driver reported beyond the fixed
    // arrays at the last list read (they are cut).
    int lastResult() const { return m_lastResult.load(); }
    int lastExcess() const { return m_excess.load(); }

    // ---- progress: an embedded bar (nullptr: none), and the progress window the user
    // interface installs once (nullptr: no window, as in tests and acsctl).
    void setProgressBar(IProgressSink* bar) { m_bar = bar; }
    void setProgressWindow(IProgressSink* window) { m_window = window; }
    // The window of the current gateway and of every gateway made later (the user interface
    // installs it before the application makes its own).
    static void setDefaultProgressWindow(IProgressSink* window);
    // Where progress goes now: on the gateway's thread the designated bar, else the progress
    // window, else nowhere; on a job's thread the sink that job installed (the widgets are
    // never touched off their thread).
    IProgressSink* progressSink() const;
    // The progress sink of commands issued from the calling thread (a job's thread: a sink
    // that forwards to the widget by queued calls). nullptr: none.
    static void setThreadProgressSink(IProgressSink* sink);

    // ---- the in-flight guard (safe from any thread; busyChanged is delivered on the gateway's
    // thread)
    // A command or a job is in flight.
    bool isBusy() const { return m_commands.load() > 0 || m_jobs.load() > 0; }
    bool commandInFlight() const { return m_commands.load() > 0; }
    // What a refused request tells the operator.
    static QString busyText();

    // Used by the requests above and DriverJobScope.
    bool beginCommand(); // false: another command is in flight (nothing started)
    void endCommand();
    void beginJob();
    void endJob();

Q_SIGNALS:
    void busyChanged(bool busy);
    // false: the link was lost; true: it was made again (by itself or by an explicit connect
    // after a loss). Delivered on the gateway's thread, never inside a command.
    void linkStateChanged(bool up);

private:
    friend class DriverCommandRunner;
    class ConnectProgress;
    class EventDecoder;
    // Opens a link; interactive shows the wait's progress and lets the operator cancel it.
    // mayStart allows starting the service on this computer when nothing listens there.
    int openLink(const QString& computerName, int port, bool interactive, bool mayStart,
                 bool* started);
    // After a request: a link that closed under it is reported once and made again.
    void checkLink(const std::shared_ptr<IDriver>& drv);
    // An idle link is looked at now and then, so that a service that went away is noticed
    // without waiting for the next call.
    void watchLink();
    void announceLink(bool up);
    void scheduleReconnect(int pauseMs);
    void tryReconnect();
    // A command's wait may be shown late: on this thread, in the window (a job's bar is its
    // window's business).
    bool mayShowWait() const;
    void runOnWorker(const std::shared_ptr<IDriver>& driver,
                     const std::function<void(IDriver&)>& fn);
    void decodeDrivers(const QByteArray& list, int count, bool show, QList<TDriverRec>& out);
    void dropDriver();
    void progressStart(const QString& text, int maximum);
    bool progressStep();
    void progressEnd();
    // Tells the gateway's thread that the guard went busy or idle.
    void announceBusy(bool busy);
    std::shared_ptr<IDriver> driver() const;

    DriverCommandRunner m_runner{*this};
    std::shared_ptr<IDriver> m_driver; // created and destroyed on the driver worker
    IDriverLink* m_link = nullptr;     // the link openLink made, while it is the driver
    IProgressSink* m_bar = nullptr;
    IProgressSink* m_window = nullptr;
    std::atomic<int> m_excess{0};
    // The journal read's array, kept between reads; the values the last read left in it.
    QVector<qint32> m_eventArray;
    qsizetype m_eventArrayUsed = 0;
    bool m_journalShown = false; // the journal read's progress is shown
    std::atomic<int> m_lastResult{0};
    // Changed together under m_guardMutex so that a busy/idle transition is seen once.
    std::atomic<int> m_commands{0};
    std::atomic<int> m_jobs{0};
    mutable QMutex m_guardMutex;
    // The link to make again after a loss (gateway's thread only, except m_linkLost).
    std::atomic<bool> m_linkLost{false};
    bool m_autoReconnect = false;
    std::atomic<bool> m_haveTarget{false};
    QString m_targetComputer;
    int m_targetPort = 0;
    bool m_startedService = false; // the link's service was started by us, on demand
    int m_nextPause = 0;
    QTimer* m_reconnectTimer = nullptr;
    QTimer* m_watchTimer = nullptr;
    // Guards m_driver and m_link against a job's thread reading them while the link changes.
    mutable QMutex m_linkMutex;
};

// Marks a job of several driver commands (a log-window synchronisation, a full reload) in
// flight for its lifetime; the job's own commands run one after another inside it.
class DriverJobScope
{
public:
    explicit DriverJobScope(DriverGateway& gateway = DriverGateway::current());
    ~DriverJobScope();
    DriverJobScope(const DriverJobScope&) = delete;
    DriverJobScope& operator=(const DriverJobScope&) = delete;

private:
    DriverGateway& m_gateway;
};

#include "controllers/drivercommandrunner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <optional>
#include <typeinfo>

#include "common/acsmain.h"
#include "common/messageservice.h"
#include "controllers/drivercommandguard.h"
#include "controllers/drivergateway.h"
#include "controllers/driverworker.h"
#include "controllers/idriver.h"
#include "controllers/idriverlink.h"
#include "controllers/uicall.h"
#include "controllers/driverresult.h"

namespace {

constexpr int ProgressMax = 4000;
constexpr int PollPauseMs = 5;
constexpr int CardListSettleMs = 100;
// How long a command may run before its wait is shown.
constexpr int ShowWaitAfterMs = 1000;
// "Нет ответа от Контроллера.": a command that did not finish in time.
constexpr int NoAnswerResult = DriverResult::NoAnswer;

using OnRaise = DriverCommand::OnRaise;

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

} // namespace

// The wait of a single driver call on the caller's thread: once it outlasts a moment it shows
// the progress window, and the operator's cancel ends the exchange (the link then closes and is
// made again).
class DriverCommandRunner::CallWatch
{
public:
    CallWatch(DriverGateway& g, const QString& text, IDriverLink* link) : m_g(g), m_link(link)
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
                if (m_link)
                    m_link->abortWait();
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
    IDriverLink* m_link;
    QTimer m_timer;
    QElapsedTimer m_since;
    bool m_shown = false;
    bool m_cancelled = false;
};

DriverCommandRunner::DriverCommandRunner(DriverGateway& gateway) : m_g(gateway) {}

int DriverCommandRunner::run(bool show, const DriverCommand& plan)
{
    const std::shared_ptr<IDriver> drv = m_g.driver();
    const int result = runGuarded(show, plan);
    m_g.checkLink(drv);
    return result;
}

int DriverCommandRunner::runGuarded(bool show, const DriverCommand& plan)
{
    DriverCommandGuard guard(m_g);
    if (guard.refused())
        return DriverBusyResult; // started from inside another command's wait
    if (show)
        m_g.progressStart(plan.text, ProgressMax);
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    int result = 26;
    if (!m_g.isConnected()) {
        if (show)
            m_g.progressEnd();
        return DriverResult::NoLink;
    }
    const std::shared_ptr<IDriver> drv = m_g.driver();
    if (!drv) {
        if (show)
            m_g.progressEnd();
        return DriverResult::NoLink;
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
        m_g.runOnWorker(drv, [&](IDriver& d) {
            IDriverLink* c = d.link();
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
                if (!shown && showAt.hasExpired() && m_g.mayShowWait()) {
                    m_g.progressStart(plan.text, ProgressMax);
                    shown = true;
                    shownLate = true;
                }
                if (shown && !m_g.progressStep()) {
                    cancelled = true;
                    break;
                }
                if (settled) {
                    result = *settled;
                    settled.reset();
                } else {
                    m_g.runOnWorker(drv, [&](IDriver& d) { result = d.d77_GetCommandState(cmd); });
                }
                lastState = result;
                stateRead = true;
                if (result >= 0)
                    break;
                if (deadline.hasExpired()) {
                    result = NoAnswerResult;
                    qWarning("%s", qPrintable(QStringLiteral("Команда драйвера %1 без ответа в срок: удаляется").arg(cmd)));
                    break;
                }
                pause(PollPauseMs);
            }
            if (!cancelled && result == 0 && plan.fetchList) {
                fetching = true;
                if (!listResult) {
                    int r = 0;
                    m_g.runOnWorker(drv, [&](IDriver& d) { r = plan.fetchList(d, cmd); });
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
    IDriverLink* link = drv->link();
    if (plan.keepCommand && *plan.keepCommand) {
        // A journal that could not be kept stays in the driver for the next read.
    } else if (link && link->takeDeletedWithFetch(cmd)) {
        // Deleted by the service with the fetch.
    } else {
        bool confirmed = false;
        try {
            m_g.runOnWorker(drv, [&](IDriver& d) {
                // Nobody waits for the answer: it is read with the next exchange.
                if (IDriverLink* l = d.link(); l && !plan.deleted)
                    l->postDelCommand(cmd);
                else
                    confirmed = d.d77_DelCommand(cmd) == 0;
            });
        } catch (const std::exception& e) {
            // The driver frees a command its link lost; the result stands.
            qWarning("%s", qPrintable(QStringLiteral("Команда драйвера %1 не удалена: %2").arg(cmd).arg(QString::fromUtf8(e.what()))));
        }
        if (plan.deleted)
            plan.deleted(confirmed);
    }
    if (shown)
        m_g.progressEnd();
    return m_g.m_lastResult = result;
}

int DriverCommandRunner::runSingle(const char* what, int onRaise,
                                   const std::function<int(IDriver&)>& fn)
{
    if (!m_g.isConnected())
        return DriverResult::NoLink;
    const std::shared_ptr<IDriver> drv = m_g.driver();
    if (!drv)
        return DriverResult::NoLink;
    int r = 0;
    {
        DriverCommandGuard guard(m_g);
        if (guard.refused())
            return DriverBusyResult;
        IDriverLink* link = drv->link();
        CallWatch watch(m_g, singleCallText(what), link);
        try {
            m_g.runOnWorker(drv, [&](IDriver& d) {
                if (link)
                    link->clearAbort(); // a cancel that came too late for the last call
                r = fn(d);
            });
        } catch (const std::exception& e) {
            qWarning("%s", qPrintable(QStringLiteral("Вызов драйвера %1 не выполнен: %2").arg(QString::fromUtf8(what), QString::fromUtf8(e.what()))));
            r = watch.cancelled() ? 33 : onRaise;
        }
    }
    m_g.checkLink(drv);
    return r;
}

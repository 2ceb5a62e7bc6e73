#include "controllers/engine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <typeinfo>

#include "common/apphome.h"
#include "common/inifile.h"
#include "common/messageservice.h"
#include "controllers/driverclient.h"
#include "controllers/drivercodec.h"
#include "controllers/drivergateway.h"
#include "controllers/driverworker.h"
#include "controllers/progresssink.h"
#include "controllers/simdriver.h"

int LastDriverResult = 0;

namespace {

constexpr int WholeSystem = 65535;
constexpr int ProgressMax = 4000;
constexpr int PollPauseMs = 5;
constexpr int CardListSettleMs = 100;
constexpr int StartServiceWaitMs = 5000;

struct Gateway
{
    Gateway() { DriverWorker::instance(); } // the worker must outlive us
    ~Gateway()
    {
        auto d = std::move(driver);
        DriverWorker::instance().shutdown([&d] { d.reset(); });
    }
    std::shared_ptr<IDriver> driver; // created and destroyed on the driver worker
    DriverClient* client = nullptr;  // the same object when the driver is a TCP link
    IProgressSink* bar = nullptr;
    IProgressSink* window = nullptr;
    std::unique_ptr<QList<TDriverRec>> drivers;
    std::unique_ptr<QMap<QPair<int, int>, TCardRec>> cards;
    std::unique_ptr<QList<TEventRec>> events;
    QList<TZoneInfo> zones;
    QSet<QString> holidays;
    int excess = 0;
};

Gateway& gw()
{
    static Gateway g;
    return g;
}

std::atomic<bool> g_readingEvents{false};

// Runs fn(driver) on the driver worker; exceptions come back here.
template <class F> void onWorker(const std::shared_ptr<IDriver>& driver, F&& fn)
{
    DriverWorker::instance().run([&] { fn(*driver); });
}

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

void dropDriver()
{
    Gateway& g = gw();
    if (!g.driver)
        return;
    auto d = std::move(g.driver);
    g.client = nullptr;
    DriverWorker::instance().run([&d] {
        if (auto* c = dynamic_cast<DriverClient*>(d.get()))
            c->close();
        d.reset();
    });
}

void progressStart(const QString& text, int maximum)
{
    if (gw().bar)
        gw().bar->start(text, maximum);
    else if (gw().window)
        gw().window->start(text, maximum);
}

bool progressStep()
{
    if (gw().bar)
        return gw().bar->step(1);
    if (gw().window)
        return gw().window->step(1);
    return true;
}

void progressEnd()
{
    if (!gw().bar && gw().window)
        gw().window->finish();
}

QString className(const std::exception& e)
{
    if (dynamic_cast<const DriverLinkError*>(&e))
        return QStringLiteral("DriverLinkError");
    return QString::fromLatin1(typeid(e).name());
}

// What a driver call that raises leaves as the result.
enum class OnRaise {
    LastValue,   // the value current at that moment
    Internal,    // 22
    IssueOrWait, // 26 while issuing, 22 while waiting
};

struct CommandPlan
{
    QString text;
    OnRaise onRaise = OnRaise::LastValue;
    bool cardList = false;
    bool showClassBox = false;
    std::function<int(IDriver&, int& cmd)> issue;
    // Fetching commands: reads and decodes the list on this thread.
    std::function<int(const std::shared_ptr<IDriver>&, int& cmd, bool show)> fetch;
    // Set by the fetch when the command must stay in the driver (its list was not kept).
    std::shared_ptr<bool> keepCommand;
    // Told whether the driver confirmed the delete.
    std::function<void(bool confirmed)> deleted;
};

int runCommand(bool show, const CommandPlan& plan)
{
    DriverGateway& gateway = DriverGateway::current();
    if (!gateway.beginCommand())
        return DriverBusyResult; // started from inside another command's wait
    struct EndCommand
    {
        DriverGateway& g;
        ~EndCommand() { g.endCommand(); }
    } endCommand{gateway};
    if (show)
        progressStart(plan.text, ProgressMax);
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    int result = 26;
    if (!DriverIsConnected()) {
        if (show)
            progressEnd();
        return 26;
    }
    const std::shared_ptr<IDriver> drv = gw().driver;
    int cmd = 0;
    int lastState = 0;
    bool stateRead = false;
    bool cancelled = false;
    bool waiting = false;
    try {
        onWorker(drv, [&](IDriver& d) { result = plan.issue(d, cmd); });
        if (result == 0) {
            if (plan.cardList)
                pause(CardListSettleMs);
            waiting = true;
            for (;;) {
                if (QCoreApplication::instance())
                    QCoreApplication::processEvents();
                if (show && !progressStep()) {
                    cancelled = true;
                    break;
                }
                onWorker(drv, [&](IDriver& d) { result = d.d77_GetCommandState(cmd); });
                lastState = result;
                stateRead = true;
                if (result >= 0)
                    break;
                pause(PollPauseMs);
            }
            if (!cancelled && result == 0 && plan.fetch)
                result = plan.fetch(drv, cmd, show);
        }
    } catch (const std::exception& e) {
        switch (plan.onRaise) {
        case OnRaise::Internal:
            result = 22;
            break;
        case OnRaise::IssueOrWait:
            result = waiting ? 22 : 26;
            break;
        case OnRaise::LastValue:
            // A value that says "fine" or "still running" must not survive a failed call.
            if (waiting && result <= 0)
                result = 22;
            break;
        }
        if (plan.showClassBox)
            Msg::error(QStringLiteral("Class: %1; \r\nMessage: %2")
                           .arg(className(e), QString::fromUtf8(e.what())));
    } catch (...) {
        result = waiting ? 22 : 26;
    }
    if (cancelled) {
        // A cancelled card list was not loaded: report the last state, and never as success.
        if (plan.cardList)
            result = stateRead && lastState > 0 ? lastState : 33;
        else
            result = 0;
    }
    if (plan.keepCommand && *plan.keepCommand) {
        // A journal that could not be kept stays in the driver for the next read.
    } else {
        bool confirmed = false;
        try {
            onWorker(drv, [&](IDriver& d) { confirmed = d.d77_DelCommand(cmd) == 0; });
        } catch (...) {
        }
        if (plan.deleted)
            plan.deleted(confirmed);
    }
    if (show)
        progressEnd();
    return result;
}

// Fills the current driver list from a 5 x 128 list.
int decodeDrivers(const QByteArray& list, int count, bool show)
{
    Gateway& g = gw();
    if (!g.drivers)
        g.drivers = std::make_unique<QList<TDriverRec>>();
    const QList<TDriverRec> recs = DriverCodec::decodeDriverList(list, count, &g.excess);
    if (g.excess > 0)
        qWarning("driver reported %d controllers beyond the list's %d", g.excess,
                 DriverCodec::MaxControllers);
    if (show)
        progressStart(QStringLiteral("Получение списка контроллеров системы."), recs.size());
    for (const TDriverRec& r : recs) {
        g.drivers->append(r);
        if (show && !progressStep())
            break;
    }
    return 0;
}

QByteArray readKey(bool* ok)
{
    *ok = true;
    IniFile ini(AppHome::filePath(QStringLiteral("ACSMAIN.INI")));
    const QString path =
        ini.readString(QStringLiteral("DComConnect"), QStringLiteral("DriverKeyFile")).trimmed();
    if (path.isEmpty())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    const QByteArray key = f.readAll().trimmed();
    *ok = !key.isEmpty();
    return key;
}

int callTimeoutMs()
{
    IniFile ini(AppHome::filePath(QStringLiteral("ACSMAIN.INI")));
    return qBound(
        500, ini.readInteger(QStringLiteral("DComConnect"), QStringLiteral("CallTimeout"), 10000),
        600000);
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

} // namespace

int ConnectDriver(const QString& computerName, int port)
{
    try {
        dropDriver();
        QString host;
        quint16 tcpPort = 0;
        bool local = false;
        if (!parseComputer(computerName, host, tcpPort, local))
            return 26;
        bool keyOk = true;
        const QByteArray key = readKey(&keyOk);
        if (!keyOk)
            return 26;
        const int timeout = callTimeoutMs();
        auto client = std::shared_ptr<DriverClient>();
        int result = 26;
        DriverWorker::instance().run([&] {
            client = std::make_shared<DriverClient>();
            result = client->open(host, tcpPort, key, timeout);
            if (result == 26 && client->refused() && local) {
                // Nothing listens on this computer: start the driver on demand, quietly.
                QProcess service;
                service.setProgram(AppHome::programDir() + QStringLiteral("/acsdriverd"));
                service.setArguments({QStringLiteral("--port"), QString::number(tcpPort),
                                      QStringLiteral("--exit-when-idle")});
                service.setStandardOutputFile(QProcess::nullDevice());
                if (service.startDetached()) {
                    QDeadlineTimer deadline(StartServiceWaitMs);
                    do {
                        QThread::msleep(50);
                        result = client->open(host, tcpPort, key, timeout);
                    } while (result == 26 && client->refused() && !deadline.hasExpired());
                }
            }
            if (result == 0) {
                int p = port;
                result = client->d77_SetPortNumber(p);
                if (result == 3)
                    result = 0;
            }
        });
        gw().driver = client;
        gw().client = client.get();
        return result;
    } catch (...) {
        return 26;
    }
}

int ConnectDriverInProcess(std::shared_ptr<IDriver> driver, int port)
{
    try {
        dropDriver();
        if (!driver)
            return 26;
        gw().driver = driver;
        int result = 26;
        onWorker(driver, [&](IDriver& d) {
            int p = port;
            result = d.d77_SetPortNumber(p);
        });
        return result == 3 ? 0 : result;
    } catch (...) {
        return 26;
    }
}

void DisconnectDriver()
{
    Gateway& g = gw();
    if (!g.driver)
        return;
    if (DriverIsConnected()) {
        try {
            onWorker(g.driver, [](IDriver& d) { d.d77_CloseComPort(); });
        } catch (...) {
        }
    }
    dropDriver();
}

bool DriverIsConnected()
{
    const Gateway& g = gw();
    return g.driver && (!g.client || g.client->isOpen());
}

QString DriverErrorText(int code)
{
    static const QMap<int, QString> texts = {
        {0, QStringLiteral("Успешная операция.")},
        {1, QStringLiteral("Коммуникационный порт не открыт (и не делалось попытки открыть).")},
        {2, QStringLiteral("Коммуникационный порт закрыт.")},
        {3, QStringLiteral("Коммуникационный порт уже открыт.")},
        {4, QStringLiteral("Ошибка открытия порта. Возможно, порт занят другим приложением или "
                           "физически отсутствует.")},
        {5, QStringLiteral("Ошибка установки буферов ввода-вывода последовательного порта.")},
        {6, QStringLiteral("Ошибка получения параметров порта.")},
        {7, QStringLiteral("Ошибка установки параметров порта.")},
        {8, QStringLiteral("Ошибка установки таймаута последовательного порта.")},
        {9, QStringLiteral("Последовательный порт закрыт.")},
        {10, QStringLiteral("Ошибка закрытия последовательного порта.")},
        {11, QStringLiteral("Ошибка внесения запроса в очередь запросов сервера.")},
        {12, QStringLiteral("Некорректная команда.")},
        {13, QStringLiteral("Ошибка выполнения команды.")},
        {14, QStringLiteral("Ошибка передачи.")},
        {15, QStringLiteral("Ошибка приема.")},
        {16, QStringLiteral("Неверная контрольная сумма.")},
        {17, QStringLiteral("Неверный ответ системы.")},
        {18, QStringLiteral("Неверная длина принятого кадра.")},
        {19, QStringLiteral("Система не сконфигурирована.")},
        {20, QStringLiteral("Неверный номер контроллера.")},
        {21, QStringLiteral("Нет ответа от Контроллера.")},
        {22, QStringLiteral("Внутренняя ошибка сервера.")},
        {23, QStringLiteral("Указан неверный номер карты (несистемная карта).")},
        {24, QStringLiteral("Нет событий в журнале регистрации.")},
        {26, QStringLiteral("Не установлена связь с сервером системы.")},
        {27, QStringLiteral("Неверная дата (время) в записи журнала событий")},
        {28, QStringLiteral("Контрольный считыватель сообщает: Ошибка считывателя.")},
        {29,
         QStringLiteral("Контрольный считыватель сообщает: Не выдержан тайм-аут опроса от PC.")},
        {30, QStringLiteral("Контрольный считыватель сообщает: Неверная контрольная сумма.")},
        {31, QStringLiteral("Контрольный считыватель сообщает: Переполнение входного буфера.")},
        {32, QStringLiteral("Контрольный считыватель сообщает: Карта не предъявлена.")},
        {33, QStringLiteral("Выполнение команды прервано.")},
        {34, QStringLiteral("Конвертер RS232->RS485 не обнаружен. Возможно не включен.")},
        {DriverBusyResult, DriverGateway::busyText()},
        {50, QStringLiteral("Вы имеете устаревшую версию драйвера\r\nОбратитесь к разработчикам за "
                            "обновлением драйвера")},
    };
    return texts.value(code, QStringLiteral("Нештатная ситуация."));
}

int DriverAutoconfig(bool showProgress)
{
    CommandPlan p;
    p.text = QStringLiteral("Выполняется конфигурация системы.");
    p.onRaise = OnRaise::LastValue;
    p.issue = [](IDriver& d, int& cmd) { return d.d77_Autoconfig(cmd); };
    p.fetch = [](const std::shared_ptr<IDriver>& drv, int& cmd, bool show) {
        QByteArray list(DriverCodec::DriverListRows * DriverCodec::MaxControllers, '\0');
        int count = 0;
        int r = 0;
        onWorker(drv, [&](IDriver& d) { r = d.d77_GetDriverList(cmd, list, count); });
        if (r == 0)
            decodeDrivers(list, count, show);
        return r;
    };
    return LastDriverResult = runCommand(showProgress, p);
}

int ReadDriverList()
{
    if (!gw().drivers)
        return -1;
    if (!DriverIsConnected())
        return 26;
    try {
        QByteArray list(DriverCodec::DriverListRows * DriverCodec::MaxControllers, '\0');
        int count = 0, r = 0;
        onWorker(gw().driver, [&](IDriver& d) {
            int cmd = 0;
            r = d.d77_GetDriverList(cmd, list, count);
        });
        if (r == 0)
            decodeDrivers(list, count, false);
        return r;
    } catch (...) {
        return 22;
    }
}

int SendDriverParam(bool showProgress, int device, quint8 openTime, quint8 unblockTime,
                    quint8 signalFlags, quint8 directionFlags, quint8 zoneControl, quint8 reserved)
{
    CommandPlan p;
    p.text = QStringLiteral("Выполняется передача параметров контроллеру.");
    p.onRaise = OnRaise::Internal;
    p.issue = [=](IDriver& d, int& cmd) mutable {
        return d.d77_sendDriverParam(device, openTime, unblockTime, signalFlags, directionFlags,
                                     zoneControl, reserved, cmd);
    };
    return LastDriverResult = runCommand(showProgress, p);
}

namespace {
// A control command of one controller: issued, waited for, deleted; nothing to fetch.
int runControlCommand(bool showProgress, const QString& text,
                      std::function<int(IDriver&, int& cmd)> issue)
{
    CommandPlan p;
    p.text = text;
    p.onRaise = OnRaise::IssueOrWait;
    p.issue = std::move(issue);
    return LastDriverResult = runCommand(showProgress, p);
}
} // namespace

int SetDeviceMode(bool showProgress, int device, quint8 mode)
{
    return runControlCommand(
        showProgress, QStringLiteral("Выполняется установка режима контроллера."),
        [=](IDriver& d, int& cmd) mutable { return d.d77_SetMode(device, mode, cmd); });
}

int RaiseAlarm(bool showProgress, int device)
{
    return runControlCommand(
        showProgress, QStringLiteral("Выполняется команда \"Поднять тревогу\"."),
        [=](IDriver& d, int& cmd) mutable { return d.d77_RiaseAlarm(device, cmd); });
}

int DropAlarm(bool showProgress, int device)
{
    return runControlCommand(
        showProgress, QStringLiteral("Выполняется команда \"Сбросить тревогу\"."),
        [=](IDriver& d, int& cmd) mutable { return d.d77_DropAlarm(device, cmd); });
}

int LoadCardList(bool showProgress, int device)
{
    const QList<TCardRec> cards = CardList();
    if (showProgress) {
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
    return LastDriverResult = runCommand(showProgress, p);
}

int ChangeCardMode(bool showProgress, int device, const TCardRec& card)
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
    return LastDriverResult = runCommand(showProgress, p);
}

int ReadEventLog(bool showProgress, int device, IJournalKeeper* keeper)
{
    // A second read while one runs (a timer firing inside the wait) does nothing.
    if (g_readingEvents.exchange(true))
        return 0;
    struct Release
    {
        ~Release() { g_readingEvents = false; }
    } release;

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
    p.fetch = [device, keeper, kept, keepCommand = p.keepCommand](
                  const std::shared_ptr<IDriver>& drv, int& cmd, bool show) {
        QVector<qint32> ints(DriverCodec::MaxEvents * DriverCodec::EventInts + 1);
        int count = 0, r = 0;
        onWorker(drv, [&](IDriver& d) { r = d.d77_GetEventList(cmd, ints, count); });
        Gateway& g = gw();
        g.events = std::make_unique<QList<TEventRec>>();
        const int usable = qBound(0, count, DriverCodec::MaxEvents);
        g.excess = qMax(0, count - usable);
        if (g.excess > 0)
            qWarning("driver reported %d events beyond the journal's %d", g.excess,
                     DriverCodec::MaxEvents);
        if (show)
            progressStart(QStringLiteral("Получение списка событий системы."), usable);
        bool boxShown = false;
        g.events->reserve(usable);
        for (int i = 0; i < usable; ++i) {
            TEventRec rec;
            QString why;
            if (!DriverCodec::decodeEvent(ints, i, rec, &why)) {
                if (!boxShown)
                    Msg::error(QStringLiteral("Class: %1; \r\nMessage: %2")
                                   .arg(QStringLiteral("EventDateError"), why));
                boxShown = true;
                r = 27;
            }
            g.events->append(rec);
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
    return LastDriverResult = runCommand(showProgress, p);
}

int GetDeviceState(TDriverRec& rec)
{
    if (!DriverIsConnected())
        return 26;
    try {
        int device = rec.Number;
        quint8 state = 0, mode = 0;
        int r = 0;
        onWorker(gw().driver, [&](IDriver& d) { r = d.d77_GetDriveState(device, state, mode); });
        if (r == 0) {
            rec.State = state;
            rec.Mode = mode;
        }
        return r;
    } catch (...) {
        return 22;
    }
}

int SendTime()
{
    if (!DriverIsConnected())
        return 26;
    try {
        onWorker(gw().driver, [](IDriver& d) { d.d77_SetTime(); });
        return 0;
    } catch (...) {
        return 22;
    }
}

int AllowCard(int device, int cardNo, int cardFam, int direction)
{
    if (!DriverIsConnected())
        return 26;
    try {
        int r = 0;
        onWorker(gw().driver, [&](IDriver& d) {
            int spare = 0;
            r = d.d77_AllowCard(device, cardNo, cardFam, direction, spare);
        });
        return r;
    } catch (...) {
        return -1;
    }
}

int SendZoneList(int device, QStringList* log)
{
    const QList<TZoneInfo> zones = gw().zones;
    gw().zones.clear();
    QByteArray bytes;
    try {
        bytes = DriverCodec::encodeZones(zones, log);
    } catch (const DriverCodec::ZoneCountError&) {
        throw GatewayError(QStringLiteral("Неверное число зон"));
    }
    if (!DriverIsConnected())
        return 26;
    try {
        int r = 0;
        onWorker(gw().driver, [&](IDriver& d) {
            int spare = 0;
            r = d.d77_SendZoneList(device, bytes, DriverCodec::ZoneBytes, spare);
        });
        return r;
    } catch (...) {
        return 50;
    }
}

int SendHolidays(int device, int year, QStringList* log)
{
    QByteArray bytes = DriverCodec::encodeHolidays(year, gw().holidays, log);
    gw().holidays.clear();
    if (!gw().driver)
        return -1;
    if (!DriverIsConnected())
        return 26;
    try {
        int r = 0;
        onWorker(gw().driver, [&](IDriver& d) {
            int spare = 0;
            r = d.d77_SendHoley(device, bytes, DriverCodec::HolidayBytes, spare);
        });
        return r;
    } catch (...) {
        return 50;
    }
}

namespace {
// Item i of a current list; zeros and false when there is no list or i is out of range.
template <typename Rec> bool itemAt(const std::unique_ptr<QList<Rec>>& list, int i, Rec& rec)
{
    if (!list || i < 0 || i >= list->size()) {
        rec = Rec();
        return false;
    }
    rec = list->at(i);
    return true;
}
} // namespace

void NewDriverList()
{
    gw().drivers = std::make_unique<QList<TDriverRec>>();
}

int DriverCount()
{
    return gw().drivers ? int(gw().drivers->size()) : 0;
}

bool GetDriver(int i, TDriverRec& rec)
{
    return itemAt(gw().drivers, i, rec);
}

void NewCardList()
{
    gw().cards = std::make_unique<QMap<QPair<int, int>, TCardRec>>();
}

void AddCardToList(int cardNo, int cardFam, int accs, int zoneNo)
{
    auto& list = gw().cards;
    if (!list)
        return;
    const QPair<int, int> key(cardFam, cardNo);
    if (list->contains(key))
        return; // the first card of a family and number wins
    list->insert(key, TCardRec{quint8(cardFam), cardNo, quint8(accs), quint8(zoneNo)});
}

void FreeCardList()
{
    gw().cards.reset();
}

int CardCount()
{
    return gw().cards ? int(gw().cards->size()) : 0;
}

QList<TCardRec> CardList()
{
    return gw().cards ? gw().cards->values() : QList<TCardRec>();
}

void NewEventList()
{
    gw().events = std::make_unique<QList<TEventRec>>();
}

int EventCount()
{
    return gw().events ? int(gw().events->size()) : 0;
}

bool GetEvent(int i, TEventRec& rec)
{
    return itemAt(gw().events, i, rec);
}

QList<TEventRec> EventList()
{
    return gw().events ? *gw().events : QList<TEventRec>();
}

void FreeEventList()
{
    gw().events.reset();
}

void ClearZoneList()
{
    gw().zones.clear();
}

void AddZoneInterval(int day, int zone, const QTime& begin, const QTime& end)
{
    const TZoneInfo z = DriverCodec::zoneInterval(day, zone, begin, end);
    QList<TZoneInfo>& list = gw().zones;
    // Intervals of one day and zone stay together, in the order added.
    int at = -1;
    for (int i = 0; i < list.size(); ++i)
        if (list[i].Day == day && list[i].Zone == zone)
            at = i;
    if (at < 0)
        list.append(z);
    else
        list.insert(at + 1, z);
}

void ClearHolidayList()
{
    gw().holidays.clear();
}

void AddHoliday(const QDate& date)
{
    gw().holidays.insert(date.toString(QStringLiteral("yyyy.MM.dd")));
}

int LastDriverExcess()
{
    return gw().excess;
}

void SetProgressBar(IProgressSink* bar)
{
    gw().bar = bar;
}

void SetProgressWindow(IProgressSink* window)
{
    gw().window = window;
}

IProgressSink* CurrentProgressSink()
{
    return gw().bar ? gw().bar : gw().window;
}

int DriverControl(const QStringList& args, QString& text)
{
    Gateway& g = gw();
    if (!DriverIsConnected())
        return 26;
    try {
        int r = 0;
        onWorker(g.driver, [&](IDriver& d) {
            if (auto* c = dynamic_cast<DriverClient*>(&d))
                r = c->control(args, text);
            else if (auto* s = dynamic_cast<SimDriver*>(&d))
                r = s->control(args, text);
            else
                r = 12;
        });
        return r;
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
        return 22;
    }
}

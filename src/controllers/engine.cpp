/*
 * Exposes the driver gateway as plain functions and keeps the function API's current lists in one
 * process-wide static built on first use. Commands that take showProgress store their result in
 * LastDriverResult, while single calls such as SendTime and AllowCard leave it unchanged. The
 * lists are filled by the New/Add functions and read back by the Count/Get functions. LoadCardList
 * sends the card list, and SendZoneList and SendHolidays send and empty their lists. ReadEventLog
 * replaces the event list with what the read returns unless the gateway answers busy.
 */
#include "controllers/engine.h"

#include <QMap>
#include <QSet>

#include "controllers/driverresult.h"
#include "controllers/tcardlist.h"
#include "controllers/zoneintervallist.h"

// Result of the last progress-showing command (autoconfig, parameters, mode, alarms, card list,
// card mode, event log); zero until one of them runs.
int LastDriverResult = 0;

namespace {

// The function API's current lists (at most one of each, as the callers of that API expect).
struct CurrentLists
{
    // Null until NewDriverList or DriverAutoconfig creates it; ReadDriverList answers -1 while it
    // is null.
    std::unique_ptr<QList<TDriverRec>> drivers;
    std::unique_ptr<TCardList> cards;
    std::unique_ptr<QList<TEventRec>> events;
    ZoneIntervalList zones;
    QSet<QDate> holidays;
};

// A function-local static, so the lists exist once per process and are built on first use.
CurrentLists& lists()
{
    static CurrentLists l;
    return l;
}

DriverGateway& gw()
{
    return DriverGateway::current();
}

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

int ConnectDriver(const QString& computerName, int port)
{
    return gw().connectDriver(computerName, port);
}

int ConnectDriverInProcess(std::shared_ptr<IDriver> driver, int port)
{
    return gw().connectInProcess(std::move(driver), port);
}

void DisconnectDriver()
{
    gw().disconnectDriver();
}

bool DriverIsConnected()
{
    return gw().isConnected();
}

// The gateway names the busy result and says its text itself; both are the list's.
static_assert(DriverResult::Busy == DriverBusyResult);

QString DriverErrorText(int code)
{
    // Built once on the first call from DriverResult::Texts; if a code appears twice, the later
    // entry wins because insert overwrites. Codes not in the table get the fixed fallback text.
    static const QMap<int, QString> texts = [] {
        QMap<int, QString> map;
        for (const DriverResult::Entry& e : DriverResult::Texts)
            map.insert(e.code, QString::fromUtf8(e.text));
        return map;
    }();
    return texts.value(code, QStringLiteral("Нештатная ситуация."));
}

int DriverAutoconfig(bool showProgress)
{
    auto& l = lists().drivers;
    // Autoconfig creates the list when missing so it always has a target, whereas ReadDriverList
    // refuses to run without one.
    if (!l)
        l = std::make_unique<QList<TDriverRec>>();
    return LastDriverResult = gw().autoconfig(showProgress, *l);
}

int ReadDriverList()
{
    auto& l = lists().drivers;
    if (!l)
        return -1;
    return gw().readDriverList(*l);
}

int SendDriverParam(bool showProgress, int device, quint8 openTime, quint8 unblockTime,
                    quint8 signalFlags, quint8 directionFlags, quint8 zoneControl, quint8 reserved)
{
    return LastDriverResult =
               gw().sendDriverParam(showProgress, device, openTime, unblockTime, signalFlags,
                                    directionFlags, zoneControl, reserved);
}

int SetDeviceMode(bool showProgress, int device, quint8 mode)
{
    return LastDriverResult = gw().setDeviceMode(showProgress, device, mode);
}

int RaiseAlarm(bool showProgress, int device)
{
    return LastDriverResult = gw().raiseAlarm(showProgress, device);
}

int DropAlarm(bool showProgress, int device)
{
    return LastDriverResult = gw().dropAlarm(showProgress, device);
}

int LoadCardList(bool showProgress, int device)
{
    // Sends a copy of the current cards, or an empty list when NewCardList was never called or
    // FreeCardList ran since.
    return LastDriverResult = gw().loadCardList(showProgress, device, CardList());
}

int ChangeCardMode(bool showProgress, int device, const TCardRec& card)
{
    return LastDriverResult = gw().changeCardMode(showProgress, device, card);
}

int ReadEventLog(bool showProgress, int device, IJournalKeeper* keeper)
{
    // The current events go in as the starting list; only a non-busy answer replaces the stored
    // list, with a new list object, so a busy answer leaves the old list exactly as it was.
    QList<TEventRec> events = EventList();
    const int rc = gw().readEventLog(showProgress, device, events, keeper);
    if (rc != DriverBusyResult)
        lists().events = std::make_unique<QList<TEventRec>>(std::move(events));
    return LastDriverResult = rc;
}

int GetDeviceState(TDriverRec& rec)
{
    return gw().getDeviceState(rec);
}

int SendTime()
{
    return gw().sendTime();
}

int AllowCard(int device, int cardNo, int cardFam, int direction)
{
    return gw().allowCard(device, cardNo, cardFam, direction);
}

int SendZoneList(int device, QStringList* log)
{
    // The list is emptied before the send, so it is empty afterwards whether the send succeeds,
    // fails or throws.
    const QList<TZoneInfo> zones = lists().zones.intervals();
    lists().zones.clear();
    return gw().sendZoneList(device, zones, log);
}

int SendHolidays(int device, int year, QStringList* log)
{
    // QSet has no order, so the days reach the gateway in hash order, not date order; the set is
    // emptied before the send as with zones.
    const QList<QDate> days(lists().holidays.begin(), lists().holidays.end());
    lists().holidays.clear();
    return gw().sendHolidays(device, year, days, log);
}

void NewDriverList()
{
    lists().drivers = std::make_unique<QList<TDriverRec>>();
}

int DriverCount()
{
    // Sizes are cast to int, the type the function API returns.
    return lists().drivers ? int(lists().drivers->size()) : 0;
}

bool GetDriver(int i, TDriverRec& rec)
{
    return itemAt(lists().drivers, i, rec);
}

void NewCardList()
{
    lists().cards = std::make_unique<TCardList>();
}

void AddCardToList(int cardNo, int cardFam, int accs, int zoneNo)
{
    // Without a list from NewCardList the card is dropped without a result.
    if (lists().cards)
        lists().cards->AddCard(cardNo, cardFam, accs, zoneNo);
}

void FreeCardList()
{
    lists().cards.reset();
}

int CardCount()
{
    return lists().cards ? lists().cards->count() : 0;
}

QList<TCardRec> CardList()
{
    return lists().cards ? lists().cards->records() : QList<TCardRec>();
}

void NewEventList()
{
    lists().events = std::make_unique<QList<TEventRec>>();
}

int EventCount()
{
    return lists().events ? int(lists().events->size()) : 0;
}

bool GetEvent(int i, TEventRec& rec)
{
    return itemAt(lists().events, i, rec);
}

QList<TEventRec> EventList()
{
    // Returns a copy, so later changes to the returned list do not reach the current list.
    return lists().events ? *lists().events : QList<TEventRec>();
}

void FreeEventList()
{
    lists().events.reset();
}

void ClearZoneList()
{
    lists().zones.clear();
}

void AddZoneInterval(int day, int zone, const QTime& begin, const QTime& end)
{
    lists().zones.add(day, zone, begin, end);
}

void ClearHolidayList()
{
    lists().holidays.clear();
}

void AddHoliday(const QDate& date)
{
    lists().holidays.insert(date);
}

int LastDriverExcess()
{
    return gw().lastExcess();
}

void SetProgressBar(IProgressSink* bar)
{
    gw().setProgressBar(bar);
}

void SetProgressWindow(IProgressSink* window)
{
    // Static setter: it installs the default window on DriverGateway itself rather than on the
    // current gateway object.
    DriverGateway::setDefaultProgressWindow(window);
}

IProgressSink* CurrentProgressSink()
{
    return gw().progressSink();
}

int DriverControl(const QStringList& args, QString& text)
{
    return gw().control(args, text);
}

#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVector>
#include <memory>
#include <stdexcept>

#include "controllers/drivergateway.h"
#include "controllers/driverrecords.h"

class IDriver;
class IProgressSink;

// The function API of the driver gateway: thin wrappers over DriverGateway::current(). Every
// operation returns a result code (0 success; DriverErrorText gives the message;
// DriverBusyResult when another command is in flight). Driver calls run on the driver worker;
// the caller's thread waits in a local event loop.
//
// The current lists below (drivers, cards, events, zone intervals, holidays) belong to this
// function API only; the synchronisation passes its own data to the gateway's requests.

// computerName is "host" or "host:port"; empty means this computer, where acsdriverd is
// started from the program directory when nothing listens. The shared key of the link is read
// from the file named by [DComConnect] DriverKeyFile of ACSMAIN.INI, else from <home>/driver.key
// (made on first use).
int ConnectDriver(const QString& computerName, int port); // result code; 26 if anything raises
// The same over a driver in this process (the installation model, for tests and benchmarks).
int ConnectDriverInProcess(std::shared_ptr<IDriver> driver, int port);
void DisconnectDriver();
QString DriverErrorText(int code);
bool DriverIsConnected();
extern int LastDriverResult;

// Commands with the issue / poll / delete protocol. showProgress shows progress and lets the
// user cancel.
int DriverAutoconfig(bool showProgress);
int ReadDriverList();
int SendDriverParam(bool showProgress, int device, quint8 openTime, quint8 unblockTime,
                    quint8 signalFlags, quint8 directionFlags, quint8 zoneControl,
                    quint8 reserved = 0);
int SetDeviceMode(bool showProgress, int device, quint8 mode);
int RaiseAlarm(bool showProgress, int device); // 65535 = the whole system
int DropAlarm(bool showProgress, int device);
int LoadCardList(bool showProgress, int device); // sends the current card list
int ChangeCardMode(bool showProgress, int device, const TCardRec& card);
// Fills the current event list (left alone when the read is refused). With a keeper, the
// fetched journal is handed to it before the driver is told to forget it (see IJournalKeeper).
int ReadEventLog(bool showProgress, int device, class IJournalKeeper* keeper = nullptr);

// Single calls.
int GetDeviceState(TDriverRec& rec); // Number in; State and Mode out
int SendTime();
int AllowCard(int device, int cardNo, int cardFam, int direction);
// Send the current zone list / holiday set and empty it.
int SendZoneList(int device, QStringList* log = nullptr); // throws GatewayError
int SendHolidays(int device, int year, QStringList* log = nullptr);

// The current lists.
void NewDriverList();
int DriverCount();
bool GetDriver(int i, TDriverRec& rec); // zeros and false out of range
void NewCardList();
void AddCardToList(int cardNo, int cardFam, int accs, int zoneNo);
void FreeCardList();
int CardCount();
QList<TCardRec> CardList(); // in the order they are sent
void NewEventList();
int EventCount();
bool GetEvent(int i, TEventRec& rec); // zeros and false out of range
QList<TEventRec> EventList();
void FreeEventList();
void ClearZoneList();
void AddZoneInterval(int day, int zone, const QTime& begin, const QTime& end);
void ClearHolidayList();
void AddHoliday(const QDate& date);

// Entries the driver reported beyond the fixed arrays at the last list read (they are cut).
int LastDriverExcess();

// Progress display: an embedded bar (nullptr: none), and the progress window the user
// interface installs once (nullptr: no window, as in tests and acsctl).
void SetProgressBar(IProgressSink* bar);
void SetProgressWindow(IProgressSink* window);
// Where progress goes now: the designated bar, else the progress window, else nowhere.
IProgressSink* CurrentProgressSink();

// The driver service's control set (present a card, raise a fault, ...); 26 without a link
// to a service.
int DriverControl(const QStringList& args, QString& text);

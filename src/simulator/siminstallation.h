#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVector>
#include <deque>
#include <functional>
#include <utility>

#include "controllers/driverresult.h"
#include "simulator/simconfig.h"

// A model of an installation of controllers behind the driver: their modes, parameters, card
// lists, zones, holidays, clocks and bounded journals, and the table of the commands issued to
// them. Commands complete asynchronously after a delay; passages are decided from the loaded
// card list, the zone intervals and the holiday bitmap, and the events that follow go to the
// controller's journal. Thread-safe: every public method takes the model's lock.
class SimInstallation
{
public:
    explicit SimInstallation(const SimConfig& config);

    // Commands belong to the caller that issued them: the service names each connection with
    // its own owner while it runs that connection's call, so one client can neither see nor
    // crowd out another's commands. Owner 0 is the in-process caller.
    class OwnerScope
    {
    public:
        explicit OwnerScope(quint64 owner);
        ~OwnerScope();
        OwnerScope(const OwnerScope&) = delete;
        OwnerScope& operator=(const OwnerScope&) = delete;

    private:
        quint64 m_previous;
    };
    // The most live commands one owner (other than 0) may hold; 0 leaves only the table's
    // own bound.
    void setOwnerShare(int commands);
    // A finished command nobody deleted is forgotten this long after it finished.
    void setFinishedLifetime(int ms);
    // Forgets every command of an owner (its connection has gone).
    void dropOwner(quint64 owner);
    static constexpr int MaxLiveCommands = 1000;

    // What happens at the controllers (tests and demos). Each returns a result code (Ok,
    // BadController, BadCommand).
    int presentCard(int device, int reader, int family, int number, int* eventCode = nullptr);
    int pressExit(int device, int reader);
    int forceDoor(int device, int reader);
    int setFault(int device, bool on);
    // A hung controller never completes a command (they stay running until deleted).
    int setHung(int device, bool on);
    int fillJournal(int device, int n);
    int setClock(int device, const QDateTime& time);
    // One journal record exactly as given (11 integers, impossible dates included).
    int addRawEvent(int device, const QVector<qint32>& values);
    // The card list a controller holds: "family number access" per card, ascending.
    int cardsOf(int device, QStringList& lines) const;
    // What a controller holds, for comparing it with the database: its six parameter bytes,
    // its zone intervals (one line per used entry, days 1..7 with Sunday 7) and its holidays.
    int paramsOf(int device, QString& text) const;
    int zonesOf(int device, QStringList& lines) const;
    int holidaysOf(int device, QStringList& lines) const;
    void setDelay(int ms);
    int deletedCommands() const;
    int liveCommands() const;
    int peakCommands() const;    // most commands in flight at once
    int droppedCommands() const; // forgotten with their connection
    int expiredCommands() const; // finished and never deleted in time
    int journalSize(int device) const;
    QStringList describe() const;

protected:
    static constexpr int AllControllers = 65535;
    // Hardware event codes of the controllers.
    struct Ev
    {
        static constexpr int OperatorBlock = 1, OperatorUnblock = 2, OperatorNormal = 3,
                             OperatorGuard = 4;
        static constexpr int DoorAlarm = 5, AlarmDropped = 6, ConsolePass1 = 7, ConsolePass2 = 39;
        static constexpr int ForcedPass1 = 8, ForcedPass2 = 40;
        static constexpr int CardPass1 = 65, CardPass2 = 97, LocalDisarm = 67, ClosedViolation = 68;
        static constexpr int GuardViolation = 69, TimeViolation1 = 71, TimeViolation2 = 103;
        static constexpr int PlaceViolation1 = 72, PlaceViolation2 = 104;
    };
    static constexpr int CardEvent = 0, PlainEvent = 1;

    struct Event
    {
        qint64 seq = 0;
        qint32 v[11] = {};
    };
    struct Controller
    {
        SimControllerConfig cfg;
        quint8 mode = 3;
        bool fault = false;
        bool alarm = false;
        bool hung = false;
        quint8 params[6] = {15, 2, 0, 0, 0, 0};
        QMap<quint32, quint8> cards; // family << 16 | number -> access byte
        QByteArray zones;
        QByteArray holidays;
        qint64 clockOffsetMs = 0;
        std::deque<Event> journal;
    };
    struct Command
    {
        qint64 doneAt = 0;
        qint64 finishedAt = 0;
        quint64 owner = 0;
        bool finished = false;
        int result = 0;
        std::function<int()> effect; // runs under the lock when the command completes
        int device = 0;
        bool journal = false;
        QVector<qint32> events; // journal commands: the events handed out
        QVector<qint64> seqs;   // journal sequence of each event handed out
        qint64 lastSeq = -1;
        bool listDelivered = false;
    };

    static quint32 cardKey(int family, int number);

    // Runs fn on the controller under the lock: BadController when there is none, BadCommand
    // when the request is not valid; otherwise what fn returns.
    template <typename Fn> int onController(int device, bool valid, Fn&& fn)
    {
        QMutexLocker lock(&m_mutex);
        Controller* c = find(device);
        if (!c)
            return DriverResult::BadController;
        if (!valid)
            return DriverResult::BadCommand;
        return fn(*c);
    }
    template <typename Fn> int onController(int device, Fn&& fn)
    {
        return onController(device, true, std::forward<Fn>(fn));
    }
    template <typename Fn> int onController(int device, Fn&& fn) const
    {
        QMutexLocker lock(&m_mutex);
        const Controller* c = find(device);
        return c ? fn(*c) : DriverResult::BadController;
    }

    // The following expect the lock held.
    Command* findOwn(int cmd);
    void expireFinished();
    Controller* find(int device);
    const Controller* find(int device) const;
    int issue(int& cmd, int device, std::function<int()> effect, bool journal = false);
    void finishIfDue(Command& c);
    void log(Controller& c, int type, int code, int family = 0, int number = 0);
    QDateTime clockOf(const Controller& c) const;
    quint8 stateOf(const Controller& c) const;
    bool timeAllowed(const Controller& c, int zone) const;

    mutable QMutex m_mutex;
    QList<Controller> m_controllers;
    QMap<int, Command> m_commands;
    int m_nextCmd = 1;
    int m_delayMs;
    int m_journalCapacity;
    qint64 m_nextSeq = 1;
    int m_deleted = 0;
    int m_peakCommands = 0;
    // A deleted journal command's arrays, reused by the next one: freed and allocated again
    // they would be faulted in again on every read.
    QVector<qint32> m_spareEvents;
    QVector<qint64> m_spareSeqs;
    int m_ownerShare = 0;
    qint64 m_finishedLifetimeMs = 600000;
    int m_dropped = 0;
    int m_expired = 0;
};

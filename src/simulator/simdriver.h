#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

#include "controllers/idriver.h"

// A model of an installation of controllers behind the driver: what the driver service hosts
// and what fast tests drive in-process. Commands complete asynchronously after a delay;
// passages are decided from the loaded card list, the zone intervals and the holiday bitmap,
// and the events that follow go to each controller's bounded journal.
struct SimControllerConfig
{
    int number = 0;
    int model = 1; // 1 lock, 2..5 passage devices
    int capacity = 1000;
};

struct SimConfig
{
    QList<SimControllerConfig> controllers;
    int delayMs = 200; // how long a command runs
    int journalCapacity = 4000;

    // A small installation of different models, used when no configuration is given.
    static SimConfig demo();
    // [Driver] Delay, JournalCapacity; one [ControllerN] section per controller with Number,
    // Model, Capacity. false with a reason when the file is missing or wrong.
    static bool load(const QString& path, SimConfig& config, QString* error);
};

class SimDriver : public IDriver
{
public:
    explicit SimDriver(const SimConfig& config = SimConfig::demo());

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

    int d77_SetPortNumber(int& port) override;
    int d77_CloseComPort() override;
    int d77_Autoconfig(int& cmd) override;
    int d77_GetCommandState(int& cmd) override;
    int d77_DelCommand(int& cmd) override;
    int d77_GetDriverList(int& cmd, QByteArray& list, int& count) override;
    int d77_sendDriverParam(int& device, quint8& openTime, quint8& unblockTime, quint8& signalFlags,
                            quint8& directionFlags, quint8& zoneControl, quint8& reserved,
                            int& cmd) override;
    int d77_SetMode(int& device, quint8& mode, int& cmd) override;
    int d77_RiaseAlarm(int& device, int& cmd) override;
    int d77_DropAlarm(int& device, int& cmd) override;
    int d77_SendCardList(int& device, QByteArray& cards, int count, int& cmd) override;
    int d77_ClearCardList(int& device, int& cmd) override;
    int d77_ChangeCardMode(int& device, quint8& cardFamily, int& cardNumber, quint8& accessByte,
                           int& cmd) override;
    int d77_GetDriveState(int& device, quint8& state, quint8& mode) override;
    int d77_GetRegJornal(int& cmd, int& device) override;
    int d77_GetEventList(int& cmd, QVector<qint32>& events, int& count) override;
    int d77_SetTime() override;
    int d77_AllowCard(int& device, int& cardNumber, int& cardFamily, int& direction,
                      int& spare) override;
    int d77_SendZoneList(int& device, QByteArray& intervals, int size, int& spare) override;
    int d77_SendHoley(int& device, QByteArray& bitmap, int size, int& spare) override;

    // The control set (tests and demos). Each returns a result code (0, 20 unknown
    // controller, 12 bad request).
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
    static bool isReadOnlyControl(const QString& verb);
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
    // The control set as text commands ("present 1 1 12 345", "fault 2 on", ...); text gets
    // the answer or the reason of a failure.
    int control(const QStringList& args, QString& text);
    static QString controlHelp();

private:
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

#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "controllers/loadedcards.h"
#include "monitor/monitoredcontroller.h"

class DriverGateway;
class TDMF;
struct TCardRec;

// The monitor's work on the controllers of the database: polls, mode and alarm commands, the
// card ban and reload, journal reading and the fault restore. Every driver request goes
// through the gateway; a request refused because another command is in flight
// (DriverBusyResult) changes nothing, so a timer tick that meets a busy gateway simply skips.
// Controllers are kept in list order (DEVICES by NAME) with no upper bound.
class MonitorCore
{
public:
    explicit MonitorCore(const QSqlDatabase& db, DriverGateway* gateway = nullptr);

    DriverGateway& gateway() const;
    const QSqlDatabase& database() const { return m_db; }
    // Another connection (none while the database is being changed).
    void setDatabase(const QSqlDatabase& db) { m_db = db; }

    // Reads DEVICES (throws DbError); every controller starts unpolled.
    void load();
    // Reads the driver's list: controllers missing from it become not configured, the others
    // get their state. The list's result.
    int attachDriverList();

    const QList<MonitoredController>& controllers() const { return m_rows; }
    int count() const { return int(m_rows.size()); }
    const MonitoredController& at(int row) const { return m_rows.at(row); }
    int rowOfNumber(int number) const { return m_byNumber.value(number, -1); }
    int rowOfDevice(int deviceId) const;
    bool hasLock() const;

    // Polls all controllers with one driver list; DriverBusyResult when refused (nothing
    // changes), another code when the list failed (every configured controller shows it).
    int pollAll();
    int pollOne(int row);

    // The mode for every selected row that accepts it ("Охрана" only for locks) and whose mode
    // differs. Stops at a refusal. Returns how many commands failed; refused is set when the
    // gateway was busy.
    int setMode(const QList<int>& rows, int mode, bool* refused = nullptr);
    // One lock's alarm; the driver's code.
    int alarm(int row, bool raise);
    // The whole system's alarm; the driver's code (every lock follows on success).
    int systemAlarm(bool raise);
    // The system buttons: raise enabled / drop enabled.
    bool systemRaiseEnabled() const;
    bool systemDropEnabled() const;

    // The first controller, in list order, whose journal has events and that is not in fault;
    // -1 when none.
    int nextJournalRow() const;
    // Reads and stores its journal through the spool. 0 clears the events bit; DriverBusyResult
    // leaves everything as it was; another code is shown as the controller's error.
    int readJournal(int row, TDMF& dmf);

    // Controllers in fault that have not been restored since the last poll.
    QList<int> restoreRows() const;
    // Sends the time and the stored parameters, then polls the controller. A missing DEVICES
    // row or unusable settings send nothing and put a line into log.
    int restore(int row, QStringList* log = nullptr);

    int sendTime();

    // Cards loaded into a device, with their holders.
    using CardRow = LoadedCard;
    enum class CardOrder { Number, Access, Name };
    QList<CardRow> cards(int deviceId, CardOrder order = CardOrder::Number) const;
    // The names of the access categories ('ACCESS_TYPE' items) by their codes (EL).
    QHash<int, QString> accessNames() const;

    // Bans a card in one controller; the message for the operator (empty on success).
    QString banInDevice(int row, int cardId, int* result = nullptr);
    // Bans a card in every configured controller holding it; the protocol lines.
    QStringList banInSystem(int cardId);
    // Loads the device's whole recorded card list (CARD_LIST) into its controller.
    int reloadCards(int row);

private:
    void applyRecord(int row, quint8 state, quint8 mode);
    // Sends the bans the given rows' controllers still owe, to those that answered well.
    void settleBans(const QList<int>& rows);
    // A ban the controller did not take waits on record (PendingBans); false when it could not
    // be recorded.
    bool recordPending(int deviceId, int cardId, const TCardRec& rec);
    // true when the card's VALID/REM and the device's CARD_LIST row were written.
    bool recordBan(int deviceId, int cardId, bool cardToo);

    QSqlDatabase m_db;
    DriverGateway* m_gateway;
    QList<MonitoredController> m_rows;
    QHash<int, int> m_byNumber;
    QSet<int> m_restored; // controller numbers restored since the last poll
};

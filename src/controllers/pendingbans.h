#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class DriverGateway;
class SyncLogWriter;
struct TableDef;

// Bans of a pass that a controller has not confirmed yet (table ACSBAN, added in place). A pass
// freed or deleted while a controller did not answer still opens that controller's door: the
// ban stays on record, for every workstation, until that controller confirms it or is reloaded
// as a whole. The ban is kept by the pass's pair (series, number), since the CARDS row may be
// gone by then while the controller still holds the card.
class PendingBans
{
public:
    struct Ban
    {
        int deviceId = 0;
        QString deviceName; // "????" when the device row is gone
        bool deviceGone = false;
        int cardNo = 0;
        int cardFam = 0;
        int zoneNo = 0;
        int cardId = 0; // 0 when the pass row is gone
        QDateTime made;
    };

    explicit PendingBans(const QSqlDatabase& db);

    static const TableDef& table();
    // Makes the table when the database lacks it (before a writer's transaction, so that the
    // schema lock is taken outside it).
    static void ensureTable(const QSqlDatabase& db);
    // Whether the database holds the table; without it nothing waits.
    static bool tablePresent(const QSqlDatabase& db);

    // Each controller whose CARD_LIST still holds the pass gets a pending ban. Joins the
    // caller's transaction; names of those controllers.
    QStringList recordHolders(int cardId);
    // One pending ban (kept once per controller and pair). Joins the caller's transaction.
    void record(int deviceId, int cardNo, int cardFam, int zoneNo, int cardId);

    QList<Ban> all() const;
    QList<Ban> ofDevice(int deviceId) const;
    // Controllers that wait for a ban.
    QSet<int> devices() const;
    // Names of the controllers where a ban of the pair waits (empty: none).
    QStringList waitingFor(int cardNo, int cardFam) const;
    QStringList waitingForCard(int cardId) const;

    // Sends the waiting bans of the given controllers (all of them when deviceIds is null);
    // each confirmed one leaves the record. Absent controllers are skipped. Lines as the card
    // ban writes them. Returns how many are still waiting among those controllers; a busy
    // gateway stops the round.
    int apply(SyncLogWriter& out, const QSet<int>* deviceIds = nullptr,
              DriverGateway* gateway = nullptr);
    int applyDevice(int deviceId, SyncLogWriter& out, DriverGateway* gateway = nullptr);
    // The controller got a whole card list: it holds no card outside it, so its bans are done.
    // Joins the caller's transaction.
    void clearDevice(int deviceId);
    // The confirmed ban of one pair at one controller, recorded where the controller list
    // keeps it: the pass's row goes, or, for a pass someone still holds, is kept as banned.
    // Joins the caller's transaction.
    void confirm(int deviceId, int cardNo, int cardFam);

    // Text of a refusal to hand the pass out while a ban waits.
    static QString refusalText(const QStringList& devices);

private:
    QList<Ban> read(const QString& where, const QVariantList& params) const;

    QSqlDatabase m_db;
};

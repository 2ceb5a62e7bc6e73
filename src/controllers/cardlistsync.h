#pragma once

#include <QList>
#include <QSqlDatabase>
#include <optional>

#include "controllers/devicerepository.h"
#include "controllers/driverrecords.h"

class QSqlQuery;
class SyncLogWriter;

// Brings the controllers' card lists in line with the rights (STAFF_LIST) and passes (CARDS),
// and records what each controller holds in CARD_LIST, only after the driver reported success.
// Requests go to the current driver gateway with the card list built here.
class CardListSync
{
public:
    // A load stopped before anything was sent because a device holds fewer cards than it
    // would get; the caller tells the operator.
    struct Result
    {
        std::optional<DeviceRepository::CapacityExcess> capacityExcess;
        bool stopped() const { return capacityExcess.has_value(); }
    };

    explicit CardListSync(const QSqlDatabase& db) : m_db(db), m_devices(db) {}

    // One controller's card list.
    Result loadDevice(int deviceId, SyncLogWriter& out);
    // Every controller; withdrawn rights are purged where the controller was reloaded.
    Result reloadAll(SyncLogWriter& out);
    // One person's passes in every controller; a pass left in a controller where its holder has
    // no right (a pass handed over from someone else) is banned there.
    Result syncStaff(int staffId, SyncLogWriter& out);
    // The card is banned in every controller that holds it.
    void prohibit(int cardId, SyncLogWriter& out);
    // CARDS.VALID from what the controllers hold.
    void checkPasses(SyncLogWriter& out);

private:
    using Excess = std::optional<DeviceRepository::CapacityExcess>;
    // The load against capacities counted beforehand: a job loading several controllers counts
    // them once (its own writes only drop withdrawn rights, which are not counted).
    Result loadDevice(int deviceId, SyncLogWriter& out, const Excess& excess);
    // The capacities counted on the job's first load.
    const Excess& excessOnce(std::optional<Excess>& counted) const;

    struct Loaded
    {
        int device;
        int card;
        QString name;
        TCardRec rec; // Accs 1: the ban
    };
    // Loaded cards read as (DEVICE, DEVICES.NAME, CARD, CARD_NO, CARD_FAM, ZONENO).
    static QList<Loaded> loadedRows(QSqlQuery& q);
    // Bans each card in its controller; the CARD_LIST row goes only where the ban was confirmed.
    void ban(const QList<Loaded>& rows, SyncLogWriter& out);

    QSqlDatabase m_db;
    DeviceRepository m_devices;
};

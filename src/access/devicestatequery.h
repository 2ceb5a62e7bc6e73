#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include "controllers/loadedcards.h"

// One controller of the access area's device list (qDEVICE0) with its counts.
struct DeviceStateRow
{
    int deviceId = 0;
    QString code;
    QString name;
    QString deviceType; // the type's name
    QString about;
    bool absent = false;
    int cardCap = 0;
    QString nameOut; // "0" once the zones were loaded (empty: never loaded)
    QVariant antiPass;
    QVariant ctrlTimZones;
    int devType = 0;   // EL of the type: 1 lock, 2..5 passage devices
    int cntCard = 0;   // passes loaded (CARD_LIST rows)
    int allowAccs = 0; // rights (STAFF_LIST rows)

    // "Выкл.", "Вкл." or "????"; empty for a lock.
    QString antiPassState() const;
    QString timeZoneState() const;
    // Its zones changed since the last load.
    bool zonesStale() const { return nameOut != QLatin1String("0"); }
};

// A person with a right at a controller (qDEV_Card1).
struct DeviceStaffRow
{
    int staffId = 0;
    QString tabNo;
    QString name;
    QString depart;
    QString ocupate;
    int accs = 0;
    QString accsName;
};

// A pass loaded at a controller (qDEV_CARD), with its category's name.
struct DeviceCardRow : LoadedCard
{
    QString accsName;
};

// A right of one person (qSTAFF_LIST).
struct PersonRightRow
{
    int deviceId = 0;
    QString code;
    QString deviceName;
    QString about;
    int accs = 0;
    QString accsName;
    int devType = 0;
    int zoneNo = 0;
    QString zoneName; // empty when the zone has no row at the controller
};

// The read side of the access area: the controllers with their state and counts, the people
// and passes of one controller, the rights of one person. Throws DbError.
class DeviceStateQuery
{
public:
    explicit DeviceStateQuery(const QSqlDatabase& db) : m_db(db) {}

    QList<DeviceStateRow> devices() const;
    QList<DeviceStaffRow> staffAt(int deviceId) const;
    QList<DeviceCardRow> cardsAt(int deviceId) const;
    // A right whose zone has no row at its controller is listed too (its zone name empty):
    // hidden, it would still open the door with nobody able to see or withdraw it.
    QList<PersonRightRow> rightsOf(int staffId) const;

    // The names of the access categories by EL.
    QString accsName(int accs) const;

    // "Выкл." / "Вкл." / "????" of a switch column.
    static QString switchText(const QVariant& value);

private:
    void loadAccsNames() const;

    QSqlDatabase m_db;
    mutable QList<QPair<int, QString>> m_accsNames;
    mutable bool m_accsLoaded = false;
};

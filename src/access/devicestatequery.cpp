/*
 * Reads the access area's lists for display: every controller with its state and counts, the
 * people with rights at one controller, the passes loaded at one, and one person's rights. Each
 * list method runs one query and copies its columns by position into row structs. The category
 * names come from a cache that accsName fills on first use and that all three per-row lists share.
 * switchText turns a switch column into the text shown.
 */
#include "access/devicestatequery.h"

#include <QSqlQuery>

#include "controllers/loadedcards.h"
#include "database/lists.h"
#include "database/sqlexec.h"
#include "staff/stafflistquery.h"

QString DeviceStateQuery::switchText(const QVariant& value)
{
    if (value.isNull())
        return QStringLiteral("????");
    bool ok = false;
    const int v = value.toInt(&ok);
    if (!ok)
        return QStringLiteral("????");
    return v == 0   ? QStringLiteral("Выкл.")
           : v == 1 ? QStringLiteral("Вкл.")
                    : QStringLiteral("????");
}

QString DeviceStateRow::antiPassState() const
{
    // A devType of 1 gets an empty string instead of the switch text.
    return devType == 1 ? QString() : DeviceStateQuery::switchText(antiPass);
}

QString DeviceStateRow::timeZoneState() const
{
    return DeviceStateQuery::switchText(ctrlTimZones);
}

// The inner join drops controllers whose TYPE has no LIST_EL row. A controller with no CARD_LIST
// or STAFF_LIST rows gets NULL from its left join, which toInt turns into 0.
QList<DeviceStateRow> DeviceStateQuery::devices() const
{
    // The counts are grouped once each, not counted per row.
    QSqlQuery q = Sql::exec(
        m_db,
        QStringLiteral(
            "SELECT D.DEVICE_ID, D.CODE, D.NAME, L.NAME, D.ABOUT, D.ABSENT, D.CARDCAP, D.NAMEOUT, "
            "D.ANTIPASS, D.CTRLTIMZONES, L.EL, C.N, S.N FROM DEVICES D "
            "INNER JOIN LIST_EL L ON (D.TYPE = L.GLOBAL) "
            "LEFT JOIN (SELECT DEVICE, COUNT(*) N FROM CARD_LIST GROUP BY DEVICE) C "
            "ON (C.DEVICE = D.DEVICE_ID) "
            "LEFT JOIN (SELECT DEVICE, COUNT(*) N FROM STAFF_LIST GROUP BY DEVICE) S "
            "ON (S.DEVICE = D.DEVICE_ID) ORDER BY D.DEVICE_ID"));
    QList<DeviceStateRow> rows;
    while (Sql::next(q)) {
        DeviceStateRow r;
        // Indexes follow the SELECT's column order; changing one means changing the other.
        r.deviceId = q.value(0).toInt();
        r.code = q.value(1).toString();
        r.name = q.value(2).toString();
        r.deviceType = q.value(3).toString();
        r.about = q.value(4).toString();
        r.absent = q.value(5).toBool();
        r.cardCap = q.value(6).toInt();
        r.nameOut = q.value(7).toString();
        r.antiPass = q.value(8);
        r.ctrlTimZones = q.value(9);
        r.devType = q.value(10).toInt();
        r.cntCard = q.value(11).toInt();
        r.allowAccs = q.value(12).toInt();
        rows << r;
    }
    return rows;
}

void DeviceStateQuery::loadAccsNames() const
{
    // Both members are mutable so that the const readers can fill the cache once per object. An
    // empty list still sets the flag, so it is not read again.
    if (m_accsLoaded)
        return;
    for (const ListItem& item : Lists(m_db).itemsByCode(QStringLiteral("ACCESS_TYPE")))
        m_accsNames << qMakePair(item.el, item.name);
    m_accsLoaded = true;
}

QString DeviceStateQuery::accsName(int accs) const
{
    loadAccsNames();
    // On a duplicate EL the first name wins. An EL with no name falls back to the number itself,
    // e.g. 7 gives "7".
    for (const auto& [el, name] : std::as_const(m_accsNames))
        if (el == accs)
            return name;
    return QString::number(accs);
}

QList<DeviceStaffRow> DeviceStateQuery::staffAt(int deviceId) const
{
    // The %1 is replaced by the name expression from StaffListQuery::nameSql, and ORDER BY 3 sorts
    // on it, then on STAFF_ID for equal names. The left joins keep people without a department or
    // occupation, whose names read as empty.
    QSqlQuery q =
        Sql::exec(m_db,
                  QStringLiteral("SELECT S.STAFF_ID, S.TAB_NO, %1, L2.NAME, L1.NAME, SL.ACCS "
                                 "FROM STAFF_LIST SL INNER JOIN STAFF S ON (S.STAFF_ID = SL.STAFF) "
                                 "LEFT JOIN LIST_EL L1 ON (S.OCUPATE = L1.GLOBAL) "
                                 "LEFT JOIN LIST_EL L2 ON (S.DEPART = L2.GLOBAL) "
                                 "WHERE SL.DEVICE = ? ORDER BY 3, S.STAFF_ID")
                      .arg(StaffListQuery::nameSql(QStringLiteral("S"))),
                  {deviceId});
    QList<DeviceStaffRow> rows;
    while (Sql::next(q)) {
        DeviceStaffRow r;
        r.staffId = q.value(0).toInt();
        r.tabNo = q.value(1).toString();
        r.name = q.value(2).toString();
        r.depart = q.value(3).toString();
        r.ocupate = q.value(4).toString();
        r.accs = q.value(5).toInt();
        // The first row may trigger the one-time load of the category names.
        r.accsName = accsName(r.accs);
        rows << r;
    }
    return rows;
}

QList<DeviceCardRow> DeviceStateQuery::cardsAt(int deviceId) const
{
    QList<DeviceCardRow> rows;
    // Rows keep the Series order that LoadedCards returns. Each row copies the LoadedCard and adds
    // only the category name.
    for (const LoadedCard& c : LoadedCards(m_db).at(deviceId, LoadedCards::Order::Series)) {
        DeviceCardRow r{c};
        r.accsName = accsName(r.accs);
        rows << r;
    }
    return rows;
}

QList<PersonRightRow> DeviceStateQuery::rightsOf(int staffId) const
{
    // TZONE is matched on both controller and zone number, so a right whose zone has no row still
    // appears with Z.NAME NULL, read as an empty string. A device type missing from LIST_EL gives
    // devType 0.
    QSqlQuery q = Sql::exec(
        m_db,
        QStringLiteral("SELECT D.DEVICE_ID, D.CODE, D.NAME, D.ABOUT, SL.ACCS, L.EL, SL.ZONENO, "
                       "Z.NAME FROM STAFF_LIST SL "
                       "INNER JOIN DEVICES D ON (D.DEVICE_ID = SL.DEVICE) "
                       "LEFT JOIN LIST_EL L ON (D.TYPE = L.GLOBAL) "
                       "LEFT JOIN TZONE Z ON (Z.DEVICE_ID = SL.DEVICE AND Z.ZONENO = SL.ZONENO) "
                       "WHERE SL.STAFF = ? ORDER BY D.NAME, D.DEVICE_ID"),
        {staffId});
    QList<PersonRightRow> rows;
    while (Sql::next(q)) {
        PersonRightRow r;
        r.deviceId = q.value(0).toInt();
        r.code = q.value(1).toString();
        r.deviceName = q.value(2).toString();
        r.about = q.value(3).toString();
        r.accs = q.value(4).toInt();
        r.accsName = accsName(r.accs);
        r.devType = q.value(5).toInt();
        r.zoneNo = q.value(6).toInt();
        r.zoneName = q.value(7).toString();
        rows << r;
    }
    return rows;
}

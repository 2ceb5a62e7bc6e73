#include "controllers/devicerepository.h"

#include <QSqlQuery>

#include "controllers/pendingbans.h"
#include "database/changenotifier.h"
#include "database/lists.h"
#include "database/sqlexec.h"

QString DeviceRepository::nameOf(int deviceId) const
{
    const QVariant v = Sql::scalar(
        m_db, QStringLiteral("SELECT NAME FROM DEVICES WHERE DEVICE_ID = ?"), {deviceId});
    return v.isValid() ? v.toString() : QStringLiteral("????");
}

int DeviceRepository::codeOf(int deviceId) const
{
    const QVariant v = Sql::scalar(
        m_db, QStringLiteral("SELECT CODE FROM DEVICES WHERE DEVICE_ID = ?"), {deviceId});
    // A missing row throws SyncError; TDMF::ReadAndStoreEvents catches it per device and skips
    // that device.
    if (!v.isValid())
        throw SyncError(QStringLiteral("Не найдено устройство"));
    bool ok = false;
    // CODE is stored as text: surrounding spaces are dropped before parsing, so " 12 " gives 12,
    // while "12a" or an empty code throws.
    const int code = v.toString().trimmed().toInt(&ok);
    if (!ok)
        throw SyncError(QStringLiteral("Неверный код устройства: \"%1\"").arg(v.toString()));
    return code;
}

DeviceRepository::Device DeviceRepository::device(int deviceId) const
{
    Device d;
    d.id = deviceId;
    QSqlQuery q = Sql::exec(
        m_db, QStringLiteral("SELECT NAME, ABSENT, NAMEOUT FROM DEVICES WHERE DEVICE_ID = ?"),
        {deviceId});
    // Only the first matching row is read; without a row, absent stays false and nameOut stays an
    // invalid QVariant.
    if (Sql::next(q)) {
        d.name = q.value(0).toString();
        d.absent = q.value(1).toBool();
        d.nameOut = q.value(2);
    } else {
        d.name = QStringLiteral("????");
    }
    return d;
}

QList<DeviceRepository::Device> DeviceRepository::inOrder() const
{
    QList<Device> devices;
    QSqlQuery q = Sql::exec(m_db, QStringLiteral("SELECT DEVICE_ID, NAME, ABSENT, NAMEOUT FROM "
                                                 "DEVICES ORDER BY DEVICE_ID"));
    // The brace initialiser follows Device's field order: id, name, absent, nameOut.
    while (Sql::next(q))
        devices.append(
            {q.value(0).toInt(), q.value(1).toString(), q.value(2).toBool(), q.value(3)});
    return devices;
}

int DeviceRepository::cardCapacity(int deviceId) const
{
    // A missing row or a NULL CARDCAP gives 0 through toInt, so such a device can hold no cards.
    return Sql::scalar(m_db, QStringLiteral("SELECT CARDCAP FROM DEVICES WHERE DEVICE_ID = ?"),
                       {deviceId})
        .toInt();
}

std::optional<DeviceRepository::CapacityExcess> DeviceRepository::capacityExcess() const
{
    // For each device the subquery counts STAFF_LIST rows with ACCS 0 or 2 joined to CARDS, so a
    // staff member with two cards counts twice.
    QSqlQuery q = Sql::exec(
        m_db, QStringLiteral("SELECT D.DEVICE_ID, D.NAME, D.CARDCAP, "
                             "(SELECT COUNT(S.DEVICE) FROM STAFF_LIST S INNER JOIN CARDS C ON "
                             "(S.STAFF = C.STAFF) WHERE S.DEVICE = D.DEVICE_ID AND S.ACCS IN (0, "
                             "2)) FROM DEVICES D ORDER BY D.DEVICE_ID"));
    while (Sql::next(q)) {
        const int count = q.value(3).toInt();
        const int cap = q.value(2).toInt(); // an unknown capacity holds nothing
        // Devices come in DEVICE_ID order and the first over capacity is returned, e.g. capacity
        // 100 with 101 cards stops the scan, while 100 cards does not.
        if (cap < count)
            return CapacityExcess{count, q.value(1).toString(), cap};
    }
    return std::nullopt;
}

QList<DeviceRepository::ZoneInterval> DeviceRepository::zoneIntervals(int deviceId) const
{
    // The controller keeps minutes only, and an interval sent as 00:00-00:00 means the whole
    // day: an interval whose ends fall in the same minute ("00:00" against "00:00:00",
    // 00:00:00 against 00:00:30) is inactive and must not be sent. Decided here, not by a
    // comparison of the stored values.
    const auto minuteOf = [](const QVariant& v, bool& ok) {
        // A value that does not convert gives an invalid QTime, reported through ok so the caller
        // skips the row.
        const QTime t = v.toTime();
        ok = t.isValid();
        return t.hour() * 60 + t.minute();
    };
    QList<ZoneInterval> intervals;
    QSqlQuery q = Sql::exec(m_db,
                            QStringLiteral("SELECT DAY_NO, ZONENO, TIMEBEG, TIMEEND FROM TZONELIST "
                                           "WHERE DEVICE_ID = ? "
                                           "ORDER BY ID, DEVICE_ID, ZONENO, DAY_NO"),
                            {deviceId});
    while (Sql::next(q)) {
        bool beginOk = false, endOk = false;
        const int from = minuteOf(q.value(2), beginOk);
        const int to = minuteOf(q.value(3), endOk);
        // A NULL or unparsable end skips the row as well; seconds are already dropped, so 08:00:00
        // against 08:00:45 both give 480 and the row is skipped.
        if (!beginOk || !endOk || from == to)
            continue;
        const int day = q.value(0).toInt();
        // Day 7 becomes 0 to fit the 0..6 range, other days pass unchanged; both ends are rebuilt
        // from minutes, so 480 becomes 08:00 with no seconds.
        intervals.append({day == 7 ? 0 : day, q.value(1).toInt(), QTime(from / 60, from % 60),
                          QTime(to / 60, to % 60)});
    }
    return intervals;
}

void DeviceRepository::markZonesLoaded(int deviceId)
{
    // NAMEOUT '0' is the value Device::nameOut is read as once the zones are loaded.
    Sql::exec(m_db, QStringLiteral("UPDATE DEVICES SET NAMEOUT = '0' WHERE DEVICE_ID = ?"),
              {deviceId});
    ChangeNotifier::notify(m_db, DataKind::Devices);
}

int DeviceRepository::nextProductId()
{
    return Lists(m_db).NextProductId();
}

int DeviceRepository::add(const NewDevice& d)
{
    SqlTransaction tx(m_db);
    const int id = nextProductId();
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO DEVICES (DEVICE_ID, TYPE, CODE, NAME, ABOUT, READER, "
                             "CARDCAP, SOUND, T_OPEN, T_UNBLOCK, TYPE_DU, ORIENT, ORIENTDU) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 15, 2, 0, 0, 0)"),
              {id, d.type, d.code, d.name, d.about.isNull() ? QVariant() : QVariant(d.about),
               d.reader, d.cardCap, true});
    tx.commit();
    ChangeNotifier::notify(m_db, DataKind::Devices);
    return id;
}

DeviceRepository::RemoveResult DeviceRepository::remove(int deviceId, bool onlyAbsent)
{
    PendingBans bans(m_db);
    SqlTransaction tx(m_db);
    // The row goes first, under the condition: a workstation that found the controller again
    // meanwhile either committed before (nothing is deleted) or waits for this transaction.
    const int gone =
        onlyAbsent
            ? Sql::exec(m_db,
                        QStringLiteral("DELETE FROM DEVICES WHERE DEVICE_ID = ? AND ABSENT = ?"),
                        {deviceId, true})
                  .numRowsAffected()
            : Sql::exec(m_db, QStringLiteral("DELETE FROM DEVICES WHERE DEVICE_ID = ?"), {deviceId})
                  .numRowsAffected();
    // Nothing deleted: a second lookup tells an unknown id from a row kept because ABSENT was not
    // true; without onlyAbsent this normally yields NotFound.
    if (gone == 0) {
        const bool exists =
            Sql::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM DEVICES WHERE DEVICE_ID = ?"),
                        {deviceId})
                .toInt() > 0;
        return exists ? RemoveResult::Present : RemoveResult::NotFound;
    }
    // One parameter list reused for every single-id statement below.
    const QVariantList id{deviceId};
    Sql::exec(m_db, QStringLiteral("DELETE FROM TZONELIST WHERE DEVICE_ID = ?"), id);
    Sql::exec(m_db, QStringLiteral("DELETE FROM TZONE WHERE DEVICE_ID = ?"), id);
    Sql::exec(m_db, QStringLiteral("DELETE FROM RSHABLON WHERE DEVICE = ?"), id);
    // Must run before CARD_LIST is cleared, since its subquery finds the cards through CARD_LIST;
    // only cards joined to a STAFF row are changed.
    Sql::exec(m_db,
              QStringLiteral("UPDATE CARDS SET VALID = ?, REM = ? WHERE CARD_ID IN (SELECT CL.CARD "
                             "FROM CARD_LIST CL INNER JOIN CARDS C ON C.CARD_ID = CL.CARD INNER "
                             "JOIN STAFF S ON S.STAFF_ID = C.STAFF WHERE CL.DEVICE = ?)"),
              {false, QString(), deviceId});
    Sql::exec(m_db, QStringLiteral("DELETE FROM CARD_LIST WHERE DEVICE = ?"), id);
    // Drops the device's waiting bans before the commit.
    bans.clearDevice(deviceId);
    Sql::exec(m_db, QStringLiteral("DELETE FROM STAFF_LIST WHERE DEVICE = ?"), id);
    // Exclusions go before EVENTS, because the subquery finds them through the device's event ids.
    Sql::exec(m_db,
              QStringLiteral("DELETE FROM ERREVENTS WHERE EVENTSID IN (SELECT EV_ID FROM EVENTS "
                             "WHERE DEVICE = ?)"),
              id);
    Sql::exec(m_db, QStringLiteral("DELETE FROM EVENTS WHERE DEVICE = ?"), id);
    tx.commit();
    // Cards, rights and passes changed along with the device, so all three kinds are notified.
    ChangeNotifier::notify(m_db, DataKind::Devices | DataKind::Rights | DataKind::Passes);
    return RemoveResult::Removed;
}

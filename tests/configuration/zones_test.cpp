/*
 * Tests ZoneStore's editing of a controller's time zones, and the loading of those zones into a
 * controller run by a separate driver process. The editor tests work on database rows, compared as
 * strings from zoneRows() and allRows(). Edits set the device's NAMEOUT to "1", and
 * LoadDeviceZones sets it back to "0". The driver tests connect to the driver, write zones and a
 * card list, then set the controller's clock and present a card to see whether the loaded
 * intervals admit it.
 */
#include <QRegularExpression>
#include <QTime>
#include <gtest/gtest.h>

#include "zonefixture.h"
#include "configuration/timezones.h"
#include "configuration/zonestore.h"
#include "controllers/engine.h"
#include "support/driverprocess.h"

namespace {

class Zones : public ConfigFixture
{
protected:
    // One zone's rows as "day id begin end".
    QStringList zoneRows(int dev, int zone)
    {
        return rows(QStringLiteral("SELECT DAY_NO, ID, TIMEBEG, TIMEEND FROM TZONELIST WHERE "
                                   "DEVICE_ID = ? AND ZONENO = ? ORDER BY DAY_NO, ID"),
                    {dev, zone});
    }
    // Every zone's rows as "zone day id begin end", ordered so that whole-device lists compare
    // position by position.
    QStringList allRows(int dev)
    {
        return rows(QStringLiteral("SELECT ZONENO, DAY_NO, ID, TIMEBEG, TIMEEND FROM TZONELIST "
                                   "WHERE DEVICE_ID = ? ORDER BY ZONENO, DAY_NO, ID"),
                    {dev});
    }
};

// The controller's answer to card 10/1001 presented at the first reader at that moment.
int presentAt(int controller, const char* when)
{
    QString text;
    // Sets the controller's clock first, so the presentation is judged at that moment.
    EXPECT_EQ(
        DriverControl(
            {QStringLiteral("time"), QString::number(controller), QString::fromLatin1(when)}, text),
        0);
    EXPECT_EQ(DriverControl({QStringLiteral("present"), QString::number(controller),
                             QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("1001")},
                            text),
              0)
        << text.toStdString();
    // The reply's second space-separated word is the result code: a reply of "x 65" gives 65, and
    // a word that is not a number gives 0.
    return text.section(QLatin1Char(' '), 1).toInt();
}

// Result codes compared with presentAt(): admitted, and refused for time.
constexpr int Pass = 65, TimeViolation = 71;

} // namespace

TEST_F(Zones, EditorStoresMinutesRefusesBadIntervalsAndMarksTheDevice)
{
    const int dev = device(QStringLiteral("2"), QStringLiteral("Вход"));
    // Clearing the mark first lets the checks below see whether zone creation or an edit sets it.
    Sql::exec(m_db, QStringLiteral("UPDATE DEVICES SET NAMEOUT = '0' WHERE DEVICE_ID = ?"), {dev});
    ZoneStore store(m_db);
    // Eight zones; with the true argument the list also includes zone 8, making nine.
    EXPECT_EQ(store.zones(dev).size(), 8); // made on first use
    EXPECT_EQ(store.zones(dev, true).size(), 9);
    // Creating the zones did not mark the device.
    EXPECT_EQ(nameOut(dev), QStringLiteral("0"));

    // Seconds are dropped: 09:15:42 is stored as 09:15 and 17:30:05 as 17:30, as the reads below
    // show.
    EXPECT_TRUE(store.setInterval(dev, 1, 2, 0, QTime(9, 15, 42), QTime(17, 30, 5)));
    EXPECT_EQ(nameOut(dev), QStringLiteral("1"));
    const QList<ZoneStore::Interval> tuesday = store.intervals(dev, 1, 2);
    // Three intervals per day, and index 1 is still the default inactive one.
    ASSERT_EQ(tuesday.size(), 3);
    EXPECT_EQ(tuesday[0].begin, QTime(9, 15));
    EXPECT_EQ(tuesday[0].end, QTime(17, 30));
    EXPECT_FALSE(tuesday[1].active());
    // The same minutes again return false, because the stored 09:15-17:30 already equals the
    // input.
    EXPECT_FALSE(store.setInterval(dev, 1, 2, 0, QTime(9, 15), QTime(17, 30))); // no change

    struct Refusal
    {
        int zone;
        QTime begin, end;
        const char* text;
    } refusals[] = {
        {1, QTime(18, 0), QTime(9, 0),
         " Время начало интервала не может быть больше времени конца интервала"},
        {8, QTime(9, 0), QTime(18, 0), "Свободную зону редактировать нельзя!!"},
    };
    // Each refusal must throw ConfigurationError with exactly the given text, leading space
    // included.
    for (const Refusal& r : refusals) {
        try {
            store.setInterval(dev, r.zone, 2, 1, r.begin, r.end);
            ADD_FAILURE() << r.text;
        } catch (const ConfigurationError& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8(r.text));
        }
    }
    EXPECT_EQ(store.intervals(dev, 1, 2)[1].end, QTime(0, 0)); // nothing written
    try {
        store.renameZone(dev, 8, QStringLiteral("x"));
        ADD_FAILURE();
    } catch (const ConfigurationError& e) {
        // Three spaces: zone 8's default name ends in two, and the message adds one before its
        // words.
        EXPECT_EQ(e.text(), QStringLiteral("Свободный проход   редактировать нельзя!!"));
    }

    // The state toggle: inactive -> 09:00-18:00 -> inactive.
    EXPECT_EQ(store.toggleInterval(dev, 4, 5, 2).end, QTime(18, 0));
    // filter picks the row for day 5, interval 2.
    EXPECT_EQ(zoneRows(dev, 4).filter(QStringLiteral("5 2 ")).value(0),
              QStringLiteral("5 2 09:00:00 18:00:00"));
    EXPECT_FALSE(store.toggleInterval(dev, 4, 5, 2).active());
    EXPECT_EQ(zoneRows(dev, 4).filter(QStringLiteral("5 2 ")).value(0),
              QStringLiteral("5 2 00:00:00 00:00:00"));
}

TEST_F(Zones, CopyMondayOfZoneTwoToSundayChangesOnlySunday)
{
    const int dev = device(QStringLiteral("2"), QStringLiteral("Вход"));
    ZoneStore store(m_db);
    // Creates the default zones so the setInterval calls have rows to change.
    store.zones(dev);
    // Zone 2's Monday gets intervals 0 and 2 while interval 1 stays inactive; zone 2's Wednesday
    // and zone 5's day 7 give rows that the copy must not touch.
    store.setInterval(dev, 2, 1, 0, QTime(8, 0), QTime(12, 0));
    store.setInterval(dev, 2, 1, 2, QTime(13, 0), QTime(17, 45));
    store.setInterval(dev, 2, 3, 1, QTime(7, 0), QTime(8, 0));
    store.setInterval(dev, 5, 7, 0, QTime(1, 0), QTime(2, 0));
    QStringList before = allRows(dev);
    // Copies zone 2's Monday onto day 7. Expected is the old list with only zone 2's day 7
    // intervals 0 and 2 replaced; interval 1 stays inactive as on Monday, and zone 5's day 7 keeps
    // 01:00-02:00.
    store.copyDay(dev, 2, 1, {7});
    QStringList after = allRows(dev);
    QStringList expected = before;
    for (QString& row : expected)
        if (row.startsWith(QLatin1String("2 7 0 ")))
            row = QStringLiteral("2 7 0 08:00:00 12:00:00");
        else if (row.startsWith(QLatin1String("2 7 2 ")))
            row = QStringLiteral("2 7 2 13:00:00 17:45:00");
    EXPECT_EQ(after, expected);

    // A zone copied onto others: every day of the targets, nothing else.
    before = after;
    // Copies zone 2 onto zones 0 and 6.
    store.copyZone(dev, 2, {0, 6});
    after = allRows(dev);
    EXPECT_EQ(zoneRows(dev, 0), zoneRows(dev, 2));
    EXPECT_EQ(zoneRows(dev, 6), zoneRows(dev, 2));
    // The pattern keeps rows of zones 1 to 5 and 7, so everything except the two targets, the
    // source included, must be unchanged.
    EXPECT_EQ(after.filter(QRegularExpression(QStringLiteral("^[1-57] "))),
              before.filter(QRegularExpression(QStringLiteral("^[1-57] "))));
}

TEST_F(Zones, CopyToAnotherDeviceMarksItAndMakesItsZones)
{
    const int source = device(QStringLiteral("1"), QStringLiteral("Источник"));
    const int target = device(QStringLiteral("2"), QStringLiteral("Цель"));
    const int other = device(QStringLiteral("3"), QStringLiteral("Другое"));
    // All marks are cleared so that only the copy can set one.
    Sql::exec(m_db, QStringLiteral("UPDATE DEVICES SET NAMEOUT = '0'"));
    ZoneStore store(m_db);
    store.zones(source);
    // Cleared again after zones(source), so the source starts unmarked whatever zone creation did.
    Sql::exec(m_db, QStringLiteral("UPDATE DEVICES SET NAMEOUT = '0'"));
    // There is no DAY_NO filter, so interval 0 of zone 3 becomes 10:00-11:30 on every day of the
    // source.
    Sql::exec(m_db,
              QStringLiteral("UPDATE TZONELIST SET TIMEBEG = ?, TIMEEND = ? WHERE DEVICE_ID = ? "
                             "AND ZONENO = 3 AND ID = 0"),
              {QTime(10, 0), QTime(11, 30), source});
    Sql::exec(m_db, QStringLiteral("UPDATE TZONE SET NAME = ? WHERE DEVICE_ID = ? AND ZONENO = 3"),
              {QStringLiteral("Уборка"), source});
    // The target starts with no zones at all.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TZONE WHERE DEVICE_ID = ?"), {target}), 0);

    // Both other devices are offered as copy targets.
    EXPECT_EQ(store.otherDevices(source).size(), 2);
    store.copyToDevices(source, {target});
    // Only the chosen target is marked.
    EXPECT_EQ(nameOut(target), QStringLiteral("1"));
    EXPECT_EQ(nameOut(source), QStringLiteral("0"));
    EXPECT_EQ(nameOut(other), QStringLiteral("0"));
    // Every interval is copied, the edited ones included.
    EXPECT_EQ(allRows(target), allRows(source));
    EXPECT_EQ(store.zoneName(target, 3), TimeZones::defaultZoneName(3)); // names stay
    // Nine zone rows means the copy created the target's zones, zone 8 included.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TZONE WHERE DEVICE_ID = ?"), {target}), 9);
}

TEST_F(Zones, InactiveBySecondsOrTextFormIsNotSentAsWholeDay)
{
    // A separate driver process; its computer name is what ConnectDriver addresses.
    DriverProcess driver({QStringLiteral("--delay"), QStringLiteral("10")});
    ASSERT_TRUE(driver.started()) << driver.output().toStdString();
    ASSERT_EQ(ConnectDriver(driver.computer(), 1), 0);
    const int dev = device(QStringLiteral("2"), QStringLiteral("Вход"));
    // The default zones are made directly rather than through ZoneStore, so the rows below are
    // edited as raw values.
    TimeZones::CreateDefaultZones(m_db, dev);
    // Zone 1 on Wednesday: inactive by its seconds, and by its text form; zone 2 has a real
    // interval so the controller is not empty.
    Sql::exec(m_db,
              QStringLiteral("UPDATE TZONELIST SET TIMEBEG = ?, TIMEEND = ? WHERE DEVICE_ID = ? "
                             "AND ZONENO = 1 AND DAY_NO = 3 AND ID = 0"),
              {QStringLiteral("00:00:00"), QStringLiteral("00:00:30"), dev});
    // Interval 1 gets two text forms of midnight, with and without seconds, so begin and end
    // differ as strings but not as times.
    Sql::exec(m_db,
              QStringLiteral("UPDATE TZONELIST SET TIMEBEG = ?, TIMEEND = ? WHERE DEVICE_ID = ? "
                             "AND ZONENO = 1 AND DAY_NO = 3 AND ID = 1"),
              {QStringLiteral("00:00"), QStringLiteral("00:00:00"), dev});
    Sql::exec(m_db,
              QStringLiteral("UPDATE TZONELIST SET TIMEBEG = ?, TIMEEND = ? WHERE DEVICE_ID = ? "
                             "AND ZONENO = 2 AND DAY_NO = 1 AND ID = 0"),
              {QTime(9, 0), QTime(18, 0), dev});
    // A result of 0 plus an empty message list means loading succeeded without complaint.
    ASSERT_EQ(m_dmf.LoadDeviceZones(dev, nullptr), 0);
    EXPECT_TRUE(m_msg.texts().isEmpty()) << m_msg.texts().join(QLatin1Char('\n')).toStdString();
    QString held;
    ASSERT_EQ(DriverControl({QStringLiteral("zones"), QStringLiteral("2")}, held), 0);
    // The controller holds only zone 2's real interval, so neither of zone 1's Wednesday rows was
    // sent, least of all as a whole day.
    EXPECT_EQ(held, QStringLiteral("1 2 0 09:00-18:00"));

    NewCardList();
    // The card 10/1001 that presentAt() shows; its last argument matches the zone under test, 1
    // here and 3 in the next test.
    AddCardToList(1001, 10, 0, 1);
    ASSERT_EQ(LoadCardList(false, 2), 0);
    // At 03:00 on that day zone 1 has no active interval, so a whole-day reading would have
    // admitted the card.
    EXPECT_EQ(presentAt(2, "2024-03-06T03:00:00"), TimeViolation); // a Wednesday
    DisconnectDriver();
}

TEST_F(Zones, EditedZoneLoadedPassesInsideAndRefusesOutside)
{
    DriverProcess driver({QStringLiteral("--delay"), QStringLiteral("10")});
    ASSERT_TRUE(driver.started()) << driver.output().toStdString();
    ASSERT_EQ(ConnectDriver(driver.computer(), 1), 0);
    const int dev = device(QStringLiteral("3"), QStringLiteral("Склад"));
    ZoneStore store(m_db);
    store.zones(dev);
    // Zone 3, day 2, interval 0 becomes 10:00-12:00.
    ASSERT_TRUE(store.setInterval(dev, 3, 2, 0, QTime(10, 0), QTime(12, 0))); // Tuesday
    EXPECT_EQ(nameOut(dev), QStringLiteral("1"));
    ASSERT_EQ(m_dmf.LoadDeviceZones(dev, nullptr), 0);
    // Loading clears the mark set by the edit.
    EXPECT_EQ(nameOut(dev), QStringLiteral("0"));

    NewCardList();
    AddCardToList(1001, 10, 0, 3);
    ASSERT_EQ(LoadCardList(false, 3), 0);
    struct Case
    {
        const char* when;
        int expected;
    } cases[] = {
        {"2024-03-05T11:00:00", Pass},          {"2024-03-05T10:00:00", Pass},
        {"2024-03-05T12:00:30", Pass},          {"2024-03-05T13:00:00", TimeViolation},
        {"2024-03-05T09:59:00", TimeViolation}, {"2024-03-06T11:00:00", TimeViolation},
    };
    // Traced cases: 11:00 and the 10:00 begin pass, and 12:00:30 passes because the end minute
    // counts through its seconds. 13:00 and 09:59 fall outside, and 11:00 on the next day is
    // outside because only day 2 was edited.
    for (const Case& c : cases)
        EXPECT_EQ(presentAt(3, c.when), c.expected) << c.when;
    DisconnectDriver();
}

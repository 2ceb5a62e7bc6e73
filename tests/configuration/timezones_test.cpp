/*
 * Checks the TimeZones defaults on a fresh database. CreateDefaultZones gives a device nine named
 * zones with inactive intervals, and on a repeat adds only the rows that are missing.
 * intervalActive decides whether an interval is active at minute precision.
 */
#include <QSqlDatabase>
#include <gtest/gtest.h>

#include "configuration/timezones.h"
#include "database/sqlexec.h"
#include "support/temphome.h"

namespace {

class TimeZoneDefaults : public ::testing::Test
{
protected:
    // Creates the temporary database, then opens it under the connection name "zones" that
    // TearDown removes.
    void SetUp() override
    {
        ASSERT_FALSE(m_home.createDatabase().isEmpty());
        m_db = m_home.openDatabase(QStringLiteral("zones"));
        ASSERT_TRUE(m_db.isOpen());
    }
    void TearDown() override
    {
        // The handle is released before removeDatabase so that no copy of the connection is still
        // held when it is removed.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("zones"));
    }
    int count(const char* sql, const QVariantList& params)
    {
        return Sql::scalar(m_db, QString::fromUtf8(sql), params).toInt();
    }

    TempHome m_home;
    QSqlDatabase m_db;
};

TEST_F(TimeZoneDefaults, NewDeviceGetsNineZonesAndInactiveIntervalsOnce)
{
    EXPECT_FALSE(TimeZones::hasZones(m_db, 7));
    // 9 + 168 means nine TZONE rows plus 8 zones × 7 days × 3 intervals = 168 TZONELIST rows,
    // since zone 8 gets no intervals, as the next checks show.
    EXPECT_EQ(TimeZones::CreateDefaultZones(m_db, 7), 9 + 168);
    EXPECT_TRUE(TimeZones::hasZones(m_db, 7));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TZONE WHERE DEVICE_ID = ?", {7}), 9);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TZONELIST WHERE DEVICE_ID = ?", {7}), 168);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TZONELIST WHERE DEVICE_ID = ? AND ZONENO = 8", {7}), 0);
    EXPECT_EQ(Sql::scalar(m_db,
                          QStringLiteral("SELECT NAME FROM TZONE WHERE DEVICE_ID = ? AND "
                                         "ZONENO = ?"),
                          {7, 3})
                  .toString(),
              QStringLiteral("График доступа N - 3"));
    // Zone 8's name ends with two spaces, and the comparison is exact.
    EXPECT_EQ(Sql::scalar(m_db,
                          QStringLiteral("SELECT NAME FROM TZONE WHERE DEVICE_ID = ? AND "
                                         "ZONENO = ?"),
                          {7, 8})
                  .toString(),
              QStringLiteral("Свободный проход  "));
    QSqlQuery q = Sql::exec(
        m_db, QStringLiteral("SELECT TIMEBEG, TIMEEND FROM TZONELIST WHERE DEVICE_ID = ?"), {7});
    // Every default interval must be inactive.
    while (Sql::next(q))
        EXPECT_FALSE(TimeZones::intervalActive(q.value(0).toTime(), q.value(1).toTime()));

    // A repeat, and a device that lost some rows, add only what is missing.
    EXPECT_EQ(TimeZones::CreateDefaultZones(m_db, 7), 0);
    Sql::exec(m_db, QStringLiteral("DELETE FROM TZONELIST WHERE DEVICE_ID = ? AND ZONENO = 2"),
              {7});
    Sql::exec(m_db, QStringLiteral("DELETE FROM TZONE WHERE DEVICE_ID = ? AND ZONENO = 5"), {7});
    // Zone 2 lost its 21 intervals and zone 5 lost its TZONE row, so one zone and 21 intervals
    // come back; zone 5's intervals were never deleted.
    EXPECT_EQ(TimeZones::CreateDefaultZones(m_db, 7), 1 + 21);
    Sql::exec(m_db, QStringLiteral("DELETE FROM TZONELIST WHERE DEVICE_ID = ? AND ZONENO = 4"),
              {7});
    // CreateDefaultIntervals refills a single zone: 7 days × 3 = 21.
    EXPECT_EQ(TimeZones::CreateDefaultIntervals(m_db, 7, 4), 21);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TZONELIST WHERE DEVICE_ID = ?", {7}), 168);
}

// The table expects equal hours and minutes to be inactive whatever the seconds, even when begin's
// seconds exceed end's. A later end minute is active, and null times are inactive.
TEST(TimeZoneIntervals, ActiveIsDecidedAtTheMinute)
{
    struct Case
    {
        QTime begin, end;
        bool active;
    } cases[] = {
        {QTime(0, 0), QTime(0, 0), false},
        {QTime(0, 0, 0), QTime(0, 0, 30), false}, // differs only by its seconds
        {QTime(9, 0, 59), QTime(9, 0, 1), false},
        {QTime(9, 0), QTime(18, 0), true},
        {QTime(0, 0), QTime(0, 1), true},
        {QTime(0, 0), QTime(23, 59), true},
        {QTime(), QTime(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeZones::intervalActive(c.begin, c.end), c.active)
            << c.begin.toString().toStdString() << "-" << c.end.toString().toStdString();
}

} // namespace

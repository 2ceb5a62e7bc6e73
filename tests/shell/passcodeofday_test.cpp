#include <QTime>
#include <gtest/gtest.h>

#include "database/dbcreator.h"
#include "database/dbengine.h"
#include "database/sqlexec.h"
#include "app/passcodeofday.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

// The day's first and last working-time passes of a staff member, on a real database:
// passes through a plain door, other people's passes, other days and struck-out events do not
// count.
TEST(PassCodeOfDay, FirstAndLastWorkingTimePassOfTheDay)
{
    TempHome home;
    ScriptedMessageService messages;
    const QString dir = home.makeDir(QStringLiteral("db"));
    ASSERT_TRUE(CreateDatabaseFiles(QStringLiteral("SCD77"), dir));
    ScopedConnection conn(QStringLiteral("pass"), dir);
    const QSqlDatabase& db = conn.db();
    // Device 1 keeps working time (type 152), device 2 is a plain door (151).
    Sql::exec(db, "INSERT INTO DEVICES (DEVICE_ID, TYPE, NAME) VALUES (1, 152, 'Проходная')");
    Sql::exec(db, "INSERT INTO DEVICES (DEVICE_ID, TYPE, NAME) VALUES (2, 151, 'Склад')");
    const QDate day(2026, 3, 2);
    struct Ev
    {
        int id;
        QDate date;
        const char* time;
        int code; // 102 in, 103 out
        int device;
        int staff;
    };
    const Ev events[] = {
        {1, day, "07:10:00", 103, 1, 5},           // struck out below
        {2, day, "07:55:00", 104, 1, 5},           // not a card pass
        {3, day, "08:01:00", 102, 2, 5},           // plain door
        {4, day, "08:05:00", 102, 1, 5},           // first
        {5, day, "12:00:00", 103, 1, 5},           //
        {6, day, "17:30:00", 103, 1, 5},           // last
        {7, day, "18:00:00", 102, 2, 5},           // plain door
        {8, day, "19:00:00", 102, 1, 6},           // someone else
        {9, day.addDays(1), "06:00:00", 102, 1, 5} // next day
    };
    for (const Ev& e : events)
        Sql::exec(
            db,
            "INSERT INTO EVENTS (EV_ID, EV_DATE, EV_TIME, EV_CODE, DEVICE, STAFF) "
            "VALUES (?, ?, ?, ?, ?, ?)",
            {e.id, e.date, QTime::fromString(QLatin1String(e.time)), e.code, e.device, e.staff});
    Sql::exec(db, "INSERT INTO ERREVENTS (EVENTSID) VALUES (1)");

    EXPECT_EQ(PassCodeOfDay(db, 5, day, false), "IN_CARD");
    EXPECT_EQ(PassCodeOfDay(db, 5, day, true), "OUT_CARD");
    EXPECT_EQ(PassCodeOfDay(db, 6, day, false), "IN_CARD");
    EXPECT_EQ(PassCodeOfDay(db, 5, day.addDays(2), false), "");
    EXPECT_EQ(PassCodeOfDay(db, 7, day, true), "");
}

/*
 * Tests RightsRelease::allowPass. A controller without reader orientation must raise StaffError
 * before any driver link is made. With the driver connected, a known controller returns an empty
 * failure list for both flag values. Another controller returns one line per pass, in issue order,
 * each prefixed "series/number: ". Removing the device subsystem right then makes the call throw.
 */
#include <gtest/gtest.h>

#include "controllers/engine.h"
#include "database/sqlexec.h"
#include "rights_fixture.h"
#include "staff/rightsrelease.h"
#include "staff/stafferror.h"
#include "support/driverprocess.h"

// The one-off release of the double-pass block: every pass of the person is tried and every
// failure named; a controller without reader orientation is refused.
TEST_F(RightsTest, ReleaseReportsEveryFailureAndNeedsTheOrientation)
{
    const int door = device(2, QStringLiteral("Дверь"), Turnstile, Right);
    const int unknown = device(77, QStringLiteral("Нет такого"), Turnstile, Left);
    // A null QVariant as reader leaves the orientation unset, which is the refused case.
    const int bare = device(3, QStringLiteral("Без ориентации"), Turnstile, QVariant());
    const int id = person(QStringLiteral("Петров"));
    pass(id, 10);
    pass(id, 11, 2);
    RightsRelease release(m_db);
    try {
        release.allowPass(bare, id, true);
        ADD_FAILURE() << "released without orientation";
    } catch (const StaffError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Не задана ориентация считывателя устройства Без "
                                           "ориентации"));
    }

    DriverProcess driver;
    ASSERT_TRUE(driver.started()) << driver.output().toStdString();
    ASSERT_EQ(ConnectDriver(driver.computer(), 1), 0);
    EXPECT_TRUE(release.allowPass(door, id, true).isEmpty());
    EXPECT_TRUE(release.allowPass(door, id, false).isEmpty());
    // The test expects both passes to fail here; the first line must end with the driver's message
    // for error 20.
    const QStringList failures = release.allowPass(unknown, id, false);
    ASSERT_EQ(failures.size(), 2);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("1/10: ")));
    EXPECT_TRUE(failures[1].startsWith(QStringLiteral("2/11: ")));
    EXPECT_TRUE(failures[0].endsWith(DriverErrorText(20)));
    DisconnectDriver();

    // With the device right switched off, the same call that succeeded above must throw.
    StartupState::instance().SubsystemRights[TagDevice] = false;
    EXPECT_THROW(RightsRelease(m_db).allowPass(door, id, true), StaffError);
}

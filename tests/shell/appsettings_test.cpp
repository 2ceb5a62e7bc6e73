/*
 * Checks AppSettings against a temporary home. It covers the defaults it reports and writes back
 * on an empty ACSMAIN.INI, the fallback to defaults on malformed or out-of-range values, and the
 * check that a device sort order names only known keys.
 */
#include <gtest/gtest.h>

#include "common/inifile.h"
#include "app/appsettings.h"
#include "support/temphome.h"

TEST(AppSettings, DefaultsAndWriteBacks)
{
    TempHome home;
    AppSettings s;
    EXPECT_EQ(s.aliasName(), QStringLiteral("SCD77"));
    EXPECT_EQ(s.timeUpdate(), 60);
    EXPECT_EQ(s.comPortNum(), 0);
    EXPECT_TRUE(s.mainMaximized());
    EXPECT_TRUE(s.statusBarVisible());
    EXPECT_FALSE(s.sendTime());
    EXPECT_FALSE(s.reviewExpiredPasses());
    EXPECT_EQ(s.deskReaderPort(), 1);
    EXPECT_EQ(s.date1(), QDate::currentDate().addDays(-30));
    EXPECT_EQ(s.initialAdminPassword(), QString());
    // Building AppSettings with nothing stored writes defaults such as AliasName and TimeUpdate
    // back into the file.
    IniFile ini(home.file("ACSMAIN.INI"));
    EXPECT_EQ(ini.readString("DATA", "AliasName"), QStringLiteral("SCD77"));
    EXPECT_EQ(ini.readString("DComConnect", "TimeUpdate"), QStringLiteral("60"));

    s.setMainPlacement(false, QRect(10, 20, 800, 600));
    // A fresh instance reads back the placement, so setMainPlacement writes the geometry through
    // to the file.
    EXPECT_EQ(AppSettings().mainGeometry(), QRect(10, 20, 800, 600));
}

TEST(AppSettings, MalformedValuesFallBack)
{
    struct Case
    {
        const char* section;
        const char* key;
        const char* value;
    };
    TempHome home;
    {
        IniFile ini(home.file("ACSMAIN.INI"));
        // Section and key names in other letter cases are still found. 300 is rejected as a port
        // number and falls back to 0, "x" falls back to 60, and "1,2" is no full geometry, so the
        // window stays maximized.
        ini.writeString("dcomconnect", "comportnum", "300");
        ini.writeString("DCOMCONNECT", "TIMEUPDATE", "x");
        ini.writeString("forms", "main", "1,2");
        ini.writeString("MONITOR", "SendTime", "True");
    }
    AppSettings s;
    EXPECT_EQ(s.comPortNum(), 0);
    EXPECT_EQ(s.timeUpdate(), 60);
    EXPECT_TRUE(s.mainMaximized());
    EXPECT_TRUE(s.sendTime());
    // Values written through ini() are seen by the next getter without a new instance, so the
    // getters read the file each time.
    s.ini().writeString("DComConnect", "ComPortNum", "abc");
    EXPECT_EQ(s.comPortNum(), 0);
    s.ini().writeString("DComConnect", "ComPortNum", "3");
    EXPECT_EQ(s.comPortNum(), 3);
}

TEST(AppSettings, DeviceSortOrderIsCheckedAgainstTheKnownKeys)
{
    const struct
    {
        const char* value;
        bool valid;
    } cases[] = {
        {"d.NAME", true},
        {"d.CODEInt DESC,NAMETYPE", true},
        {"nametype desc, d.name", true},
        {"", false},
        {"d.NAME; DROP TABLE STAFF", false},
        {"STAFF_ID", false},
        {"d.NAME,(SELECT 1)", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppSettings::isValidSortDev(QString::fromUtf8(c.value)), c.valid) << c.value;
}

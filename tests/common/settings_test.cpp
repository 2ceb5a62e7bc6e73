#include <QFile>
#include <gtest/gtest.h>

#include "common/acsmain.h"
#include "common/settingsfile.h"
#include "common/settingvalue.h"
#include "support/temphome.h"

namespace {
void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}
} // namespace

// Each key reads its one default when missing or malformed, and its value otherwise.
TEST(SettingValue, MissingOrMalformedGivesTheOneDefault)
{
    TempHome home;
    const QString path = home.file("ACSMAIN.INI");
    writeFile(path, "[dcomconnect]\nComPortNum=300\nTimeUpdate=abc\nCallTimeout=5\n"
                    "NameNetComp=  host:4000  \n[DATA]\nAliasName=   \n[options]\nPORTNUM=3\n"
                    "[MONITOR]\nSendTime=true\nSynchronizeTime=1\nReadEvents=maybe\n[HELP]\nHomePage=file:///etc/x\n"
                    "Mail=mailto:help@site.org\n[PARAM]\nDATE1=01.02.2024\nDATE2=2024-03-05\n");
    const auto file = SettingsFile::main();
    ASSERT_EQ(file->path(), path);

    EXPECT_EQ(AcsMain::ComPortNum.get(), 0);    // out of range
    EXPECT_EQ(AcsMain::TimeUpdate.get(), 60);   // malformed
    EXPECT_EQ(AcsMain::CallTimeout.get(), 500); // bounded
    EXPECT_EQ(AcsMain::NameNetComp.get(), "host:4000");
    EXPECT_EQ(AcsMain::AliasName.get(), "SCD77"); // blank
    EXPECT_FALSE(AcsMain::AliasName.isSet(*file));
    EXPECT_EQ(AcsMain::DeskReaderPort.get(), 3); // section names without case
    EXPECT_TRUE(AcsMain::SendTime.get());
    EXPECT_TRUE(AcsMain::SynchronizeTime.get()); // the older "1" reads as "True"
    EXPECT_TRUE(AcsMain::ReadEvents.get());      // malformed: the monitor's default
    EXPECT_EQ(AcsMain::HelpHomePage.get(), QString()); // none by default
    EXPECT_EQ(AcsMain::HelpMail.get(), "mailto:help@site.org");
    EXPECT_EQ(AcsMain::Date1.get(), QDate(2024, 2, 1));
    EXPECT_EQ(AcsMain::Date2.get(), QDate(2024, 3, 5));

    // Keys that are not there at all.
    EXPECT_EQ(AcsMain::DriverKeyFile.get(), QString());
    EXPECT_TRUE(AcsMain::StatusBar.get());
    EXPECT_EQ(AcsMain::FormsMain.get(), "MAX");
    EXPECT_FALSE(AcsMain::ReviewExpired.get());
    EXPECT_EQ(AcsMain::SerialPort(2).get(), QString());
    EXPECT_FALSE(AcsMain::FormsDevice.isSet(*file)); // the area then takes half its height
    EXPECT_EQ(AcsMain::FormsStaff1.get(), QString());
}

// A value set through a key is saved at once in the key's own text form.
TEST(SettingValue, SetIsSavedInTheKeysTextForm)
{
    TempHome home;
    AcsMain::SendTime.set(true);
    AcsMain::DeskReaderPort.set(4);
    AcsMain::Date1.set(QDate(2023, 12, 31));
    AcsMain::SerialPort(1).set("/dev/ttyUSB0");
    AcsMain::ReviewExpired.set(true);
    AcsMain::FormsDevice.set(250);
    AcsMain::FormsStat1.set("120,300");
    const IniFile disk(home.file("ACSMAIN.INI"));
    EXPECT_EQ(disk.readString("MONITOR", "SendTime"), "True");
    EXPECT_EQ(disk.readString("OPTIONS", "PORTNUM"), "4");
    EXPECT_EQ(disk.readString("PARAM", "DATE1"), "31.12.2023");
    EXPECT_EQ(disk.readString("SerialPorts", "COM1"), "/dev/ttyUSB0");
    EXPECT_EQ(disk.readString("Options", "Expired"), "1");
    EXPECT_EQ(disk.readString("FORMS", "DEVICE"), "250");
    EXPECT_EQ(disk.readString("FORMS", "STAT1"), "120,300");
    EXPECT_EQ(AcsMain::SerialPort(1).get(), "/dev/ttyUSB0");
}

// Another writer of the file is seen after a reload, and the next save keeps its value.
TEST(SettingsFile, ReloadKeepsWhatAnotherWriterWrote)
{
    TempHome home;
    const auto file = SettingsFile::main();
    AcsMain::OwnerName.set("Первая", *file);
    IniFile other(home.file("ACSMAIN.INI"));
    ASSERT_TRUE(other.writeString("ReportTitle", "Caption", "Табель"));
    ASSERT_TRUE(file->reload());
    AcsMain::DeskReaderPort.set(2, *file);
    const IniFile disk(home.file("ACSMAIN.INI"));
    EXPECT_EQ(disk.readString("ReportTitle", "Caption"), "Табель");
    EXPECT_EQ(disk.readString("OWNER", "NAME"), "Первая");
    EXPECT_EQ(disk.readInteger("OPTIONS", "PORTNUM", 0), 2);
}

// A new program home is a new file.
TEST(SettingsFile, MainFollowsTheProgramHome)
{
    QString first;
    {
        TempHome home;
        first = SettingsFile::main()->path();
        EXPECT_EQ(first, home.file("ACSMAIN.INI"));
    }
    TempHome home;
    EXPECT_EQ(SettingsFile::main()->path(), home.file("ACSMAIN.INI"));
    EXPECT_NE(SettingsFile::main()->path(), first);
}

// A change on disk by another writer is read before the next read or write, without a reload.
TEST(SettingsFile, ChangeOnDiskIsSeenBeforeTheNextReadOrWrite)
{
    TempHome home;
    const auto file = SettingsFile::main();
    AcsMain::DeskReaderPort.set(2, *file);
    IniFile other(home.file("ACSMAIN.INI"));
    ASSERT_TRUE(other.writeString("OPTIONS", "PORTNUM", "3"));
    EXPECT_EQ(AcsMain::DeskReaderPort.get(*file), 3);
    ASSERT_TRUE(other.writeString("PROPUSK", "NACTIVE", "Шаблон"));
    AcsMain::ComPortNum.set(1, *file);
    const IniFile disk(home.file("ACSMAIN.INI"));
    EXPECT_EQ(disk.readString("PROPUSK", "NACTIVE"), "Шаблон");
    EXPECT_EQ(disk.readInteger("DComConnect", "ComPortNum", 0), 1);
}

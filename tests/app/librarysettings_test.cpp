#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "app/appsettings.h"
#include "app/librarycall.h"
#include "support/temphome.h"

namespace {
// The stand-in libraries (tests/testlib), built beside the programs' directory.
QString testLibraryDir()
{
    return QDir::cleanPath(TempHome::binDir() + QStringLiteral("/../testlibs"));
}

class EnvVar
{
public:
    EnvVar(const char* name, const QByteArray& value) : m_name(name) { qputenv(name, value); }
    ~EnvVar() { qunsetenv(m_name); }

private:
    const char* m_name;
};
} // namespace

// The library writes ACSMAIN.INI while the console holds it; the console's next save keeps the
// library's line. The stand-in appends one line per call to the file ACS_TESTLIB_RECORD names,
// here ACSMAIN.INI itself, so "OpenList Code=Value" lands in the file's last section.
TEST(LibrarySettings, WhatTheLibraryWroteSurvivesTheConsolesNextSave)
{
    TempHome home;
    const QString ini = home.file("ACSMAIN.INI");
    const QString dir = testLibraryDir();
    ASSERT_TRUE(QFile::exists(dir + QStringLiteral("/libLister.so"))) << dir.toStdString();

    AppSettings console;
    ASSERT_EQ(console.path(), ini);
    console.setStatusBarVisible(false);
    ASSERT_TRUE(console.set(AcsMain::RecentComputers, QStringLiteral("a;b")));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("[ListerState]\n");
    }
    ASSERT_TRUE(console.reload());

    const EnvVar record("ACS_TESTLIB_RECORD", ini.toLocal8Bit());
    ASSERT_TRUE(ListerOpenList(QStringLiteral("LastList=DEPART"), dir));

    console.setOwnerName(QStringLiteral("Организация"));

    const IniFile disk(ini);
    EXPECT_EQ(disk.readString("ListerState", "OpenList LastList"), "DEPART");
    EXPECT_EQ(disk.readString("OWNER", "NAME"), "Организация");
    EXPECT_FALSE(disk.readBool("VIEW", "STATUSBAR", true));
    EXPECT_EQ(console.recentComputers(), (QStringList{"a", "b"}));
}

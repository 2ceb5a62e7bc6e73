#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/startupstate.h"
#include "support/temphome.h"

namespace {
void touch(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
}
} // namespace

// FirstRun.Tmp clears the work directory of the home, but never anything a link
// points at.
TEST(DataModule, FirstRunWipeStaysInsideTheHome)
{
    TempHome home;
    QTemporaryDir outside;
    touch(outside.filePath("keep.txt"));
    const QString work = home.makeDir("TEMP");
    touch(work + "/old.clm");
    QDir(work).mkpath("sub");
    touch(work + "/sub/x.tmp");
    ASSERT_TRUE(QFile::link(outside.path(), work + "/link"));
    touch(home.file("FirstRun.Tmp"));

    AppSettings settings;
    StartupState state;
    TdmSCD77 dm(settings, state);
    dm.DataModuleCreate();

    EXPECT_TRUE(QFile::exists(outside.filePath("keep.txt")));
    EXPECT_FALSE(QFile::exists(home.file("FirstRun.Tmp")));
    EXPECT_TRUE(QDir(work).exists());
    EXPECT_TRUE(
        QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());
    EXPECT_TRUE(QDir(home.file("temp")).exists());

    // The work directory itself being a link: the link goes, its target stays.
    QDir(work).removeRecursively();
    ASSERT_TRUE(QFile::link(outside.path(), work));
    touch(home.file("FirstRun.Tmp"));
    dm.DataModuleCreate();
    EXPECT_TRUE(QFile::exists(outside.filePath("keep.txt")));
    EXPECT_FALSE(QFileInfo(work).isSymLink());
}

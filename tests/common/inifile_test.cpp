/*
 * Tests IniFile against files written byte for byte into a temporary home: lookup of sections and
 * keys regardless of case, comments, blank lines and unknown sections kept on write, defaults for
 * malformed numbers, and the value kept in memory when the file cannot be written.
 */
#include <QFile>
#include <gtest/gtest.h>

#include "common/inifile.h"
#include "support/temphome.h"

namespace {
// Raw bytes, so the test compares the exact UTF-8 text written to disk.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}
} // namespace

TEST(IniFile, NamesMatchWithoutCaseAndUnknownContentIsKept)
{
    TempHome home;
    const QString path = home.file("ACSMAIN.INI");
    writeAll(path, "; comment\n[OWNER]\nName=Завод\n\n[Custom]\nZ=1\nA=2\n[data]\naliasname=X\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readString("owner", "NAME"), QStringLiteral("Завод"));
    EXPECT_EQ(ini.readString("DATA", "AliasName"), "X");
    // The existing key keeps its spelling "Name" and its place; a new section is appended at the
    // end of the file.
    EXPECT_TRUE(ini.writeString("Owner", "name", "Фабрика"));
    EXPECT_TRUE(ini.writeString("NEW", "Key", "v"));
    EXPECT_EQ(QString::fromUtf8(readAll(path)),
              QStringLiteral("; comment\n[OWNER]\nName=Фабрика\n\n[Custom]\nZ=1\nA=2\n[data]\naliasname=X\n"
                             "[NEW]\nKey=v\n"));
}

TEST(IniFile, MalformedNumbersGiveTheDefault)
{
    TempHome home;
    const QString path = home.file("a.ini");
    writeAll(path, "[S]\nA=abc\nB=\nC=300\nD=x1\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readInteger("S", "A", 7), 7);
    EXPECT_EQ(ini.readInteger("S", "B", 7), 7);
    EXPECT_EQ(ini.readInteger("S", "C", 7), 300);
    EXPECT_EQ(ini.readInteger("S", "missing", 7), 7);
    // D=x1 reads as the default true.
    EXPECT_TRUE(ini.readBool("S", "D", true));
}

TEST(IniFile, UnwritableFileReportsFailureAndKeepsValue)
{
    TempHome home;
    IniFile ini(home.file("nodir/sub/a.ini"));
    // The directory nodir/sub does not exist, so the write reports false, yet the following read
    // returns the new value.
    EXPECT_FALSE(ini.writeString("S", "K", "v"));
    EXPECT_EQ(ini.readString("S", "K"), "v");
}

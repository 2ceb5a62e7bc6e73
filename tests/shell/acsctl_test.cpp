#include <grp.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "database/aliasregistry.h"
#include "support/acsctlrun.h"
#include "support/temphome.h"

namespace {
AcsctlRun acsctl(const QString& home, const QStringList& args)
{
    return runAcsctl(home, args, {}, AcsctlRun::Merged);
}
} // namespace

// The administrator's command line on a fresh home: nothing to check, then a new database that
// passes the start-up check, and a second creation in the same place refused.
TEST(Acsctl, CreateThenCheckDatabase)
{
    TempHome home;
    EXPECT_NE(acsctl(home.path(), {QStringLiteral("check-db")}).code, 0);
    const QString dir = home.path() + QStringLiteral("/db");
    const AcsctlRun created = acsctl(home.path(), {QStringLiteral("create-db"), dir});
    EXPECT_EQ(created.code, 0) << created.out.toStdString();
    const AcsctlRun checked = acsctl(home.path(), {QStringLiteral("check-db")});
    EXPECT_EQ(checked.code, 0) << checked.out.toStdString();
    const AcsctlRun again = acsctl(home.path(), {QStringLiteral("create-db"), dir});
    EXPECT_NE(again.code, 0);
    EXPECT_TRUE(again.out.contains(
        QStringLiteral("В выбранной директории обнаружена БД системы Arvena-S-77")));
    EXPECT_EQ(acsctl(home.path(), {QStringLiteral("--version")}).code, 0);

    // An alias of an engine the program does not have fails the check as it fails every
    // other command, in the program's own words.
    QFile aliases(home.file(QStringLiteral("aliases.ini")));
    ASSERT_TRUE(aliases.open(QIODevice::ReadOnly));
    const QByteArray text = aliases.readAll();
    aliases.close();
    ASSERT_TRUE(aliases.open(QIODevice::WriteOnly | QIODevice::Truncate));
    aliases.write(QByteArray(text).replace("DRIVER=SQLITE", "DRIVER=ORACLE"));
    aliases.close();
    for (const QStringList& command : {QStringList{QStringLiteral("check-db")},
                                       QStringList{QStringLiteral("device"), QStringLiteral("list")}}) {
        const AcsctlRun r = acsctl(home.path(), command);
        EXPECT_NE(r.code, 0) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("неизвестный тип БД ORACLE"))) << r.out.toStdString();
    }
}

// On a server: create-db --postgres makes the database when the server has none of that name,
// fills it and points the alias at it; the start-up check then passes. A name that is not a
// plain identifier is refused before anything is sent to the server.
TEST(Acsctl, CreateServerDatabaseWhenMissing)
{
    if (!TempHome::serverEngine())
        GTEST_SKIP() << "needs the test server (ACS_TEST_ENGINE=postgres)";
    TempHome home;
    const AliasDef& s = home.server();
    const QString name = QStringLiteral("acs_made_%1").arg(QCoreApplication::applicationPid());
    const auto connection = [&](const QString& db) {
        return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
            .arg(s.host)
            .arg(s.port)
            .arg(db, s.user);
    };
    const AcsctlRun created = acsctl(
        home.path(), {QStringLiteral("create-db"), QStringLiteral("--postgres"), connection(name)});
    EXPECT_EQ(created.code, 0) << created.out.toStdString();
    EXPECT_EQ(AliasRegistry(home.file(QStringLiteral("aliases.ini")))
                  .alias(QStringLiteral("SCD77"))
                  .database,
              name);
    const AcsctlRun checked = acsctl(home.path(), {QStringLiteral("check-db")});
    EXPECT_EQ(checked.code, 0) << checked.out.toStdString();
    // A second creation finds the tables and refuses.
    const AcsctlRun again = acsctl(
        home.path(), {QStringLiteral("create-db"), QStringLiteral("--postgres"), connection(name)});
    EXPECT_NE(again.code, 0);
    EXPECT_TRUE(again.out.contains(QStringLiteral("На сервере обнаружена БД системы Arvena-S-77")))
        << again.out.toStdString();

    for (const char* bad : {"1abc", "acs-db", "acs\"db",
                            "x_very_long_name_of_a_database_that_"
                            "goes_past_sixty_three_letters"}) {
        const AcsctlRun refused =
            acsctl(home.path(), {QStringLiteral("create-db"), QStringLiteral("--postgres"),
                                 connection(QString::fromLatin1(bad))});
        EXPECT_NE(refused.code, 0) << bad;
        EXPECT_TRUE(refused.out.contains(QStringLiteral("Недопустимое имя базы данных"))) << bad;
    }
    // The database made here goes with the test.
    QProcess drop;
    drop.start(QStringLiteral("psql"),
               {QStringLiteral("-q"), QStringLiteral("-d"), QStringLiteral("postgres"),
                QStringLiteral("-c"),
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name)});
    drop.waitForFinished(30000);
}

// The database, its backups and archives hold the register and the operators' password hashes:
// whatever the mask the programs are started with, they are the owner's (and, when
// [SECURITY] DataGroup names a group, that group's) only.
TEST(Acsctl, DataFilesAreNotReadableByOthers)
{
    if (TempHome::serverEngine())
        GTEST_SKIP() << "the server keeps its own files";
    const mode_t before = ::umask(022);
    struct Restore
    {
        mode_t mask;
        ~Restore() { ::umask(mask); }
    } restore{before};
    const auto mode = [](const QString& path) {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777)
                                                                     : -1;
    };
    struct Case
    {
        const char* group; // DataGroup; null: none
        int file;
        int dir;
    };
    const struct group* own = ::getgrgid(::getgid());
    ASSERT_NE(own, nullptr);
    for (const Case& c : {Case{nullptr, 0600, 0700}, Case{own->gr_name, 0660, 0770}}) {
        TempHome home;
        if (c.group) {
            QFile ini(home.file(QStringLiteral("ACSMAIN.INI")));
            ASSERT_TRUE(ini.open(QIODevice::Append));
            ini.write(QByteArray("[SECURITY]\nDataGroup=") + c.group + "\n");
        }
        const QString dir = home.path() + QStringLiteral("/db");
        ASSERT_EQ(acsctl(home.path(), {QStringLiteral("create-db"), dir}).code, 0);
        const QString backups = home.path() + QStringLiteral("/backups");
        const QString archives = home.path() + QStringLiteral("/archives");
        QDir().mkpath(archives);
        QDir().mkpath(backups);
        ASSERT_EQ(acsctl(home.path(), {QStringLiteral("backup"), backups}).code, 0);
        ASSERT_EQ(acsctl(home.path(), {QStringLiteral("archive"), QStringLiteral("--dir"), archives})
                      .code,
                  0);
        EXPECT_EQ(mode(dir), c.dir);
        EXPECT_EQ(mode(dir + QStringLiteral("/acsdata.db")), c.file);
        for (const QFileInfo& f : QDir(backups).entryInfoList(QDir::Files))
            EXPECT_EQ(mode(f.filePath()), c.file) << f.fileName().toStdString();
        const QFileInfoList zips = QDir(archives).entryInfoList(QDir::Files);
        ASSERT_FALSE(zips.isEmpty());
        for (const QFileInfo& f : zips)
            EXPECT_EQ(mode(f.filePath()), c.file) << f.fileName().toStdString();
    }
}

// The help goes to a pipe here, not a terminal: it is laid out 80 columns wide, every
// command named and every description's words kept.
TEST(Acsctl, HelpFitsEightyColumns)
{
    const AcsctlRun help = runAcsctl(QString(), {QStringLiteral("--help")});
    ASSERT_EQ(help.code, 0) << help.err.toStdString();
    const QStringList lines = help.out.split(QLatin1Char('\n'));
    for (const QString& line : lines)
        EXPECT_LE(line.size(), 80) << line.toStdString();
    for (const char* command : {"backup", "restore", "archive", "export-events", "check-db"})
        EXPECT_TRUE(help.out.contains(QStringLiteral("\n  ") + QString::fromLatin1(command)))
            << command;
    // A description wrapped over lines keeps its words in order.
    EXPECT_TRUE(help.out.simplified().contains(
        QStringLiteral("a checked copy of the database into DIR, made when missing")))
        << help.out.toStdString();
}

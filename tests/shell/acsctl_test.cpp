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
    EXPECT_TRUE(again.out.contains(
        QStringLiteral("В выбранной директории обнаружена БД системы Arvena-S-77")))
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

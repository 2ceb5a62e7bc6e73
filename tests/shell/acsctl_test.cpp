#include <QProcess>
#include <gtest/gtest.h>

#include "support/temphome.h"

namespace {
struct CtlResult
{
    int code;
    QString out;
};

CtlResult acsctl(const QString& home, const QStringList& args)
{
    QProcess p;
    p.setProgram(TempHome::binDir() + QStringLiteral("/acsctl"));
    p.setArguments(QStringList{QStringLiteral("--home"), home} + args);
    p.start();
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}
} // namespace

// The administrator's command line on a fresh home: nothing to check, then a new database that
// passes the start-up check, and a second creation in the same place refused.
TEST(Acsctl, CreateThenCheckDatabase)
{
    TempHome home;
    EXPECT_NE(acsctl(home.path(), {QStringLiteral("check-db")}).code, 0);
    const QString dir = home.path() + QStringLiteral("/db");
    const CtlResult created = acsctl(home.path(), {QStringLiteral("create-db"), dir});
    EXPECT_EQ(created.code, 0) << created.out.toStdString();
    const CtlResult checked = acsctl(home.path(), {QStringLiteral("check-db")});
    EXPECT_EQ(checked.code, 0) << checked.out.toStdString();
    const CtlResult again = acsctl(home.path(), {QStringLiteral("create-db"), dir});
    EXPECT_NE(again.code, 0);
    EXPECT_TRUE(again.out.contains(
        QStringLiteral("В выбранной директории обнаружена БД системы Arvena-S-77")));
    EXPECT_EQ(acsctl(home.path(), {QStringLiteral("--version")}).code, 0);
}

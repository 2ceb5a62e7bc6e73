#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/operators.h"
#include "database/dbengine.h"
#include "database/sqlexec.h"
#include "support/driverprocess.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

namespace {

QProcess* startCtl(const QString& home, const QStringList& args)
{
    auto* p = new QProcess;
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(TempHome::binDir() + QStringLiteral("/acsctl"),
             QStringList{QStringLiteral("--home"), home} + args);
    return p;
}

int runCtl(const QString& home, const QStringList& args, QString* output = nullptr)
{
    std::unique_ptr<QProcess> p(startCtl(home, args));
    if (!p->waitForFinished(120000))
        return -1;
    if (output)
        *output = QString::fromUtf8(p->readAll());
    return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -2;
}

// Several workstations on one database at once, as separate programs: two journal readers,
// each with its own home (spool) and its own installation, a loop adding controllers, and a
// console adding operators. No identifier is taken twice, no event is lost or stored twice, and
// nobody fails on the other's lock.
TEST(WorkstationProcesses, ReadersDeviceAddsAndOperatorsAtOnceLoseNothing)
{
    const auto closeConsole = qScopeGuard([] { DbEngine::close(QStringLiteral("console")); });
    TempHome home;
    ScriptedMessageService msg;
    ASSERT_FALSE(home.createDatabase().isEmpty());
    QTemporaryDir second;
    ASSERT_TRUE(second.isValid());

    // Both installations also hold the controllers the loop below adds, with empty journals.
    constexpr int Controllers = 5, PerJournal = 600, Adds = 6;
    const QString config = home.file(QStringLiteral("installation.ini"));
    {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Driver]\nDelay=0\n");
        for (int n : {1, 2, 3, 4, 5, 100, 101, 102, 103, 104, 105})
            f.write(QStringLiteral("[controller%1]\nNumber=%1\nModel=%2\n")
                        .arg(n)
                        .arg(n % 2 ? 1 : 2)
                        .toUtf8());
    }
    DriverProcess one({QStringLiteral("--config"), config}),
        two({QStringLiteral("--config"), config});
    ASSERT_TRUE(one.started()) << one.output().toStdString();
    ASSERT_TRUE(two.started()) << two.output().toStdString();
    // The second workstation: its own home on the same database, with the same link key.
    for (const QString& name : QDir(home.path()).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(home.file(name), second.path() + QLatin1Char('/') + name));

    for (int dev = 1; dev <= Controllers; ++dev)
        ASSERT_EQ(runCtl(home.path(), {QStringLiteral("device"), QStringLiteral("add"),
                                       QString::number(dev), QStringLiteral("Дверь %1").arg(dev)}),
                  0);
    for (const DriverProcess* d : {&one, &two})
        for (int dev = 1; dev <= Controllers; ++dev)
            ASSERT_EQ(runCtl(home.path(), {QStringLiteral("driver"), QStringLiteral("--computer"),
                                           d->computer(), QStringLiteral("fill"),
                                           QString::number(dev), QString::number(PerJournal)}),
                      0);

    std::unique_ptr<QProcess> readerOne(
        startCtl(home.path(),
                 {QStringLiteral("read-events"), QStringLiteral("--computer"), one.computer()}));
    std::unique_ptr<QProcess> readerTwo(
        startCtl(second.path(),
                 {QStringLiteral("read-events"), QStringLiteral("--computer"), two.computer()}));
    // Meanwhile: controllers added one by one, and a console adding operators.
    const QSqlDatabase console = home.openDatabase(QStringLiteral("console"));
    Operators operators(console);
    for (int i = 0; i < Adds; ++i) {
        QString out;
        EXPECT_EQ(runCtl(second.path(),
                         {QStringLiteral("device"), QStringLiteral("add"), QString::number(100 + i),
                          QStringLiteral("Новая %1").arg(i)},
                         &out),
                  0)
            << out.toStdString();
        EXPECT_GT(
            operators.add(QString(), QStringLiteral("Оператор %1").arg(i), QStringLiteral("S")), 0);
    }
    for (QProcess* r : {readerOne.get(), readerTwo.get()}) {
        ASSERT_TRUE(r->waitForFinished(180000));
        EXPECT_EQ(r->exitCode(), 0) << r->readAll().toStdString();
    }

    const auto count = [&](const char* sql) {
        return Sql::scalar(console, QString::fromUtf8(sql)).toInt();
    };
    EXPECT_EQ(count("SELECT COUNT(*) FROM EVENTS"), 2 * Controllers * PerJournal);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT EV_ID) FROM EVENTS"), 2 * Controllers * PerJournal);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DEVICES"), Controllers + Adds);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT DEVICE_ID) FROM DEVICES"), Controllers + Adds);
    // The journals are gone from both installations: a second read finds nothing new.
    EXPECT_EQ(runCtl(home.path(),
                     {QStringLiteral("read-events"), QStringLiteral("--computer"), one.computer()}),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM EVENTS"), 2 * Controllers * PerJournal);
}

} // namespace

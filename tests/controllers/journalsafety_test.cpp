#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "common/inifile.h"
#include "controllers/dmf.h"
#include "controllers/engine.h"
#include "controllers/journalspool.h"
#include "controllers/stringlistlog.h"
#include "database/dbcreator.h"
#include "database/dbengine.h"
#include "database/sqlexec.h"
#include "support/driverprocess.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

// Journals on their way from the controllers to EVENTS when the disk or the database fails:
// the real acsdriverd, acsctl as a separate process and a real database in a temporary home.
namespace {

struct CtlRun
{
    int code = -1;
    QString output;
};

// A small file system mounted for the test where the system lets us (root, tmpfs); false
// otherwise, and the test falls back on the spool's write hook.
class SmallDisk
{
public:
    bool mount(const QString& dir, int kb)
    {
        QDir().mkpath(dir);
        QProcess p;
        p.start(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=%1k").arg(kb), QStringLiteral("tmpfs"), dir});
        if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0)
            return false;
        m_dir = dir;
        return true;
    }
    // Leaves about `freeKb` of the file system free.
    void fill(int freeKb)
    {
        QFile f(m_dir + QStringLiteral("/filler"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (f.write(block) == block.size() && f.flush()) {
        }
        f.close();
        f.resize(qMax<qint64>(0, f.size() - freeKb * 1024));
    }
    void empty() { QFile::remove(m_dir + QStringLiteral("/filler")); }
    ~SmallDisk()
    {
        if (!m_dir.isEmpty())
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir});
    }
    bool mounted() const { return !m_dir.isEmpty(); }

private:
    QString m_dir;
};

class JournalSafety : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(driver.started()) << driver.output().toStdString();
        ASSERT_EQ(ConnectDriver(driver.computer(), 1), 0);
    }
    void TearDown() override { DisconnectDriver(); }
    void createDatabase() { ASSERT_FALSE(home.createDatabase().isEmpty()); }
    void addDevices(int n)
    {
        QSqlDatabase db = DbEngine::openAlias(QStringLiteral("safety"), QStringLiteral("SCD77"));
        TDMF dmf;
        dmf.setDatabase(db);
        for (int i = 1; i <= n; ++i) {
            NewDevice d;
            d.code = QString::number(i);
            d.name = QStringLiteral("Дверь %1").arg(i);
            d.type = 151;
            d.reader = 123;
            d.cardCap = 2000;
            dmf.AddDevice(d);
        }
        dmf.setDatabase(QSqlDatabase());
        db = QSqlDatabase();
        DbEngine::close(QStringLiteral("safety"));
    }
    CtlRun acsctl(const QStringList& args, const QMap<QString, QString>& env = {})
    {
        QProcess ctl;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("ACS_HOME"), home.path());
        for (auto it = env.cbegin(); it != env.cend(); ++it)
            e.insert(it.key(), it.value());
        ctl.setProcessEnvironment(e);
        ctl.setProcessChannelMode(QProcess::MergedChannels);
        ctl.start(TempHome::binDir() + QStringLiteral("/acsctl"), args);
        EXPECT_TRUE(ctl.waitForFinished(60000));
        CtlRun r;
        r.code = ctl.exitStatus() == QProcess::NormalExit ? ctl.exitCode() : -1;
        r.output = QString::fromUtf8(ctl.readAll());
        return r;
    }
    CtlRun readEvents(const QMap<QString, QString>& env = {})
    {
        return acsctl(
            {QStringLiteral("read-events"), QStringLiteral("--computer"), driver.computer()}, env);
    }
    // The journal size the controller reports.
    int journalSize(int code)
    {
        QString text;
        EXPECT_EQ(DriverControl({QStringLiteral("list")}, text), 0);
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            const QStringList f = line.simplified().split(QLatin1Char(' '));
            if (f.size() >= 7 && f[0].toInt() == code && f[6].startsWith(QLatin1String("journal=")))
                return f[6].mid(8).toInt();
        }
        return -1;
    }
    void fill(int code, int n)
    {
        QString text;
        ASSERT_EQ(DriverControl({QStringLiteral("fill"), QString::number(code), QString::number(n)},
                                text),
                  0)
            << text.toStdString();
    }
    QStringList query(const QString& sql)
    {
        QStringList out;
        {
            const QSqlDatabase db =
                DbEngine::openAlias(QStringLiteral("safety"), QStringLiteral("SCD77"));
            QSqlQuery q = Sql::exec(db, sql);
            while (q.next())
                out << q.value(0).toString();
        }
        DbEngine::close(QStringLiteral("safety"));
        return out;
    }
    QStringList spoolFiles() const
    {
        return QDir(home.file(QStringLiteral("spool")))
            .entryList(
                {QStringLiteral("*.jrn"), QStringLiteral("*.unconfirmed"), QStringLiteral("*.tmp")},
                QDir::Files);
    }

    TempHome home;
    ScriptedMessageService msg;
    DriverProcess driver{{QStringLiteral("--delay"), QStringLiteral("0")}};
};

// A spool that cannot take the journal: nothing is deleted in the controller, the run fails
// loudly, and the next run with room takes every event.
class SpoolFull : public JournalSafety, public ::testing::WithParamInterface<std::pair<int, bool>>
{
};

TEST_P(SpoolFull, JournalStaysInTheControllerAndNothingIsLost)
{
    createDatabase();
    addDevices(1);
    fill(1, 500);
    ASSERT_EQ(journalSize(1), 500);
    const auto [freeKb, hook] = GetParam();
    SmallDisk disk;
    QMap<QString, QString> env;
    if (!hook && disk.mount(home.file(QStringLiteral("spool")), 64))
        disk.fill(freeKb);
    else
        env.insert(QStringLiteral("ACS_TEST_SPOOL_WRITE_LIMIT"), QString::number(freeKb * 1024));

    const CtlRun full = readEvents(env);
    EXPECT_EQ(full.code, 1) << full.output.toStdString();
    // Either the journal or the spool's lock found no room; either way the words say so.
    EXPECT_TRUE((full.output.contains(QStringLiteral("Журнал не сохранен в очереди событий")) &&
                 full.output.contains(QStringLiteral("Нет места на диске"))) ||
                full.output.contains(QStringLiteral("Нет места на диске для очереди событий")))
        << full.output.toStdString();
    EXPECT_FALSE(full.output.contains(QStringLiteral("Нет доступа к очереди событий")))
        << full.output.toStdString();
    EXPECT_EQ(journalSize(1), 500);
    EXPECT_TRUE(spoolFiles().isEmpty()) << spoolFiles().join(' ').toStdString();

    disk.empty();
    const CtlRun again = readEvents();
    EXPECT_EQ(again.code, 0) << again.output.toStdString();
    EXPECT_EQ(journalSize(1), 0);
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(DISTINCT EV_ID) FROM EVENTS")),
              QStringList{"500"});
}

// (free space, through the write hook instead of a small file system)
INSTANTIATE_TEST_SUITE_P(FreeKb, SpoolFull,
                         ::testing::Values(std::make_pair(0, false), std::make_pair(8, false),
                                           std::make_pair(16, false), std::make_pair(8, true)));

// A spool whose lock file cannot be written for want of room says so, not that it may not be
// used; a spool held by another program says that.
TEST(JournalSpoolLock, NoRoomForTheLockIsToldApartFromARefusal)
{
    TempHome home;
    const QString dir = home.file(QStringLiteral("spool"));
    {
        // Every file write of this process fails beyond 0 bytes, as on a full disk.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit before{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit none = before;
        none.rlim_cur = 0;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
        JournalSpool spool(dir);
        const bool locked = spool.lock(100);
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previous);
        EXPECT_FALSE(locked);
        EXPECT_FALSE(spool.lockBusy());
        EXPECT_EQ(spool.lockProblem(),
                  QStringLiteral("Нет места на диске для очереди событий: ") + dir);
    }
    JournalSpool first(dir), second(dir);
    ASSERT_TRUE(first.lock(100));
    EXPECT_FALSE(second.lock(100));
    EXPECT_EQ(second.lockProblem(), QStringLiteral("Журналы событий уже читает другая программа"));
}

// A damaged spool file is named in the log and fails every run until someone deals with it.
TEST_F(JournalSafety, DamagedSpoolFileFailsEveryRunByName)
{
    createDatabase();
    addDevices(1);
    QDir().mkpath(home.file(QStringLiteral("spool")));
    const QString bad = home.file(QStringLiteral("spool/000000000000001-00001-1.jrn"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromHex("41434a310002") + QByteArray(10, '\0'));
    }
    for (int run = 0; run < 2; ++run) {
        const CtlRun r = readEvents();
        EXPECT_EQ(r.code, 1) << r.output.toStdString();
        EXPECT_TRUE(r.output.contains(QStringLiteral("Поврежден файл очереди событий")) &&
                    r.output.contains(QStringLiteral("000000000000001-00001-1.jrn")))
            << r.output.toStdString();
    }
    EXPECT_TRUE(QFile::exists(bad + QStringLiteral(".damaged")));
}

// "driver journal" reads a controller's journal the way the synchronisation does: what it reads
// and prints is in EVENTS once and the controller has forgotten it; without a usable database
// the run fails and what it may have read waits in the spool for the next one.
TEST_F(JournalSafety, DriverJournalCommandStoresWhatItReads)
{
    auto present = [](const char* number) {
        QString text;
        EXPECT_EQ(
            DriverControl({QStringLiteral("present"), QStringLiteral("1"), QStringLiteral("1"),
                           QStringLiteral("12"), QString::fromLatin1(number)},
                          text),
            0)
            << text.toStdString();
    };
    const QStringList journal = {QStringLiteral("driver"), QStringLiteral("--computer"),
                                 driver.computer(), QStringLiteral("journal"), QStringLiteral("1")};
    present("345");
    CtlRun r = acsctl(journal);
    EXPECT_EQ(r.code, 1) << r.output.toStdString();

    createDatabase();
    addDevices(1);
    present("346");
    r = acsctl(journal);
    ASSERT_EQ(r.code, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("контроллер 1  тип")) &&
                r.output.contains(QStringLiteral("карта 12/346")))
        << r.output.toStdString();
    EXPECT_EQ(journalSize(1), 0);
    EXPECT_EQ(query(QStringLiteral("SELECT NCARD FROM EVENTS WHERE FCARD = 12 ORDER BY NCARD")),
              (QStringList{"345", "346"}));
    EXPECT_EQ(query(QStringLiteral("SELECT D.CODE FROM EVENTS E JOIN DEVICES D ON "
                                   "(E.DEVICE = D.DEVICE_ID) WHERE E.NCARD = 346")),
              QStringList{"1"});
    EXPECT_TRUE(spoolFiles().isEmpty()) << spoolFiles().join(' ').toStdString();

    // Read again, and by the synchronisation: nothing is stored twice.
    r = acsctl(journal);
    EXPECT_EQ(r.code, 0) << r.output.toStdString();
    EXPECT_FALSE(r.output.contains(QStringLiteral("карта 12/"))) << r.output.toStdString();
    EXPECT_EQ(readEvents().code, 0);
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM EVENTS")), QStringList{"2"});
}

// A spooled journal whose block of identifiers already holds other events (the counter step
// that issued it was lost) goes in under a fresh block, next to those events.
TEST_F(JournalSafety, BlockHeldByOtherEventsTakesAFreshOne)
{
    createDatabase();
    addDevices(1);
    fill(1, 5);
    ASSERT_EQ(readEvents().code, 0);
    const QStringList before = query(QStringLiteral("SELECT EV_ID FROM EVENTS ORDER BY EV_ID"));
    ASSERT_EQ(before.size(), 5);

    SpooledJournal j;
    j.database =
        DbEngine::openAlias(QStringLiteral("safety"), QStringLiteral("SCD77")).databaseName();
    j.mode = SpooledJournal::DeviceRow;
    j.deviceId = query(QStringLiteral("SELECT DEVICE_ID FROM DEVICES")).value(0).toInt();
    j.controller = 1;
    j.firstId = before.first().toLongLong();
    for (int i = 0; i < 3; ++i)
        j.raw << i << 30 << 10 << 1 << 2 << 2025 << 1 << 0 << 65 << 1 << 4000 + i;
    DbEngine::close(QStringLiteral("safety"));
    JournalSpool spool(home.file(QStringLiteral("spool")));
    QString error;
    ASSERT_TRUE(spool.write(j, &error)) << error.toStdString();

    const CtlRun r = readEvents();
    EXPECT_EQ(r.code, 0) << r.output.toStdString();
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(DISTINCT EV_ID) FROM EVENTS")), QStringList{"8"});
    EXPECT_EQ(query(QStringLiteral("SELECT NCARD FROM EVENTS WHERE NCARD >= 4000 ORDER BY "
                                   "NCARD")),
              (QStringList{"4000", "4001", "4002"}));
    EXPECT_TRUE(spoolFiles().isEmpty());
}

// The database on a full file system: the counter step fails loudly, nothing is stored under a
// block issued twice, and once there is room every journal goes in under its own identifiers.
TEST_F(JournalSafety, FullDatabaseDiskStopsStoringAndLosesNothing)
{
    if (TempHome::serverEngine())
        GTEST_SKIP() << "a full disk under a database directory; the server keeps its own files";
    SmallDisk disk;
    if (!disk.mount(home.file(QStringLiteral("db")), 4096))
        GTEST_SKIP() << "no small file system can be mounted here";
    ASSERT_TRUE(CreateDatabaseFiles(QStringLiteral("SCD77"), home.file(QStringLiteral("db"))));
    addDevices(5);
    for (int c = 1; c <= 5; ++c)
        fill(c, 40);
    // A connection of ours keeps the write-ahead log and its index in place, so that the
    // reads of the run work and its first write (the counter step) meets the full disk.
    {
        QSqlDatabase held = DbEngine::openAlias(QStringLiteral("held"), QStringLiteral("SCD77"));
        Sql::exec(held, QStringLiteral("UPDATE DEVICES SET NAME = NAME"));
        disk.fill(0);

        const CtlRun full = readEvents();
        EXPECT_EQ(full.code, 1) << full.output.toStdString();
        EXPECT_TRUE(full.output.contains(QStringLiteral("Нет места на диске")))
            << full.output.toStdString();
        EXPECT_EQ(spoolFiles().size(), 5) << full.output.toStdString();
        // Each controller whose journal waits is named, and its events are said to be safe.
        for (int c = 1; c <= 5; ++c)
            EXPECT_TRUE(full.output.contains(
                QStringLiteral("события контроллера \"Дверь %1\" (40) сохранены в очереди "
                               "событий, они не потеряны")
                    .arg(c)))
                << c << full.output.toStdString();
        // No block of identifiers was handed out twice by a counter step that never committed.
        QSet<qint64> blocks;
        for (const SpooledJournal& j :
             JournalSpool(home.file(QStringLiteral("spool"))).pending(held.databaseName()))
            if (j.firstId != 0) {
                EXPECT_FALSE(blocks.contains(j.firstId)) << j.firstId;
                blocks.insert(j.firstId);
            }
        held = QSqlDatabase();
        DbEngine::close(QStringLiteral("held"));
    }

    disk.empty();
    const CtlRun again = readEvents();
    EXPECT_EQ(again.code, 0) << again.output.toStdString();
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(DISTINCT EV_ID) FROM EVENTS")),
              QStringList{"200"});
    EXPECT_TRUE(spoolFiles().isEmpty()) << spoolFiles().join(' ').toStdString();
}

} // namespace

// A controller that never completes the journal command: the run ends at the command deadline
// with the no-answer failure and leaves the spool free, so the next run takes the journal.
TEST_F(JournalSafety, HungControllerEndsTheRunAtTheDeadline)
{
    createDatabase();
    addDevices(1);
    fill(1, 5);
    IniFile(home.file(QStringLiteral("ACSMAIN.INI")))
        .writeString(QStringLiteral("DComConnect"), QStringLiteral("CommandTimeout"),
                     QStringLiteral("300"));
    QString text;
    ASSERT_EQ(
        DriverControl({QStringLiteral("hang"), QStringLiteral("1"), QStringLiteral("on")}, text),
        0);
    const CtlRun hung = readEvents();
    EXPECT_NE(hung.code, 0) << hung.output.toStdString();
    EXPECT_TRUE(hung.output.contains(QStringLiteral("Нет ответа от Контроллера.")))
        << hung.output.toStdString();
    ASSERT_EQ(
        DriverControl({QStringLiteral("hang"), QStringLiteral("1"), QStringLiteral("off")}, text),
        0);
    const CtlRun next = readEvents();
    EXPECT_EQ(next.code, 0) << next.output.toStdString();
    EXPECT_EQ(journalSize(1), 0);
}

namespace {

// The journals of several controllers go in together: a run killed right after their common
// commit leaves every journal in the spool, and the next run recognises each one as committed
// (nothing twice) and empties the spool.
TEST_F(JournalSafety, JournalsStoredTogetherSurviveACrashAfterTheirCommit)
{
    createDatabase();
    addDevices(3);
    for (int c = 1; c <= 3; ++c)
        fill(c, 10 * c);
    const CtlRun crashed =
        readEvents({{QStringLiteral("ACS_TEST_CRASH_AT"), QStringLiteral("after-commit")}});
    EXPECT_NE(crashed.code, 0) << crashed.output.toStdString();
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(DISTINCT EV_ID) FROM EVENTS")), QStringList{"60"});
    EXPECT_EQ(spoolFiles().size(), 3) << spoolFiles().join(' ').toStdString();
    for (int c = 1; c <= 3; ++c)
        EXPECT_EQ(journalSize(c), 0) << c;

    const CtlRun again = readEvents();
    EXPECT_EQ(again.code, 0) << again.output.toStdString();
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM EVENTS")), QStringList{"60"});
    EXPECT_TRUE(spoolFiles().isEmpty()) << spoolFiles().join(' ').toStdString();
}

} // namespace

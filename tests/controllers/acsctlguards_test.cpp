/*
 * Each test runs the acsctl binary through /bin/sh with ACS_HOME set to a temporary home, and
 * reads its merged output and exit code. SetUp creates that home's database with create-db.
 * Helpers read the SQLite file directly: adminHash() snapshots the admin row so a test can see
 * whether a password changed, and dbFile() finds the file for page-level damage. The driver test
 * also starts a driver process and reaches it through acsctl's driver subcommand.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

#include "support/driverprocess.h"
#include "support/temphome.h"

// acsctl refusing what would harm the installation, and checking what it claims to check:
// acsctl as a separate process on a real database in a temporary home.
namespace {

// Exit code, or -1 when the process did not exit normally, with stdout and stderr merged in out.
struct CtlResult
{
    int code = -1;
    QString out;
};

class AcsctlGuards : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test starts from a database that acsctl itself created in the home's db directory.
        const CtlResult r = acsctl({QStringLiteral("create-db"), dbDir()});
        ASSERT_EQ(r.code, 0) << r.out.toStdString();
    }
    QString dbDir() const { return home.file(QStringLiteral("db")); }
    // Arguments as raw bytes, so that a test can pass what is not UTF-8.
    CtlResult acsctlRaw(const QList<QByteArray>& args, const QByteArray& input = {})
    {
        QProcess ctl;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("ACS_HOME"), home.path());
        ctl.setProcessEnvironment(e);
        ctl.setProcessChannelMode(QProcess::MergedChannels);
        // QProcess takes QStrings: bytes that are not UTF-8 go through a shell's printf.
        QString script = QStringLiteral("exec \"$0\"");
        for (const QByteArray& arg : args) {
            QString octal;
            // Each byte becomes a four-digit octal escape, for example byte 0xff becomes \0377,
            // which printf's %b turns back into that byte.
            for (char c : arg)
                octal += QStringLiteral("\\0%1").arg(uint(quint8(c)), 3, 8, QLatin1Char('0'));
            // Each argument is one quoted command substitution, so spaces and control bytes stay
            // inside a single argument.
            script += QStringLiteral(" \"$(printf '%b' '%1')\"").arg(octal);
        }
        // Under sh -c the first argument after the script becomes $0, so the script's "$0" is the
        // acsctl path.
        ctl.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), script, TempHome::binDir() + QStringLiteral("/acsctl")});
        EXPECT_TRUE(ctl.waitForStarted(10000));
        // Writing the input and then closing the channel gives the child end-of-file after it, so
        // a prompt reading stdin does not wait forever.
        ctl.write(input);
        ctl.closeWriteChannel();
        EXPECT_TRUE(ctl.waitForFinished(60000));
        CtlResult r;
        // A crash or kill maps to -1, so it never passes for success or for an expected refusal
        // code.
        r.code = ctl.exitStatus() == QProcess::NormalExit ? ctl.exitCode() : -1;
        r.out = QString::fromUtf8(ctl.readAll());
        return r;
    }
    CtlResult acsctl(const QStringList& args, const QByteArray& input = {})
    {
        QList<QByteArray> raw;
        for (const QString& s : args)
            raw << s.toUtf8();
        return acsctlRaw(raw, input);
    }
    QString adminHash()
    {
        QString hash;
        {
            // Opened in an inner scope so the database handle and the query are gone before
            // removeDatabase below.
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("guards"));
            db.setDatabaseName(dbFile());
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            // COLLATE BINARY matches only the exact lowercase name.
            EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM LIST_EL WHERE NAME "
                                              "COLLATE BINARY = 'admin'")));
            // Every column: the password lies in whichever the database version has.
            while (q.next())
                for (int i = 0; i < q.record().count(); ++i)
                    hash += q.value(i).toString() + QLatin1Char('|');
        }
        QSqlDatabase::removeDatabase(QStringLiteral("guards"));
        return hash;
    }
    QString dbFile() const
    {
        const QStringList files = QDir(dbDir()).entryList({QStringLiteral("*.db")}, QDir::Files);
        // The first *.db file in the directory, or an empty path when there is none.
        return files.isEmpty() ? QString() : QDir(dbDir()).filePath(files.first());
    }

    TempHome home;
};

TEST_F(AcsctlGuards, FullCheckFindsADamagedEventsPage)
{
    if (qEnvironmentVariable("ACS_TEST_ENGINE") == QLatin1String("postgres"))
        GTEST_SKIP() << "the page layout is SQLite's";
    // Baseline: the undamaged database passes the full check.
    CtlResult sound = acsctl({QStringLiteral("check-db"), QStringLiteral("--full")});
    EXPECT_EQ(sound.code, 0) << sound.out.toStdString();

    int root = 0, pageSize = 0;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("guards"));
        db.setDatabaseName(dbFile());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = "
                                          "'EVENTS'")) &&
                    q.next());
        root = q.value(0).toInt();
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA page_size")) && q.next());
        pageSize = q.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("guards"));
    // A root above 1 keeps page 1, which holds SQLite's file header, out of the damage.
    ASSERT_GT(root, 1);
    {
        QFile f(dbFile());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Pages are numbered from 1, so page root starts at (root - 1) × pageSize; root 5 with
        // 4096-byte pages starts at byte 16384.
        ASSERT_TRUE(f.seek(qint64(root - 1) * pageSize));
        // The whole root page of EVENTS is overwritten with one repeated byte.
        ASSERT_EQ(f.write(QByteArray(pageSize, char(0xA5))), pageSize);
    }

    const CtlResult full = acsctl({QStringLiteral("check-db"), QStringLiteral("--full")});
    // Exit code 1 with the damage text and without the text for a sound database.
    EXPECT_EQ(full.code, 1) << full.out.toStdString();
    EXPECT_TRUE(full.out.contains(QStringLiteral("БД повреждена"))) << full.out.toStdString();
    EXPECT_FALSE(full.out.contains(QStringLiteral("исправна"))) << full.out.toStdString();
}

TEST_F(AcsctlGuards, EmptyPasswordOnlyWhenAskedFor)
{
    // Snapshot of the admin row before any attempt.
    const QString before = adminHash();
    struct Case
    {
        QStringList args;
        QByteArray input;
        int code;
    };
    // Without --empty, both end-of-file with no input and a bare newline must exit with 1 and
    // leave the row as it was.
    const Case refused[] = {
        {{QStringLiteral("passwd"), QStringLiteral("admin")}, {}, 1},
        {{QStringLiteral("passwd"), QStringLiteral("admin")}, "\n", 1},
    };
    for (const Case& c : refused) {
        const CtlResult r = acsctl(c.args, c.input);
        EXPECT_EQ(r.code, c.code) << r.out.toStdString();
        EXPECT_EQ(adminHash(), before);
    }
    // With --empty the same bare newline is accepted, and the stored row changes.
    const CtlResult asked = acsctl(
        {QStringLiteral("passwd"), QStringLiteral("--empty"), QStringLiteral("admin")}, "\n");
    EXPECT_EQ(asked.code, 0) << asked.out.toStdString();
    EXPECT_NE(adminHash(), before);
}

TEST_F(AcsctlGuards, DeviceNamesWithControlCharactersOrBadUtf8AreRefused)
{
    // Newline, tab, a trailing carriage return, an escape sequence, and bytes that are not valid
    // UTF-8; the last case needs acsctlRaw because it cannot pass through a QString.
    const QList<QByteArray> names = {"Дверь\n2", "Дверь\t2", QByteArray("Дверь\r"),
                                     QByteArray("\x1b[31mДверь"), QByteArray("\xff\xfe\xd0")};
    for (const QByteArray& name : names) {
        const CtlResult r = acsctlRaw({"device", "add", "7", name});
        // Each name must exit with 2; the failure message shows the name in hex because the name
        // itself may not print.
        EXPECT_EQ(r.code, 2) << name.toHex().toStdString() << " " << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("управляющие символы")) ||
                    r.out.contains(QStringLiteral("UTF-8")))
            << r.out.toStdString();
    }
    const CtlResult list = acsctl({QStringLiteral("device"), QStringLiteral("list")});
    EXPECT_EQ(list.code, 0);
    // None of the refused names was stored; this is checked before the good name, which contains
    // the same word, is added.
    EXPECT_FALSE(list.out.contains(QStringLiteral("Дверь"))) << list.out.toStdString();

    // Non-ASCII punctuation is not a control character and must be accepted.
    const CtlResult good = acsctl(
        {QStringLiteral("device"), QStringLiteral("add"), QStringLiteral("7"), "Дверь «Склад»"});
    EXPECT_EQ(good.code, 0) << good.out.toStdString();
}

// The service's event control as the protocol notes give it (the record's controller number
// is the controller's own) and with a controller number of its own, through acsctl.
TEST_F(AcsctlGuards, DriverEventControlTakesElevenOrTwelveNumbers)
{
    DriverProcess driver{{QStringLiteral("--delay"), QStringLiteral("0")}};
    ASSERT_TRUE(driver.started()) << driver.output().toStdString();
    auto driverCmd = [&](const QStringList& args) {
        return acsctl(
            QStringList{QStringLiteral("driver"), QStringLiteral("--computer"), driver.computer()} +
            args);
    };
    // Eleven numbers after "event"; the record's first number, 3, is also the controller number.
    const QStringList eleven = {"event", "3",    "5", "4",  "9", "1",
                                "2",     "2025", "0", "65", "1", "77"};
    // Twelve numbers: an extra 9, placed just before the type value 0, names controller 9.
    const QStringList twelve = {"event", "3", "5", "4",  "9", "1", "2",
                                "2025",  "9", "0", "65", "1", "78"};
    // Ten numbers, one short, which must be refused.
    const QStringList ten = {"event", "3", "5", "4", "9", "1", "2", "2025", "0", "65", "1"};
    EXPECT_EQ(driverCmd(eleven).code, 0) << driverCmd(eleven).out.toStdString();
    EXPECT_EQ(driverCmd(twelve).code, 0);
    EXPECT_NE(driverCmd(ten).code, 0);
    // The journal is stored as it is read: both controllers are the database's.
    for (const char* code : {"3", "9"})
        ASSERT_EQ(acsctl({QStringLiteral("device"), QStringLiteral("add"),
                          QString::fromLatin1(code), QStringLiteral("Дверь ") + code})
                      .code,
                  0);
    // The journal is expected to list both records, each with the controller number it was sent
    // with: 3 and card 1/77 for the eleven-number form, and 9 and card 1/78 for the twelve-number
    // form.
    const CtlResult journal = driverCmd({QStringLiteral("journal"), QStringLiteral("3")});
    EXPECT_EQ(journal.code, 0) << journal.out.toStdString();
    EXPECT_TRUE(journal.out.contains(QStringLiteral("контроллер 3  тип 0  код 65  карта 1/77")))
        << journal.out.toStdString();
    EXPECT_TRUE(journal.out.contains(QStringLiteral("контроллер 9  тип 0  код 65  карта 1/78")))
        << journal.out.toStdString();
}

} // namespace

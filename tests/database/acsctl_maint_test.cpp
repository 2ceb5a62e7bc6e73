#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "database/schema.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "dbtestutil.h"
#include "staff/audittrail.h"
#include "support/acsctlrun.h"

namespace {

AcsctlRun acsctl(const QString& home, const QStringList& args)
{
    return runAcsctl(home, args);
}

// Every table of the product the database holds: the described ones and the extra ones.
QMap<QString, qlonglong> rowCounts(const QSqlDatabase& db)
{
    QMap<QString, qlonglong> counts;
    for (const QString& t : Schema::productTables(DbEngine::dialect(db).tableNames(db)))
        counts[t] = Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM ") + t).toLongLong();
    return counts;
}

void addEvent(const QSqlDatabase& db, int id, const QDate& date)
{
    Sql::exec(db,
              QStringLiteral("INSERT INTO EVENTS (EV_ID, EV_DATE, EV_TIME, EV_TYPE, EV_CODE, "
                             "DEVICE) VALUES (?, ?, ?, 1, 1, 1)"),
              {id, date, QTime(8, 0)});
}

// acsctl with every file it (and a tool it starts) writes limited to `limit` bytes: the writes
// beyond fail as on a disk that is full.
AcsctlRun acsctlLimited(const QString& home, const QStringList& args, rlim_t limit)
{
    QProcess p;
    p.setProgram(TempHome::binDir() + QStringLiteral("/acsctl"));
    p.setArguments(QStringList{QStringLiteral("--home"), home} + args);
    p.setChildProcessModifier([limit] {
        rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
    });
    p.start();
    AcsctlRun r;
    if (p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit)
        r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

// A copy or an archive that does not fit says so in the operator's words, not the engine's or
// the dump tool's, and leaves nothing behind.
TEST(AcsctlMaint, CopiesThatDoNotFitSayThereIsNoRoom)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    {
        // Enough rows that neither the copy nor the server's compressed dump fits in the limit.
        const QSqlDatabase db = t.open();
        addEvent(db, 1, QDate(2002, 1, 31));
        for (int i = 0; i < 16; ++i)
            Sql::exec(db, QStringLiteral("INSERT INTO EVENTS (EV_ID, EV_DATE, EV_TIME, EV_TYPE, "
                                         "EV_CODE, DEVICE) SELECT EV_ID + (SELECT MAX(EV_ID) FROM "
                                         "EVENTS), EV_DATE, EV_TIME, EV_TYPE, EV_ID, DEVICE FROM "
                                         "EVENTS"));
    }
    t.closeConnection();
    const QString full = QStringLiteral("Ошибка записи: не хватает места на диске");
    struct Case
    {
        const char* what;
        QStringList args;
        QString dir;
        QString then;
    };
    const QString copies = t.home.makeDir(QStringLiteral("copies"));
    const QString archives = t.home.makeDir(QStringLiteral("archives"));
    const QList<Case> cases = {
        {"backup",
         {QStringLiteral("backup"), copies},
         copies,
         QStringLiteral("Резервная копия БД не создана")},
        {"archive", {QStringLiteral("archive"), QStringLiteral("--dir"), archives}, archives, {}},
    };
    for (const Case& c : cases) {
        const AcsctlRun r = acsctlLimited(t.home.path(), c.args, 48 * 1024);
        EXPECT_EQ(r.code, 1) << c.what << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(full)) << c.what << ": " << r.err.toStdString();
        EXPECT_EQ(r.err.trimmed(), c.then.isEmpty() ? full : full + QStringLiteral("\n") + c.then)
            << c.what;
        EXPECT_FALSE(r.err.contains(QStringLiteral("full"), Qt::CaseInsensitive)) << c.what;
        EXPECT_EQ(QDir(c.dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList())
            << c.what;
    }
}

// acsctl backup into a folder that is not there yet makes it, as its help says.
TEST(AcsctlMaint, BackupMakesAMissingFolder)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    t.closeConnection();
    const QString target = QDir(t.home.path()).filePath(QStringLiteral("later/copies"));
    const AcsctlRun r = acsctl(t.home.path(), {QStringLiteral("backup"), target});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Резервная копия БД создана")))
        << r.out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(target).filePath(
        TempHome::serverEngine() ? QStringLiteral("acsdata.dump") : QStringLiteral("acsdata.db"))));
}

// acsctl archive then acsctl restore gives a database with the same rows in all tables.
// On a server the archive holds the pg_dump file and goes into a new database of that server.
TEST(AcsctlMaint, ArchiveThenRestoreKeepsEveryRow)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    QMap<QString, qlonglong> before;
    {
        const QSqlDatabase db = t.open();
        addEvent(db, 1, QDate(2002, 1, 31));
        // The audit trail is one of the tables the product adds on first use.
        AuditTrail::ensureTable(db);
        Sql::exec(db, AuditTrail::insertValuesSql(),
                  {QDate(2002, 1, 31), QTime(8, 0), QStringLiteral("admin"), 1, 1, 1, 0, 0, 1, 1});
        before = rowCounts(db);
    }
    t.closeConnection();
    ASSERT_TRUE(before.contains(QStringLiteral("ACSAUDIT")));
    const QString dir = t.home.makeDir(QStringLiteral("archives"));
    const AcsctlRun a =
        acsctl(t.home.path(), {QStringLiteral("archive"), QStringLiteral("--dir"), dir});
    ASSERT_EQ(a.code, 0) << a.err.toStdString();
    EXPECT_TRUE(a.out.startsWith(QStringLiteral("Архив БД успешно создан :")))
        << a.out.toStdString();
    const QStringList zips = QDir(dir).entryList(QStringList{QStringLiteral("*.ZIP")}, QDir::Files);
    ASSERT_EQ(zips.size(), 1);

    const bool server = TempHome::serverEngine();
    AliasDef restored = t.home.server();
    restored.database += QStringLiteral("_restored");
    const QString target = server ? restored.database : t.home.makeDir(QStringLiteral("restored"));
    const AcsctlRun r = acsctl(
        t.home.path(), {QStringLiteral("restore"), QDir(dir).filePath(zips.first()), target});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QMap<QString, qlonglong> after;
    {
        after = rowCounts(server ? DbEngine::openServer(QStringLiteral("restored"), restored)
                                 : DbEngine::openDirectory(QStringLiteral("restored"), target));
    }
    DbEngine::close(QStringLiteral("restored"));
    // Every row came back, and the restore itself is in the restored database's audit trail.
    EXPECT_EQ(after.value(QStringLiteral("ACSAUDIT")), before.value(QStringLiteral("ACSAUDIT")) + 1);
    after[QStringLiteral("ACSAUDIT")] -= 1;
    EXPECT_EQ(after, before);
    EXPECT_EQ(after.size(), 29); // the 28 described tables and the audit trail

    // Into a directory (a database) that now holds one: refused, non-zero.
    EXPECT_NE(
        acsctl(t.home.path(), {QStringLiteral("restore"), QDir(dir).filePath(zips.first()), target})
            .code,
        0);
    if (server)
        Sql::exec(t.open(), QStringLiteral("DROP DATABASE ") + restored.database +
                                QStringLiteral(" WITH (FORCE)"));
}

TEST(AcsctlMaint, IntegrityAndJournalClearing)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    {
        const QSqlDatabase db = t.open();
        addEvent(db, 1, QDate(2002, 1, 31));
        addEvent(db, 2, QDate(2002, 2, 1));
    }
    t.closeConnection();
    const AcsctlRun i = acsctl(t.home.path(), {QStringLiteral("check-integrity")});
    EXPECT_EQ(i.code, 0) << i.err.toStdString();
    EXPECT_TRUE(i.out.contains(QStringLiteral("Список устройств - нет нарушений целостности")));

    EXPECT_EQ(acsctl(t.home.path(), {QStringLiteral("clear-journal"), QStringLiteral("--before"),
                                     QStringLiteral("32.01.2002")})
                  .code,
              2);
    const AcsctlRun c =
        acsctl(t.home.path(), {QStringLiteral("clear-journal"), QStringLiteral("--before"),
                               QStringLiteral("01.02.2002")});
    EXPECT_EQ(c.code, 0) << c.err.toStdString();
    EXPECT_TRUE(c.out.contains(QStringLiteral("Записи журнала успешно удалены: 1")));
    const QSqlDatabase db = t.open();
    EXPECT_EQ(Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM EVENTS")).toInt(), 1);
    EXPECT_EQ(Sql::scalar(db, QStringLiteral("SELECT EV_ID FROM EVENTS")).toInt(), 2);
    // The clearing is in the audit trail, with the account that ran it.
    const QString who =
        Sql::scalar(db, QStringLiteral("SELECT OPERATOR FROM ACSAUDIT WHERE ACTION = 7 AND "
                                       "NEW_VALUE = ?"),
                    {QStringLiteral("Очищен журнал событий до 01.02.2002: удалено записей 1")})
            .toString();
    EXPECT_TRUE(who.startsWith(QStringLiteral("acsctl:")) && who.contains(QLatin1Char('@')))
        << who.toStdString();
}

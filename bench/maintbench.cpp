#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTime>
#include <chrono>
#include <climits>
#include <cstdio>

#include "benchsupport.h"
#include "database/dbarchive.h"
#include "database/dbcreator.h"
#include "database/dbengine.h"
#include "database/maintenance.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"

// Database maintenance against its baselines, in one run:
// - an archive (snapshot, its check and the zip) of a database of N events against a plain
//   copy of the same file, and the memory the archive adds;
// - clearing one month (the same number of events) from N events against clearing it from N/10.
// bench_maint [EVENTS] (default 1,000,000).
namespace {

using Bench::Clock;
using Bench::secondsSince;
constexpr int MonthEvents = 10000;

// Resident memory of this process in MB (Linux).
double residentMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// A database of `events` events: MonthEvents in January 2002, the rest after it.
QSqlDatabase makeDatabase(const QString& name, const QString& dir, int events)
{
    QDir().mkpath(dir);
    if (!CreateDatabaseFiles(name, dir))
        return {};
    const QSqlDatabase db = DbEngine::openDirectory(name, dir);
    SqlTransaction t(db);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO EVENTS (EV_ID, EV_DATE, EV_TIME, EV_TYPE, EV_CODE, "
                             "DEVICE, NCARD) VALUES (?, ?, ?, 1, 1, ?, ?)"));
    for (int i = 1; i <= events; ++i) {
        const QDate date = i <= MonthEvents ? QDate(2002, 1, 1 + i % 31)
                                            : QDate(2002, 2, 1).addDays((i - MonthEvents) % 3000);
        q.addBindValue(i);
        q.addBindValue(date.toString(Qt::ISODate));
        q.addBindValue(QTime(8, 0).addSecs(i % 36000).toString(QStringLiteral("HH:mm:ss")));
        q.addBindValue(1 + i % 64);
        q.addBindValue(1000 + i % 5000);
        if (!q.exec()) {
            std::fprintf(stderr, "insert failed\n");
            return {};
        }
    }
    t.commit();
    return db;
}

} // namespace

int main(int argc, char* argv[])
{
    Bench::Home home(argc, argv);
    const int events = int(Bench::countArgument(argc, argv, 1000000, MonthEvents * 2, INT_MAX));

    const QString bigDir = home.filePath(QStringLiteral("big"));
    const QString smallDir = home.filePath(QStringLiteral("small"));
    QSqlDatabase big = makeDatabase(QStringLiteral("BIG"), bigDir, events);
    QSqlDatabase small = makeDatabase(QStringLiteral("SMALL"), smallDir, events / 10);
    if (!big.isOpen() || !small.isOpen())
        return 2;
    Sql::exec(big, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));

    // A plain copy of the file, then the archive of the same database.
    const QString copyDir = home.filePath(QStringLiteral("copy"));
    QDir().mkpath(copyDir);
    auto t = Clock::now();
    QFile::copy(QDir(bigDir).filePath(QString::fromLatin1(DbEngine::kDatabaseFileName)),
                QDir(copyDir).filePath(QStringLiteral("copy.db")));
    const double copy = secondsSince(t);
    const QString archDir = home.filePath(QStringLiteral("archives"));
    QDir().mkpath(archDir);
    const double before = residentMb();
    t = Clock::now();
    DbArchive::createArchive(big, DbArchive::archivePath(archDir, QStringLiteral("bench")),
                             QDateTime::currentDateTime());
    const double archive = secondsSince(t);
    const double grown = residentMb() - before;
    std::printf("archive of %d events: %.3f s, plain copy %.3f s, ratio %.2f (target <= 4), "
                "memory +%.1f MB (target < 64)\n",
                events, archive, copy, copy > 0 ? archive / copy : 0.0, grown);
    // Its parts: the snapshot alone and the check of the copy.
    const QString partDir = home.filePath(QStringLiteral("parts"));
    QDir().mkpath(partDir);
    const QString part = QDir(partDir).filePath(QString::fromLatin1(DbEngine::kDatabaseFileName));
    t = Clock::now();
    DbEngine::dialect(big).snapshotTo(big, part);
    const double snap = secondsSince(t);
    double check = 0, fullCheck = 0;
    {
        const QSqlDatabase copyDb = DbEngine::openDirectory(QStringLiteral("PART"), partDir);
        t = Clock::now();
        Sql::scalar(copyDb, QStringLiteral("PRAGMA quick_check"));
        check = secondsSince(t);
        t = Clock::now();
        DbEngine::dialect(copyDb).integrityProblems(copyDb);
        fullCheck = secondsSince(t);
    }
    DbEngine::close(QStringLiteral("PART"));
    std::printf("  parts: snapshot %.3f s (ratio %.2f) of %.1f MB; check of the copy %.3f s "
                "(the full check %.3f s)\n",
                snap, copy > 0 ? snap / copy : 0.0, QFileInfo(part).size() / 1048576.0, check,
                fullCheck);

    // The restore list: 200 archives of this database against 200 archives of a new one. The
    // list reads ArxINFO.TXT of each and extracts nothing, so the size of the databases in them
    // does not count (the archives are links to one file, to spare the disk).
    const QString tinyDir = home.filePath(QStringLiteral("tiny"));
    QDir().mkpath(tinyDir);
    const QString tinyZip = DbArchive::archivePath(tinyDir, QStringLiteral("tiny"));
    {
        const QSqlDatabase fresh = home.newDatabase(QStringLiteral("FRESH"));
        DbArchive::createArchive(fresh, tinyZip, QDateTime::currentDateTime());
    }
    DbEngine::close(QStringLiteral("FRESH"));
    const QString bigZip = DbArchive::archivePath(archDir, QStringLiteral("bench"));
    const auto listOf = [&](const QString& zip, const QString& name) {
        const QString dir = home.filePath(name);
        QDir().mkpath(dir);
        for (int i = 0; i < 200; ++i)
            QFile::link(zip, QDir(dir).filePath(QStringLiteral("A%1.ZIP").arg(i)));
        QList<double> rounds;
        for (int r = 0; r < 5; ++r) {
            const auto t0 = Clock::now();
            if (DbArchive::listArchives(dir).size() != 200)
                std::fprintf(stderr, "the list is short\n");
            rounds << secondsSince(t0);
        }
        return Bench::median(rounds);
    };
    const double listTiny = listOf(tinyZip, QStringLiteral("list-tiny"));
    const double listBig = listOf(bigZip, QStringLiteral("list-big"));
    std::printf("restore list of 200 archives: of %.1f MB each %.4f s, of %.1f KB each %.4f s, "
                "ratio %.2f (one entry read per archive)\n",
                QFileInfo(bigZip).size() / 1048576.0, listBig, QFileInfo(tinyZip).size() / 1024.0,
                listTiny, listTiny > 0 ? listBig / listTiny : 0.0);

    t = Clock::now();
    const int smallDeleted = ClearJournal(small, QDate(2002, 2, 1), true);
    const double clearSmall = secondsSince(t);
    t = Clock::now();
    const int bigDeleted = ClearJournal(big, QDate(2002, 2, 1), true);
    const double clearBig = secondsSince(t);
    std::printf("clearing one month (%d / %d events): from %d %.3f s, from %d %.3f s, ratio %.2f "
                "(target <= 2)\n",
                bigDeleted, smallDeleted, events, clearBig, events / 10, clearSmall,
                clearSmall > 0 ? clearBig / clearSmall : 0.0);
    big = QSqlDatabase();
    small = QSqlDatabase();
    DbEngine::close(QStringLiteral("BIG"));
    DbEngine::close(QStringLiteral("SMALL"));
    return 0;
}

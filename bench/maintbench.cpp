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
#include <zlib.h>

#include "benchsupport.h"
#include "database/dbarchive.h"
#include "database/dbcreator.h"
#include "database/dbengine.h"
#include "database/maintenance.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"

// Database maintenance against its baselines, in one run:
// - an archive (snapshot, its check and the zip) of a database of N events against deflating
//   the same file at the archive's level (1) into a file, CRC included as zip computes it, and
//   the memory the archive adds; rounds alternate, the median of five is taken;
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

// The same file deflated raw at the archive's level into `to`; seconds.
double deflateFile(const QString& from, const QString& to)
{
    const auto t = Clock::now();
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        std::abort();
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort();
    QByteArray chunk(1 << 20, Qt::Uninitialized), packed(1 << 20, Qt::Uninitialized);
    uLong crc = crc32(0, nullptr, 0);
    bool end = false;
    while (!end) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0)
            std::abort();
        end = n < chunk.size();
        crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.constData()), uInt(n));
        z.next_in = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_in = uInt(n);
        int rc = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef*>(packed.data());
            z.avail_out = uInt(packed.size());
            rc = deflate(&z, end ? Z_FINISH : Z_NO_FLUSH);
            out.write(packed.constData(), packed.size() - z.avail_out);
        } while (z.avail_out == 0 || (end && rc != Z_STREAM_END));
    }
    deflateEnd(&z);
    out.close();
    static volatile uLong kept = 0; // the CRC is computed, not optimised away
    kept = crc;
    return secondsSince(t);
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

    // The archive of the database against deflating its file, alternating.
    const QString copyDir = home.filePath(QStringLiteral("copy"));
    QDir().mkpath(copyDir);
    const QString file = QDir(bigDir).filePath(QString::fromLatin1(DbEngine::kDatabaseFileName));
    const QString archDir = home.filePath(QStringLiteral("archives"));
    QDir().mkpath(archDir);
    QList<double> archives, deflates;
    double grown = 0;
    for (int r = 0; r < 5; ++r) {
        const QString zip = DbArchive::archivePath(archDir, QStringLiteral("bench"));
        QFile::remove(zip);
        const double before = residentMb();
        auto t0 = Clock::now();
        DbArchive::createArchive(big, zip, QDateTime::currentDateTime());
        archives << secondsSince(t0);
        grown = qMax(grown, residentMb() - before);
        deflates << deflateFile(file, QDir(copyDir).filePath(QStringLiteral("copy.deflate")));
    }
    const double archive = Bench::median(archives), packed = Bench::median(deflates);
    std::printf("archive of %d events (%.1f MB): %.3f s; the file deflated at level 1 %.3f s; "
                "ratio %.2f (target <= 1.5); memory +%.1f MB (target < 64)\n",
                events, QFileInfo(file).size() / 1048576.0, archive, packed,
                packed > 0 ? archive / packed : 0.0, grown);
    const double copy = packed;
    Clock::time_point t;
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
    std::printf("  parts: snapshot %.3f s (ratio to deflate %.2f) of %.1f MB; check of the copy %.3f s "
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

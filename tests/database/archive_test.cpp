#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <zip.h>

#include "database/dbarchive.h"
#include "database/dberror.h"
#include "database/schema.h"
#include "database/serverdump.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "dbtestutil.h"

namespace {

#define SKIP_ON_SERVER()                                                                           \
    if (TempHome::serverEngine())                                                                  \
    GTEST_SKIP() << "copies of a database directory; the server keeps its own"

// Every table of the product the database holds: the described ones and the extra ones.
QMap<QString, qlonglong> rowCounts(const QSqlDatabase& db)
{
    QMap<QString, qlonglong> counts;
    for (const QString& t : Schema::productTables(DbEngine::dialect(db).tableNames(db)))
        counts[t] = Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM ") + t).toLongLong();
    return counts;
}

QMap<QString, qlonglong> rowCountsAt(const QString& dir)
{
    const QString name = DbEngine::uniqueConnectionName(QStringLiteral("counts"));
    QMap<QString, qlonglong> counts;
    counts = rowCounts(DbEngine::openDirectory(name, dir));
    DbEngine::close(name);
    return counts;
}

void addEvents(const QSqlDatabase& db, int from, int n)
{
    SqlTransaction tx(db);
    for (int i = from; i < from + n; ++i)
        Sql::exec(db,
                  QStringLiteral("INSERT INTO EVENTS (EV_ID, EV_DATE, EV_TIME, EV_TYPE, EV_CODE, "
                                 "DEVICE) VALUES (?, ?, ?, 1, 1, 1)"),
                  {i, QDate(2002, 1, 1), QTime(8, 0)});
    tx.commit();
}

// A second connection commits rows that stay in the write-ahead log.
QSqlDatabase writerWithoutCheckpoints(NewDatabase& t)
{
    QSqlDatabase other = t.open(QStringLiteral("writer"));
    Sql::exec(other, QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    addEvents(other, 1000, 50);
    return other;
}

void writeZip(const QString& path, const QList<QPair<QByteArray, QByteArray>>& entries)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(z, nullptr);
    QList<QByteArray> keep;
    for (const auto& [name, data] : entries) {
        keep << data;
        zip_source_t* s = zip_source_buffer(z, keep.last().constData(), keep.last().size(), 0);
        ASSERT_GE(zip_file_add(z, name.constData(), s, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(DbArchive, NamesOfArchives)
{
    EXPECT_EQ(DbArchive::archivePath(QStringLiteral("/a/b.c"), QStringLiteral("01.02.2002")),
              QStringLiteral("/a/b.c/01_02_2002.ZIP"));
    EXPECT_EQ(DbArchive::infoLine(QDateTime(QDate(2002, 2, 1), QTime(9, 5))),
              QStringLiteral("Архив от 01_02_2002 9:05"));
    EXPECT_EQ(DbArchive::defaultName(QDate(2002, 2, 1)), QStringLiteral("Архив от 01_02_2002"));
    for (const char* bad : {"", "a/b", "a\\b", "..", "x..y"})
        EXPECT_THROW(DbArchive::archivePath(QStringLiteral("/a"), QString::fromUtf8(bad)), DbError)
            << bad;
    EXPECT_EQ(DbArchive::fileOfEntry(QStringLiteral("Архив от 01_02_2002 9:05 (файл \"A_B.ZIP\")")),
              QStringLiteral("A_B.ZIP"));
}

// The backup holds the rows committed by another connection that are still only in the
// write-ahead log; it refuses a target inside the database directory.
TEST(DbArchive, BackupIsASnapshotWithTheWriteAheadLog)
{
    SKIP_ON_SERVER();
    NewDatabase t;
    ASSERT_TRUE(t.created);
    const QSqlDatabase db = t.open();
    writerWithoutCheckpoints(t);
    const QString target = t.home.makeDir(QStringLiteral("copy"));
    DbArchive::backup(db, t.dir, target);
    EXPECT_EQ(rowCountsAt(target), rowCounts(db));
    EXPECT_EQ(rowCountsAt(target)[QStringLiteral("EVENTS")], 50);
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("acsdata.db")});

    const QString inside = t.home.makeDir(QStringLiteral("db/inner"));
    EXPECT_THROW(DbArchive::backup(db, t.dir, inside), DbError);
    // A target that already holds a database is refused.
    EXPECT_THROW(DbArchive::backup(db, t.dir, target), DbError);
}

// Archive, list and restore: the restored database has the same rows in all tables.
TEST(DbArchive, ArchiveRoundTrip)
{
    SKIP_ON_SERVER();
    NewDatabase t;
    ASSERT_TRUE(t.created);
    const QSqlDatabase db = t.open();
    writerWithoutCheckpoints(t);
    const QString dir = t.home.makeDir(QStringLiteral("archives"));
    const QString path = DbArchive::archivePath(dir, QStringLiteral("01.02.2002"));
    DbArchive::createArchive(db, path, QDateTime(QDate(2002, 2, 1), QTime(14, 7)));
    EXPECT_TRUE(QFileInfo::exists(QDir(dir).filePath(QStringLiteral("01_02_2002.ZIP"))));
    writeZip(QDir(dir).filePath(QStringLiteral("other.zip")), {{"readme.txt", "x"}});
    EXPECT_EQ(DbArchive::listArchives(dir),
              QStringList{QStringLiteral("Архив от 01_02_2002 14:07 (файл \"01_02_2002.ZIP\")")});
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
              2);
    EXPECT_THROW(DbArchive::createArchive(db, path, QDateTime::currentDateTime()), DbError);

    const QString target = t.home.makeDir(QStringLiteral("restored"));
    DbArchive::restore(path, target);
    EXPECT_EQ(rowCountsAt(target), rowCounts(db));
    EXPECT_EQ(rowCountsAt(target)[QStringLiteral("EVENTS")], 50);
    // Restoring again into a directory that now holds a database is refused.
    EXPECT_THROW(DbArchive::restore(path, target), DbError);
}

// Entries with paths are taken by their base name only: nothing is written outside the target.
TEST(DbArchive, RestoreNeverWritesOutsideTheTarget)
{
    SKIP_ON_SERVER();
    NewDatabase t;
    ASSERT_TRUE(t.created);
    const QSqlDatabase db = t.open();
    const QString copy = t.home.makeDir(QStringLiteral("copy"));
    DbArchive::backup(db, t.dir, copy);
    const QByteArray content = readAll(QDir(copy).filePath(QStringLiteral("acsdata.db")));
    ASSERT_FALSE(content.isEmpty());
    const QString dir = t.home.makeDir(QStringLiteral("archives"));
    const QString zip = QDir(dir).filePath(QStringLiteral("evil.zip"));
    writeZip(zip, {{"../x", "outside"},
                   {"ArxINFO.TXT", "Архив от 01_02_2002 9:00"},
                   {"../../acsdata.db", content}});
    const QString target = t.home.makeDir(QStringLiteral("area/target"));
    DbArchive::restore(zip, target);
    EXPECT_FALSE(QFileInfo::exists(t.home.file(QStringLiteral("area/x"))));
    EXPECT_FALSE(QFileInfo::exists(t.home.file(QStringLiteral("x"))));
    EXPECT_FALSE(QFileInfo::exists(t.home.file(QStringLiteral("area/acsdata.db"))));
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("acsdata.db")});
    EXPECT_EQ(rowCountsAt(target), rowCounts(db));

    // Stray write-ahead files in the target are refused.
    const QString stray = t.home.makeDir(QStringLiteral("stray"));
    QFile f(QDir(stray).filePath(QStringLiteral("acsdata.db-wal")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_THROW(DbArchive::restore(zip, stray), DbError);
    EXPECT_FALSE(QFileInfo::exists(QDir(stray).filePath(QStringLiteral("acsdata.db"))));
}

// Archives nobody made with the program: refused on their first bytes, before the entry is
// unpacked, and the target directory stays empty.
TEST(DbArchive, HostileArchivesAreRefusedBeforeUnpacking)
{
    SKIP_ON_SERVER();
    NewDatabase t;
    ASSERT_TRUE(t.created);
    const QSqlDatabase db = t.open();
    const QString copy = t.home.makeDir(QStringLiteral("copy"));
    DbArchive::backup(db, t.dir, copy);
    const QByteArray content = readAll(QDir(copy).filePath(QStringLiteral("acsdata.db")));
    ASSERT_GT(content.size(), 100);
    const QByteArray info = "Архив от 01_02_2002 9:00";
    struct Case
    {
        const char* what;
        QByteArray entry;
        const char* message;
    };
    const QList<Case> cases{
        {"64 MB of zeros", QByteArray(64 << 20, '\0'), "в нем не файл БД"},
        {"a text file", QByteArray("SQLite format 2\nnot a database"), "в нем не файл БД"},
        {"a database with pages it does not count", content + QByteArray(content.size(), '\0'),
         "в нем не файл БД"},
    };
    const QString dir = t.home.makeDir(QStringLiteral("archives"));
    for (const Case& c : cases) {
        const QString zip = QDir(dir).filePath(QStringLiteral("hostile.zip"));
        writeZip(zip, {{"ArxINFO.TXT", info}, {"acsdata.db", c.entry}});
        const QString target = t.home.makeDir(QStringLiteral("target"));
        try {
            DbArchive::restore(zip, target);
            ADD_FAILURE() << c.what << ": restored";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message)))
                << c.what << ": " << e.message().toStdString();
        }
        EXPECT_TRUE(QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            << c.what;
    }
}

TEST(DbArchive, ArchiveIsRefusedWhileAnotherConnectionWrites)
{
    SKIP_ON_SERVER();
    NewDatabase t;
    ASSERT_TRUE(t.created);
    const QSqlDatabase db = t.open();
    QSqlDatabase other = t.open(QStringLiteral("writer"));
    const QString dir = t.home.makeDir(QStringLiteral("archives"));
    {
        SqlTransaction tx(other);
        try {
            DbArchive::createArchive(db, DbArchive::archivePath(dir, QStringLiteral("a")),
                                     QDateTime::currentDateTime());
            ADD_FAILURE() << "archive made while another connection writes";
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Нет монопольного доступа к БД: работают другие "
                                                  "пользователи\r\nАрхив создать невозможно"));
        }
    }
    EXPECT_TRUE(
        QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// A database with a damaged page is not archived: the check of the copy finds the damage, and
// neither a zip nor a temporary file is left behind.
TEST(DbArchive, DamagedDatabaseIsNotArchived)
{
    SKIP_ON_SERVER();
    NewDatabase t;
    ASSERT_TRUE(t.created);
    addEvents(t.open(), 1, 3000);
    Sql::exec(t.open(), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    t.closeConnection();
    const QString file = QDir(t.dir).filePath(QStringLiteral("acsdata.db"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 pages = f.size() / 4096;
        ASSERT_GT(pages, 8);
        // The header of a page in the middle of the file, where the journal's rows are.
        ASSERT_TRUE(f.seek((pages - 3) * 4096));
        f.write(QByteArray(64, '\x7f'));
    }
    const QSqlDatabase db = t.open();
    const QString dir = t.home.makeDir(QStringLiteral("archives"));
    try {
        DbArchive::createArchive(db, DbArchive::archivePath(dir, QStringLiteral("a")),
                                 QDateTime::currentDateTime());
        ADD_FAILURE() << "a damaged database was archived";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Копия БД не прошла проверку: ")))
            << e.message().toStdString();
    }
    EXPECT_TRUE(
        QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// On a server: the archive holds the pg_dump file and ArxINFO.TXT, it is listed like any other,
// and it restores into a new database with the same rows in every table; a database that holds
// tables already is refused.
TEST(DbArchive, ServerArchiveRoundTrip)
{
    if (!TempHome::serverEngine())
        GTEST_SKIP() << "the server's own dump and restore";
    NewDatabase t;
    ASSERT_TRUE(t.created);
    const QSqlDatabase db = t.open();
    addEvents(db, 1, 50);
    const QString dir = t.home.makeDir(QStringLiteral("archives"));
    const QString path = DbArchive::archivePath(dir, QStringLiteral("01.02.2002"));
    DbArchive::createArchive(db, path, QDateTime(QDate(2002, 2, 1), QTime(14, 7)));
    EXPECT_EQ(DbArchive::listArchives(dir),
              QStringList{QStringLiteral("Архив от 01_02_2002 14:07 (файл \"01_02_2002.ZIP\")")});
    EXPECT_TRUE(DbArchive::holdsServerDump(path));
    // A server archive never goes into a directory.
    EXPECT_THROW(DbArchive::restore(path, t.home.makeDir(QStringLiteral("dir"))), DbError);

    const QString name = QStringLiteral("%1_restored").arg(t.home.server().database);
    const AliasDef restored = DbArchive::restoreToServer(path, db, name);
    EXPECT_EQ(restored.database, name);
    {
        const QSqlDatabase r = DbEngine::openServer(QStringLiteral("restored"), restored);
        EXPECT_EQ(rowCounts(r), rowCounts(db));
        EXPECT_EQ(rowCounts(r)[QStringLiteral("EVENTS")], 50);
    }
    DbEngine::close(QStringLiteral("restored"));
    // It holds tables now: a second restore into it is refused.
    try {
        DbArchive::restoreToServer(path, db, name);
        ADD_FAILURE() << "restored into a database that holds tables";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("не пуста"))) << e.message().toStdString();
    }
    for (const char* bad : {"a-b", "x; DROP", ""})
        EXPECT_THROW(DbArchive::restoreToServer(path, db, QString::fromLatin1(bad)), DbError);

    // The backup is the checked dump file.
    const QString copy = t.home.makeDir(QStringLiteral("copy"));
    DbArchive::backup(db, t.home.server().location(), copy);
    EXPECT_EQ(QDir(copy).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("acsdata.dump")});
    EXPECT_THROW(DbArchive::backup(db, t.home.server().location(), copy), DbError);
    Sql::exec(db, QStringLiteral("DROP DATABASE ") + name + QStringLiteral(" WITH (FORCE)"));
}

// A client tool that is not installed is named in a message the operator can act on.
TEST(DbArchive, MissingServerToolIsNamed)
{
    try {
        ServerDump::tool(QStringLiteral("pg_no_such_tool"));
        ADD_FAILURE() << "a missing tool was found";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("Программа pg_no_such_tool не найдена: копии БД на сервере")))
            << e.message().toStdString();
    }
}

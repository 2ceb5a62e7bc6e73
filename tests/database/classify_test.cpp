/*
 * Checks how database errors become numbered classes and texts. classOf runs a statement and
 * returns the ClassifyDbError class of the DbError it throws, or 0 when nothing is thrown. The
 * first test provokes real engine failures: a duplicate key, a lock conflict, a full file, a
 * damaged file and a foreign file. The next two feed hand-built error stacks and single SQLite
 * codes through the dialect's classify, DbErrorClassOf and ClassifyDbError, and the last two check
 * kind-only errors and a write session that must not wait. The lock steps hold a write lock on a
 * second connection, which must be rolled back and closed before the main connection goes on.
 */
#include <QFile>
#include <gtest/gtest.h>

#include "database/classifydberror.h"
#include "database/dberror.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "dbtestutil.h"

namespace {
// The class of the error a statement raises, 0 when it succeeds.
int classOf(const std::function<void()>& f)
{
    // Only DbError is caught here; any other exception leaves classOf and is reported by gtest as
    // a failure of the test.
    try {
        f();
    } catch (const DbError& e) {
        return ClassifyDbError(e);
    }
    // ClassifyDbError gives 22, never 0, for an error it cannot place, so 0 here can only mean the
    // statement ran.
    return 0;
}
} // namespace

// Each case makes the engine fail for real, so the dialect's reading of the engine's own codes and
// messages is covered, not only the mapping tables.
TEST(ClassifyDbError, RealEngineErrors)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    QSqlDatabase db = t.open();

    // A key that is already there.
    EXPECT_EQ(
        classOf([&] { Sql::exec(db, "INSERT INTO LIST_EL (GLOBAL, LIST, EL) VALUES (20, 4, 1)"); }),
        11);
    // The insert above reuses GLOBAL 20, one of the two LIST 4 rows the initial data holds, so it
    // hits an existing key.
    EXPECT_EQ(DbErrorText(11), "Запись с таким значением уже есть");

    // Another connection holds the write lock.
    QSqlDatabase other = t.open("other");
    // The holder opens a write transaction and locks ADM, which takes the file's write lock on
    // SQLite and the table's lock on a server; either one blocks the insert below.
    DbEngine::dialect(other).beginWrite(other);
    DbEngine::dialect(other).lockTable(other, "ADM");
    // A 50 ms wait makes the blocked insert fail quickly with class 19 instead of waiting out the
    // normal busy timeout.
    DbEngine::dialect(db).setLockWait(db, 50);
    EXPECT_EQ(classOf([&] { Sql::exec(db, "INSERT INTO ADM (PARENT, OBJ, EL) VALUES (1, 2, 3)"); }),
              19);
    // Rolling back releases the lock, and the handle is emptied before the name is closed so that
    // no copy of that connection is still in use.
    Sql::exec(other, "ROLLBACK");
    other = QSqlDatabase();
    DbEngine::close("other");
    // Putting the normal wait back keeps later statements on db from failing at the first short
    // lock.
    DbEngine::dialect(db).setLockWait(db, DbEngine::kBusyTimeoutMs);
    // Page limits and overwriting bytes only apply to the single database file of an SQLite
    // directory.
    if (TempHome::serverEngine())
        GTEST_SKIP() << "the rest fills and damages the database file of a directory";

    // The disk is full: the file may not grow any further.
    const int pages = Sql::scalar(db, "PRAGMA page_count").toInt();
    // The file may grow by two pages at most, and the 64 KiB blobs outgrow that long before the
    // hundredth row, so the loop ends in the full-disk class 10.
    Sql::exec(db, QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 2));
    EXPECT_EQ(classOf([&] {
                  for (int i = 0; i < 100; ++i)
                      Sql::exec(db, "INSERT INTO PICTURES (NUMPIC, SPICTURE) VALUES (?, ?)",
                                {i, QByteArray(64 * 1024, 'p')});
              }),
              10);
    EXPECT_EQ(DbErrorText(10), "Нет места на диске");
    // Both the handle and the named connection must be gone before the file is overwritten and
    // opened again under another name.
    db = QSqlDatabase();
    t.closeConnection();

    // The file is damaged past its first page.
    QFile f(DbEngine::databaseFile(t.dir));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    // The file must be larger than two 4 KiB spans so that the overwrite below leaves the first
    // 4096 bytes alone yet destroys real data after them.
    ASSERT_GT(size, 8192);
    f.seek(4096);
    f.write(QByteArray(size - 4096, '\x5a'));
    f.close();
    const int damaged = classOf([&] {
        QSqlDatabase broken = DbEngine::openDirectory("broken", t.dir);
        Sql::scalar(broken, "SELECT COUNT(*) FROM LIST_EL");
    });
    DbEngine::close("broken");
    // The class is compared by its text, not its number, and the number is printed when the text
    // differs.
    EXPECT_EQ(DbErrorText(damaged), "Разрушены данные") << damaged;

    // Not a database at all.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // 8192 bytes of 0x01 have no valid header, so opening the directory already fails, and with
    // class 3.
    f.write(QByteArray(8192, '\x01'));
    f.close();
    EXPECT_EQ(classOf([&] { DbEngine::openDirectory("broken", t.dir); }), 3);
    DbEngine::close("broken");
}

// Each stack is read from its last entry back, and the first entry that has a class of its own
// decides. An empty stack, or one with no such entry, gives 22. For example, in {5, 1} code 1 has
// no class and is skipped, and code 5 is a lock, which gives 19.
TEST(ClassifyDbError, StackIsReadFromTheLastErrorBack)
{
    struct Case
    {
        const char* what;
        QList<DbErrorEntry> stack;
        int cls;
    } cases[] = {
        {"empty stack", {}, 22},
        {"no match", {{1, "no such table: X"}, {10, "disk I/O error"}}, 22},
        {"last error decides", {{2067, "UNIQUE constraint failed"}, {5, "database is locked"}}, 19},
        {"unknown last error is skipped", {{5, "database is locked"}, {1, "SQL logic error"}}, 19},
        {"FILE wins over INDEX", {{11, "index: CARDS_PK file: acsdata.db"}}, 2},
        {"INDEX alone", {{11, "Index: CARDS_PK"}}, 1},
        {"plain corruption", {{11, "database disk image is malformed"}}, 2},
        {"corrupt index", {{779, "database disk image is malformed"}}, 6},
        {".DB wins over .MB", {{14, "cannot open staff.mb and staff.db"}}, 21},
        {".MB alone", {{14, "cannot open pictures.mb"}}, 18},
        {"cannot open", {{14, "unable to open database file"}}, 21},
        {"not a database", {{26, "file is not a database"}}, 3},
        {"read-only", {{8, "attempt to write a readonly database"}}, 14},
        {"read-only directory", {{1544, "attempt to write a readonly database"}}, 15},
        {"shared memory", {{4618, "disk I/O error"}}, 20},
        {"unique without extended codes", {{19, "UNIQUE constraint failed: X"}}, 11},
        {"not null is no duplicate", {{1299, "NOT NULL constraint failed"}}, 22},
        {"primary busy snapshot", {{517, "database is locked"}}, 19},
    };
    // Inside one entry the message words refine the class, whatever their case. With code 11 a
    // "file:" word gives 2 over an "index:" word's 1, and with code 14 a ".db" name gives 21 over
    // a ".mb" name's 18.
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyDbError(DbError(c.stack)), c.cls) << c.what;
    EXPECT_EQ(DbErrorText(20), "Недоступен (или разрушен) NET-файл");
    // 0 and 22 share the text shown for an error with no class of its own.
    EXPECT_EQ(DbErrorText(0), "Нет доступа к БД");
    EXPECT_EQ(DbErrorText(22), "Нет доступа к БД");
}

// The whole way of an engine code: the SQLite dialect reads it into a kind, the kind (with the
// message words) gives the class.
TEST(ClassifyDbError, SqliteCodesThroughKindsToClasses)
{
    // kind is what the SQLite dialect reads from code and message; cls is what that kind gives,
    // with 0 where ClassifyDbError falls back to 22.
    struct Case
    {
        int code;
        const char* message;
        DbErrorKind kind;
        int cls; // 0: no class of its own
    } cases[] = {
        {11, "database disk image is malformed", DbErrorKind::Corrupt, 2},
        {11, "index: STAFF_PK", DbErrorKind::Corrupt, 1},
        {267, "", DbErrorKind::Corrupt, 2},
        {523, "", DbErrorKind::Corrupt, 2},
        {779, "", DbErrorKind::CorruptIndex, 6},
        {26, "file is not a database", DbErrorKind::NotADatabase, 3},
        {24, "", DbErrorKind::NotADatabase, 3},
        {8202, "", DbErrorKind::NotADatabase, 3},
        {8458, "", DbErrorKind::NotADatabase, 3},
        {15, "locking protocol", DbErrorKind::LockProtocol, 7},
        {13, "database or disk is full", DbErrorKind::DiskFull, 10},
        {1555, "", DbErrorKind::Duplicate, 11},
        {2067, "", DbErrorKind::Duplicate, 11},
        {2579, "", DbErrorKind::Duplicate, 11},
        {19, "UNIQUE constraint failed", DbErrorKind::Duplicate, 11},
        {19, "CHECK constraint failed", DbErrorKind::General, 0},
        {2323, "UNIQUE", DbErrorKind::General, 0}, // extended code other than a key's
        {3, "", DbErrorKind::AccessDenied, 12},
        {23, "", DbErrorKind::AccessDenied, 12},
        {279, "", DbErrorKind::AccessDenied, 12},
        {2058, "", DbErrorKind::UnlockFailed, 13},
        {8, "", DbErrorKind::ReadOnly, 14},
        {264, "", DbErrorKind::ReadOnly, 14},
        {1544, "", DbErrorKind::DirectoryDenied, 15},
        {270, "", DbErrorKind::DirectoryDenied, 15},
        {1290, "", DbErrorKind::DirectoryDenied, 15},
        {4362, "", DbErrorKind::DirectoryDenied, 15},
        {3338, "", DbErrorKind::FileDenied, 16},
        {3850, "", DbErrorKind::DirectoryLocked, 17},
        {2314, "", DbErrorKind::DirectoryLocked, 17},
        {3594, "", DbErrorKind::DirectoryLocked, 17},
        {14, "cannot open pictures.mb", DbErrorKind::NotFound, 18},
        {14, "unable to open database file", DbErrorKind::NotFound, 21},
        {1038, "x.db", DbErrorKind::NotFound, 21},
        {5, "database is locked", DbErrorKind::Busy, 19},
        {6, "database table is locked", DbErrorKind::Busy, 19},
        {517, "", DbErrorKind::Busy, 19},
        {262, "", DbErrorKind::Busy, 19},
        {4618, "", DbErrorKind::SharedState, 20},
        {4874, "", DbErrorKind::DiskFull, 10}, // the WAL index could not grow: a full disk
        {5130, "", DbErrorKind::SharedState, 20},
        {5386, "", DbErrorKind::SharedState, 20},
        {1294, "", DbErrorKind::SharedState, 20},
        {1, "SQL logic error", DbErrorKind::General, 0},
        {10, "disk I/O error", DbErrorKind::General, 0},
        {7, "out of memory", DbErrorKind::General, 0},
        {0, "driver error", DbErrorKind::General, 0},
    };
    SqlDialect& sqlite = DbEngine::defaultDialect();
    for (const Case& c : cases) {
        const QString msg = QString::fromUtf8(c.message);
        const DbErrorKind kind = sqlite.classify(DbErrorEntry(c.code, msg));
        EXPECT_EQ(kind, c.kind) << c.code << " " << c.message;
        // The message still matters after the kind. Code 14 is NotFound for both of its messages,
        // yet gives 18 for a ".mb" file and 21 otherwise.
        EXPECT_EQ(DbErrorClassOf(kind, msg), c.cls) << c.code << " " << c.message;
        // A one-entry error must classify exactly like its kind, and a kind with no class falls
        // back to 22.
        EXPECT_EQ(ClassifyDbError(DbError(c.code, msg)), c.cls ? c.cls : 22) << c.code;
        // isBusy must hold for exactly the codes read as Busy, which here are 5, 6, 517 and 262.
        EXPECT_EQ(sqlite.isBusy(c.code), c.kind == DbErrorKind::Busy) << c.code;
    }
}

// Errors our own code raises carry a kind and no engine code; the class follows the kind.
TEST(ClassifyDbError, ErrorsOfOurOwnCarryOnlyAKind)
{
    EXPECT_EQ(ClassifyDbError(DbError(DbErrorKind::Busy, "LIST_EL")), 19);
    EXPECT_EQ(ClassifyDbError(DbError(DbErrorKind::NotFound, "alias not found: X")), 21);
    EXPECT_EQ(ClassifyDbError(DbError(DbErrorKind::General, "no such table: X")), 22);
    // kind() reports the last entry, General, while has() looks through every entry. The class
    // still comes from Busy, the nearest entry back from the end that has one.
    const DbError stack({DbErrorEntry(0, "busy", {}, DbErrorKind::Busy),
                         DbErrorEntry(0, "wrapped", {}, DbErrorKind::General)});
    EXPECT_EQ(stack.kind(), DbErrorKind::General);
    EXPECT_TRUE(stack.has(DbErrorKind::Busy));
    EXPECT_EQ(ClassifyDbError(stack), 19);
    // An error built from a kind alone reports engine code 0.
    EXPECT_EQ(DbError(DbErrorKind::Corrupt, "x").code(), 0);
}

// A write session that must not wait fails at once on another connection's lock and puts the
// connection's own wait back when it ends.
TEST(SqlDialect, WriteSessionWithoutWaitFailsAtOnceAndRestoresTheWait)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    QSqlDatabase db = t.open();
    QSqlDatabase other = t.open("holder");
    SqlDialect& d = DbEngine::dialect(db);
    d.beginWrite(other);
    d.lockTable(other, "ADM"); // a server locks per table; SQLite's write lock is the file's
    try {
        // The session sets a zero lock wait on db and restores the dialect's default when it is
        // destroyed. That happens while the exception unwinds, before the catch runs.
        const auto noWait = d.writeSession(db, 0);
        Sql::exec(db, "INSERT INTO ADM (PARENT, OBJ, EL) VALUES (1, 2, 3)");
        // Reaching this line means the insert was not blocked by the holder's lock.
        ADD_FAILURE() << "the insert went through another connection's write lock";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), DbErrorKind::Busy) << e.what();
    }
    // The restored wait is read back from the engine itself: lock_timeout on a server,
    // busy_timeout on SQLite.
    if (TempHome::serverEngine())
        EXPECT_EQ(
            Sql::scalar(db, "SELECT setting FROM pg_settings WHERE name = 'lock_timeout'").toInt(),
            d.defaultLockWait());
    else
        EXPECT_EQ(Sql::scalar(db, "PRAGMA busy_timeout").toInt(), d.defaultLockWait());
    // As in the first test, the holder's lock and handle are released before its name is closed.
    Sql::exec(other, "ROLLBACK");
    other = QSqlDatabase();
    DbEngine::close("holder");
}

#include <QFile>
#include <gtest/gtest.h>

#include "database/dberror.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "dbtestutil.h"
#include "database/classifydberror.h"

namespace {
// The class of the error a statement raises, 0 when it succeeds.
int classOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const DbError& e) {
        return ClassifyDbError(e);
    }
    return 0;
}
} // namespace

TEST(ClassifyDbError, RealEngineErrors)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    QSqlDatabase db = t.open();

    // A key that is already there.
    EXPECT_EQ(
        classOf([&] { Sql::exec(db, "INSERT INTO LIST_EL (GLOBAL, LIST, EL) VALUES (20, 4, 1)"); }),
        11);
    EXPECT_EQ(DbErrorText(11), "Запись с таким значением уже есть");

    // Another connection holds the write lock.
    QSqlDatabase other = DbEngine::openDirectory("other", t.dir);
    DbEngine::dialect(other).beginWrite(other);
    DbEngine::dialect(db).setLockWait(db, 50);
    EXPECT_EQ(classOf([&] { Sql::exec(db, "INSERT INTO ADM (PARENT, OBJ, EL) VALUES (1, 2, 3)"); }),
              19);
    Sql::exec(other, "ROLLBACK");
    other = QSqlDatabase();
    DbEngine::close("other");
    DbEngine::dialect(db).setLockWait(db, DbEngine::kBusyTimeoutMs);

    // The disk is full: the file may not grow any further.
    const int pages = Sql::scalar(db, "PRAGMA page_count").toInt();
    Sql::exec(db, QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 2));
    EXPECT_EQ(classOf([&] {
                  for (int i = 0; i < 100; ++i)
                      Sql::exec(db, "INSERT INTO PICTURES (NUMPIC, SPICTURE) VALUES (?, ?)",
                                {i, QByteArray(64 * 1024, 'p')});
              }),
              10);
    EXPECT_EQ(DbErrorText(10), "Нет места на диске");
    db = QSqlDatabase();
    t.closeConnection();

    // The file is damaged past its first page.
    QFile f(DbEngine::databaseFile(t.dir));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    ASSERT_GT(size, 8192);
    f.seek(4096);
    f.write(QByteArray(size - 4096, '\x5a'));
    f.close();
    const int damaged = classOf([&] {
        QSqlDatabase broken = DbEngine::openDirectory("broken", t.dir);
        Sql::scalar(broken, "SELECT COUNT(*) FROM LIST_EL");
    });
    DbEngine::close("broken");
    EXPECT_EQ(DbErrorText(damaged), "Разрушены данные") << damaged;

    // Not a database at all.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(8192, '\x01'));
    f.close();
    EXPECT_EQ(classOf([&] { DbEngine::openDirectory("broken", t.dir); }), 3);
    DbEngine::close("broken");
}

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
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyDbError(DbError(c.stack)), c.cls) << c.what;
    EXPECT_EQ(DbErrorText(20), "Недоступен (или разрушен) NET-файл");
    EXPECT_EQ(DbErrorText(0), "Нет доступа к БД");
    EXPECT_EQ(DbErrorText(22), "Нет доступа к БД");
}

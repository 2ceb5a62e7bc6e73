#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include "database/classifydberror.h"
#include "database/dberror.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "dbtestutil.h"
#include "readonlydir.h"

namespace {
int classOf(const std::function<void()>& f, QString* message = nullptr)
{
    try {
        f();
    } catch (const DbError& e) {
        if (message)
            *message = DbErrorDecidingMessage(e);
        return ClassifyDbError(e);
    }
    return 0;
}

const char* const kFound = "В выбранной директории обнаружена БД системы Arvena-S-77";
} // namespace

// The engine's own read-only answer is an access class, whatever makes the file read-only.
TEST(ReadOnlyDatabase, EngineReadOnlyModeIsAnAccessClass)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    if (TempHome::serverEngine()) {
        // A read-only session of the server answers the same way.
        QSqlDatabase db = t.open();
        Sql::exec(db, "SET default_transaction_read_only = on");
        const int cls = classOf([&] { Sql::exec(db, "DELETE FROM ADM"); });
        EXPECT_EQ(cls, 14);
        EXPECT_TRUE(IsAccessClass(cls));
    } else {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "ro");
        db.setDatabaseName(DbEngine::databaseFile(t.dir));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        ASSERT_TRUE(db.open());
        const int cls = classOf([&] { Sql::exec(db, "DELETE FROM ADM"); });
        EXPECT_EQ(cls, 14);
        EXPECT_TRUE(IsAccessClass(cls));
        EXPECT_EQ(DbErrorText(cls), "Нет доступа");
        db.close();
    }
    QSqlDatabase::removeDatabase("ro");
    for (int cls = 1; cls <= 11; ++cls)
        EXPECT_FALSE(IsAccessClass(cls)) << cls;
    EXPECT_FALSE(IsAccessClass(21));
}

// A database in a directory that may not be written: never "not found", never damage; the
// message names the directory in the operator's words.
TEST(ReadOnlyDatabase, UnwritableDirectoryIsAnAccessErrorNamingIt)
{
    if (TempHome::serverEngine())
        GTEST_SKIP() << "about a database directory; a server keeps its own files";
    NewDatabase t;
    ASSERT_TRUE(t.created);
    t.closeConnection();
    const QString empty = t.home.makeDir("empty");
    {
        ReadOnlyDir ro(t.dir);
        ReadOnlyDir roEmpty(empty);
        if (!ro.ok() || !roEmpty.ok())
            GTEST_SKIP() << "no way to make a directory read-only here";

        QString message;
        EXPECT_EQ(classOf([&] { DbEngine::openDirectory("ro", t.dir); }, &message), 15);
        EXPECT_EQ(message, "Нет права записи в директорию " + t.dir);
        DbEngine::close("ro");

        // A new database in a read-only empty folder: an access class in Russian.
        t.msg.clear();
        EXPECT_FALSE(CreateDatabaseFiles("SCD77", empty));
        EXPECT_EQ(t.msg.texts(),
                  QStringList{"Не удалось создать базу данных\r\nКласс=Нет доступа к "
                              "директории\r\nСообщение=Нет права записи в директорию " +
                              empty});
    }
    // Writable again: the database was never touched.
    QSqlDatabase db = t.open();
    EXPECT_GT(Sql::scalar(db, "SELECT COUNT(*) FROM LIST_EL").toInt(), 0);
}

// Files of the older engine named like one of our tables mark a database directory.
TEST(DbCreation, RefusesADirectoryHoldingTablesOfTheOlderEngine)
{
    TempHome home;
    ScriptedMessageService msg;
    struct Case
    {
        const char* file;
        bool refused;
    } cases[] = {
        {"DEVICES.DB", true},      {"devices.db", true},    {"Staff.PX", true},
        {"PICTURES.MB", true},     {"card_list.X02", true}, {"EVENTS.YG1", true},
        {"timesheet.val", true},   {"NOTES.DB", false},     {"DEVICES.TXT", false},
        {"DEVICES.OLD.DB", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString dir = home.makeDir(QStringLiteral("d%1").arg(++n));
        QFile f(dir + "/" + QString::fromLatin1(c.file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        msg.clear();
        EXPECT_EQ(DirHasNoDatabase(dir), !c.refused);
        EXPECT_EQ(msg.texts(), c.refused ? QStringList{kFound} : QStringList{});
    }
}

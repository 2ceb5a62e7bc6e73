/*
 * Checks that a new database is created complete and with its standard content, and that creation
 * is refused where a database of the system already lies. Each test builds a fresh TempHome,
 * mostly through NewDatabase, with a ScriptedMessageService whose recorded texts are compared and
 * whose scripted answers drive questions. The tests then inspect the tables, the initial rows, the
 * Lists lookups and the SCD77 alias. rows() turns a query into a list of rows of column values so
 * whole results compare in one step. Parts that only make sense for files in a directory are
 * skipped when the tests run against a server engine.
 */
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

#include "database/aliasregistry.h"
#include "database/initialdata.h"
#include "database/lists.h"
#include "database/schema.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "database/tablecheck.h"
#include "dbtestutil.h"

namespace {
// The single message expected whenever a directory already holds a table of the system.
const QString kFound = QStringLiteral("В выбранной директории обнаружена БД системы Arvena-S-77");

// Collects every column of every row in result order; the empty default p runs the statement
// without parameters.
QList<QVariantList> rows(const QSqlDatabase& db, const QString& sql, const QVariantList& p = {})
{
    QSqlQuery q = Sql::exec(db, sql, p);
    QList<QVariantList> out;
    while (Sql::next(q)) {
        QVariantList r;
        for (int i = 0; i < q.record().count(); ++i)
            r << q.value(i);
        out << r;
    }
    return out;
}
} // namespace

TEST(DbCreation, NewDatabaseHoldsEveryTableInUpperCaseAndPassesTheCheck)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    // Creation must show no message; on failure the recorded texts are printed joined by "|".
    EXPECT_TRUE(t.msg.shown().isEmpty()) << t.msg.texts().join("|").toStdString();
    QSqlDatabase db = t.open();
    SqlDialect& d = DbEngine::dialect(db);
    const QStringList tables = d.tableNames(db);
    // Each schema table must exist with its columns upper-cased and in schema order, since the
    // column lists are compared whole.
    for (const TableDef& def : Schema::tables()) {
        EXPECT_TRUE(tables.contains(def.name)) << def.name.toStdString();
        QStringList want;
        for (const FieldDef& f : def.fields)
            want << f.name.toUpper();
        EXPECT_EQ(d.columnNames(db, def.name), want) << def.name.toStdString();
    }
    // 28 tables are created, though the start-up check requires only 23 of them.
    EXPECT_EQ(Schema::tables().size(), 28);
    EXPECT_EQ(Schema::requiredTables().size(), 23);
    EXPECT_TRUE(d.columnNames(db, "TIMESHEET").contains("DATAWORK"));
    // The test connection is closed before the table check, which opens the database itself.
    db = QSqlDatabase();
    t.closeConnection();

    QString message;
    EXPECT_TRUE(t.checkTables(message)) << message.toStdString();
}

TEST(DbCreation, InitialContentIsTheStandardOne)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    QSqlDatabase db = t.open();
    EXPECT_EQ(InitialDataScript().size(), 288);
    const QList<QPair<QString, int>> counts{{"LIST_EL", 114}, {"CHEM_EL", 84}, {"READERS", 42},
                                            {"FLDS", 8},      {"CHEMS", 5},    {"DAY_LIST", 23},
                                            {"TIME_ZONE", 5}, {"STAFF", 0},    {"ADM", 0}};
    for (const auto& [table, n] : counts)
        EXPECT_EQ(Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), n)
            << table.toStdString();

    // Counters and constants.
    EXPECT_EQ(rows(db, "SELECT GLOBAL, BASE FROM LIST_EL WHERE LIST = 4 ORDER BY EL"),
              (QList<QVariantList>{{20, 184}, {21, 105}}));
    EXPECT_EQ(
        Sql::scalar(db, "SELECT BASE FROM LIST_EL WHERE LIST = 9 AND CODE = 'VERSION'").toInt(),
        5111808);
    // 184 is also the base of the GLOBAL 20 counter above, so that counter matches the highest
    // GLOBAL in use.
    EXPECT_EQ(Sql::scalar(db, "SELECT MAX(GLOBAL) FROM LIST_EL").toInt(), 184);

    // The initial operator: no stored password, all rights.
    QSqlQuery admin = Sql::exec(db, "SELECT L.GLOBAL, L.CODE, L.ABOUT, L.PWHASH FROM LIST_EL L "
                                    "JOIN CHEM_EL C ON C.OBJ = L.GLOBAL WHERE C.PARENT = 41 "
                                    "AND L.NAME = 'ADMIN'");
    ASSERT_TRUE(Sql::next(admin));
    EXPECT_EQ(admin.value(0).toInt(), 171);
    EXPECT_TRUE(admin.value(1).isNull());
    EXPECT_EQ(admin.value(2).toString(), "SSSSSSS1");
    EXPECT_TRUE(admin.value(3).isNull());
    // finish() releases the query's result set before more statements run on the connection.
    admin.finish();

    // Event translation: a RIGHT reader swaps entry and exit.
    EXPECT_EQ(rows(db, "SELECT READER, GLOBAL FROM READERS WHERE EL = 65 ORDER BY READER"),
              (QList<QVariantList>{{123, 102}, {124, 103}}));
    // The same two readers take each other's GLOBAL between element 65 and element 97.
    EXPECT_EQ(rows(db, "SELECT READER, GLOBAL FROM READERS WHERE EL = 97 ORDER BY READER"),
              (QList<QVariantList>{{123, 103}, {124, 102}}));

    // Schedules and their days.
    EXPECT_EQ(rows(db, "SELECT CHEM_ID, WT_TYPE, CODE, NAME FROM CHEMS WHERE ABOUT IS NULL "
                       "ORDER BY CHEM_ID"),
              (QList<QVariantList>{{9, 2, "СМЕНА0", "Не определен"},
                                   {10, 1, "НЕДЕЛЯ1", "Неделя с выходными"},
                                   {11, 1, "НЕДЕЛЯ2", "Неделя без выходных"},
                                   {12, 2, "СМЕНА1", "Два через два"},
                                   {13, 2, "СМЕНА2", "Сутки через трое"}}));
    EXPECT_EQ(rows(db, "SELECT DAY_NO, TIME_ZONE FROM DAY_LIST WHERE CHEM = 10 ORDER BY DAY_NO"),
              (QList<QVariantList>{{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 0}, {7, 0}}));
    EXPECT_EQ(rows(db, "SELECT DAY_NO, TIME_ZONE FROM DAY_LIST WHERE CHEM = 13 ORDER BY DAY_NO"),
              (QList<QVariantList>{{1, 1}, {2, 0}, {3, 0}, {4, 0}}));
    EXPECT_EQ(rows(db, "SELECT TZ_ID, SHORT_NAME, TIME0, TIME1 FROM TIME_ZONE ORDER BY TZ_ID"),
              (QList<QVariantList>{{0, "Никогда", "00:00:00", "00:00:00"},
                                   {1, "Всегда", "00:00:00", "23:59:59"},
                                   {2, "День", "08:00:00", "20:00:00"},
                                   {3, "Утро", "08:00:00", "14:00:00"},
                                   {4, "Вечер", "14:00:00", "20:00:00"}}));
    EXPECT_EQ(
        rows(db, "SELECT FIELDDEF, IDX FROM FLDS WHERE OBJ = 50 AND CHEM = 0 ORDER BY IDX").size(),
        8);

    // Lists as the program finds them.
    Lists lists(db);
    // EVE_LIST comes back in order, from IN_CARD to the element with GLOBAL 184.
    const QList<ListItem> events = lists.itemsByCode("EVE_LIST");
    ASSERT_EQ(events.size(), 21);
    EXPECT_EQ(events.first().code, "IN_CARD");
    EXPECT_EQ(events.last().global, 184);
    const auto head = lists.headByCode("Ocupates");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->global, 169);
    EXPECT_EQ(head->base.toInt(), 0);
    // An unknown code gives an empty result rather than an error.
    EXPECT_FALSE(lists.headByCode("NOPE"));
    EXPECT_EQ(lists.itemsByCode("FIELDS").size(), 4);
    EXPECT_EQ(lists.itemsByCode("USERS").first().name, "admin");

    // Each device type joins a normal element and a worktime element, and index 2 is model 3.
    const QList<DeviceTypeRow> types = lists.LoadDeviceTypes();
    ASSERT_EQ(types.size(), 5);
    EXPECT_EQ(types[2].model, 3);
    EXPECT_EQ(types[2].normalGlobal, 177);
    EXPECT_EQ(types[2].normalName, "KV-30");
    EXPECT_EQ(types[2].worktimeGlobal, 178);
    EXPECT_EQ(types[2].worktimeAbout, "РОТОРНЫЙ ТУРНИКЕТ");
    EXPECT_EQ(types[4].worktimeGlobal, 182);

    // The expected values follow the LIST 4 counters checked above. Base 184 of row 20 gives 185
    // and base 105 of row 21 gives 106, and each call moves its own counter by one.
    EXPECT_EQ(lists.NextGlobal(), 185);
    EXPECT_EQ(lists.NextProductId(), 106);
    EXPECT_EQ(lists.NextGlobal(), 186);
    EXPECT_EQ(lists.NextProductId(), 107);
}

TEST(DbCreation, RefusesADirectoryHoldingAnyTableOfTheSystem)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);

    t.msg.clear();
    // On a server the refusal has its own message naming the server location, and the table check
    // afterwards shows the database was left whole.
    if (TempHome::serverEngine()) {
        // A server database that holds the tables is refused the same way and left as it is.
        EXPECT_FALSE(CreateServerDatabase("SCD77", t.home.server()));
        EXPECT_EQ(t.msg.texts(),
                  QStringList{QStringLiteral("На сервере обнаружена БД системы Arvena-S-77: ") +
                              t.home.server().location()});
        QString message;
        EXPECT_TRUE(t.checkTables(message)) << message.toStdString();
        GTEST_SKIP() << "the rest is about files in a database directory";
    }
    EXPECT_FALSE(DirHasNoDatabase(t.dir));
    EXPECT_EQ(t.msg.texts(), QStringList{kFound});

    // Only a table outside the 23 checked at start-up still counts.
    const QString other = t.home.makeDir("partial");
    {
        // The true argument creates the database file, and the table keeps its mixed-case name.
        QSqlDatabase db = DbEngine::openDirectory("partial", other, true);
        Sql::exec(db, "CREATE TABLE NoWork (ID INTEGER)");
        Sql::exec(db, "INSERT INTO NoWork (ID) VALUES (42)");
        db = QSqlDatabase();
        DbEngine::close("partial");
    }
    t.msg.clear();
    EXPECT_FALSE(DirHasNoDatabase(other));
    EXPECT_EQ(t.msg.texts(), QStringList{kFound});
    t.msg.clear();
    // Creation is refused the same way, and the existing table and its row must remain untouched.
    EXPECT_FALSE(CreateDatabaseFiles("SCD77", other));
    EXPECT_EQ(t.msg.texts(), QStringList{kFound});
    {
        QSqlDatabase db = DbEngine::openDirectory("partial", other);
        // The upper-cased name still finds NoWork because SQLite table names ignore case, while
        // the listing keeps the stored spelling.
        EXPECT_EQ(Sql::scalar(db, "SELECT ID FROM NOWORK").toInt(), 42);
        EXPECT_EQ(DbEngine::dialect(db).tableNames(db), QStringList{"NoWork"});
        db = QSqlDatabase();
        DbEngine::close("partial");
    }
    // The refusals leave the alias on the first database's directory.
    EXPECT_EQ(AliasRegistry().alias("SCD77").path, t.dir);

    // A file that is not a database is never taken over.
    const QString junk = t.home.makeDir("junk");
    QFile f(DbEngine::databaseFile(junk));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a database at all, just some text that someone left here");
    f.close();
    t.msg.clear();
    // A file the engine cannot read as a database also counts as occupied; its message is not
    // checked here.
    EXPECT_FALSE(DirHasNoDatabase(junk));

    // Empty directories and foreign databases are fine.
    EXPECT_TRUE(DirHasNoDatabase(t.home.makeDir("empty")));
    const QString foreign = t.home.makeDir("foreign");
    {
        QSqlDatabase db = DbEngine::openDirectory("foreign", foreign, true);
        Sql::exec(db, "CREATE TABLE NOTES (TXT TEXT)");
        db = QSqlDatabase();
        DbEngine::close("foreign");
    }
    t.msg.clear();
    // A database with none of the system's tables is accepted without any message.
    EXPECT_TRUE(DirHasNoDatabase(foreign));
    EXPECT_TRUE(t.msg.shown().isEmpty());
}

TEST(DbCreation, MissingDirectoryIsCreatedOnlyWhenTheOperatorAgrees)
{
    TempHome home;
    ScriptedMessageService msg;
    const QString dir = home.file("new/base");
    // The question is built from the full path and uses CR LF between its two lines.
    const QString question = "Папка " + dir + " - не существует\r\nее следует создать";

    // The scripted No answers the question whether the missing folder should be created.
    msg.answer(IMessageService::Answer::No);
    EXPECT_FALSE(CreateDatabaseFiles("SCD77", dir));
    EXPECT_EQ(msg.texts(), QStringList{question});
    EXPECT_FALSE(QDir(dir).exists());
    // A refusal leaves the alias as it was (the server one of a server test run).
    EXPECT_EQ(AliasRegistry().exists("SCD77"), TempHome::serverEngine());

    msg.clear();
    msg.answer(IMessageService::Answer::Yes);
    // With Yes the folder is made, the database is created and the alias is pointed at it with the
    // SQLITE driver.
    EXPECT_TRUE(CreateDatabaseFiles("SCD77", dir));
    EXPECT_EQ(msg.texts(), QStringList{question});
    EXPECT_TRUE(DbEngine::databaseExists(dir));
    EXPECT_EQ(AliasRegistry().alias("SCD77").path, dir);
    EXPECT_EQ(AliasRegistry().alias("SCD77").driver, "SQLITE");
}

TEST(DbCreation, FailedCreationLeavesNothingBehind)
{
    TempHome home;
    ScriptedMessageService msg;
    // The alias starts at a path that must survive the failed creation.
    AliasRegistry().createStandard("SCD77", "/old/place");
    const QString dir = home.makeDir("db");
    // A foreign database whose index name collides with one of ours makes the creation fail
    // half-way.
    {
        QSqlDatabase db = DbEngine::openDirectory("foreign", dir, true);
        Sql::exec(db, "CREATE TABLE NOTES (TXT TEXT)");
        // In SQLite, index and table names share one namespace in the file. So when creation
        // reaches its own CHEMS_PK index it fails after some tables have already been made.
        Sql::exec(db, "CREATE INDEX CHEMS_PK ON NOTES (TXT)");
        db = QSqlDatabase();
        DbEngine::close("foreign");
    }
    EXPECT_FALSE(CreateDatabaseFiles("SCD77", dir));
    // Exactly one message is shown. Its class line carries the text shared by classes 0 and 22,
    // and the engine's message names the colliding index.
    ASSERT_EQ(msg.texts().size(), 1);
    EXPECT_TRUE(msg.texts().first().startsWith(
        "Не удалось создать базу данных\r\nКласс=Нет доступа к БД\r\nСообщение="))
        << msg.texts().first().toStdString();
    EXPECT_TRUE(msg.texts().first().contains("CHEMS_PK"));

    QSqlDatabase db = DbEngine::openDirectory("foreign", dir);
    // Only NOTES remains, so every table made before the failure was removed again.
    EXPECT_EQ(DbEngine::dialect(db).tableNames(db), QStringList{"NOTES"});
    db = QSqlDatabase();
    DbEngine::close("foreign");
    // The alias still points where it did before the attempt.
    EXPECT_EQ(AliasRegistry().alias("SCD77").path, "/old/place");
}

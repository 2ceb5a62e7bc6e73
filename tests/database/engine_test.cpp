/*
 * Tests how the database engine behaves on a freshly created database. It covers case-blind
 * Cyrillic ordering and comparison, the LIKE matcher, the environment checks, opening without
 * creating files, alias lookup, round-tripping of bound values, and nested transactions. Each test
 * builds its own NewDatabase or TempHome and reaches it through the Sql helpers, so the tests
 * share no state. Some branches depend on TempHome::serverEngine(): a server run skips the LIKE
 * checks and expects server fields in the alias instead of a directory path.
 */
#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include "database/aliasregistry.h"
#include "database/classifydberror.h"
#include "database/dberror.h"
#include "database/sqlexec.h"
#include "database/sqlitefunctions.h"
#include "dbtestutil.h"

TEST(DbEngine, CyrillicCollationOrdersAndComparesWithoutCase)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    QSqlDatabase db = t.open();
    // Ё has a lower code point than А, so a plain binary sort would put Ёлкин first; the expected
    // order places it between ежов and Жуков, and the three Иванов spellings test case folding.
    const QStringList names{"Яковлев", "ИВАНОВ", "абрамов", "Ёлкин",  "иванов",
                            "ежов",    "Иванов", "Жуков",   "Борисов"};
    int id = 1;
    for (const QString& n : names)
        Sql::exec(db, "INSERT INTO STAFF (STAFF_ID, LAST_NAME) VALUES (?, ?)", {id++, n});

    // STAFF_ID breaks ties between names the collation treats as equal, so the three Иванов
    // spellings come back in insertion order: ИВАНОВ (id 2), иванов (5), Иванов (7).
    QSqlQuery q = Sql::exec(db, "SELECT LAST_NAME FROM STAFF ORDER BY LAST_NAME, STAFF_ID");
    QStringList sorted;
    while (Sql::next(q))
        sorted << q.value(0).toString();
    EXPECT_EQ(sorted, (QStringList{"абрамов", "Борисов", "ежов", "Ёлкин", "Жуков", "ИВАНОВ",
                                   "иванов", "Иванов", "Яковлев"}));

    // Each spelling must find all three rows, both through the column's own comparison and through
    // upper() on both sides; upper and lower must fold Cyrillic letters, not only ASCII.
    for (const QString& probe :
         {QStringLiteral("иванов"), QStringLiteral("ИВАНОВ"), QStringLiteral("Иванов")}) {
        SCOPED_TRACE(probe.toStdString());
        EXPECT_EQ(
            Sql::scalar(db, "SELECT COUNT(*) FROM STAFF WHERE LAST_NAME = ?", {probe}).toInt(), 3);
        EXPECT_EQ(
            Sql::scalar(db, "SELECT COUNT(*) FROM STAFF WHERE upper(LAST_NAME) = upper(?)", {probe})
                .toInt(),
            3);
        EXPECT_EQ(Sql::scalar(db, "SELECT upper(?)", {probe}).toString(), "ИВАНОВ");
        EXPECT_EQ(Sql::scalar(db, "SELECT lower(?)", {probe}).toString(), "иванов");
    }
    if (TempHome::serverEngine())
        return; // the server's case-blind collation takes no LIKE; the shared SQL uses none
    // иВаН% is a case-blind prefix, _ван_в uses one-character wildcards on Cyrillic letters, and
    // %ОВ matches the seven names ending in ов in any case (all except Яковлев and Ёлкин).
    EXPECT_EQ(
        Sql::scalar(db, "SELECT COUNT(*) FROM STAFF WHERE LAST_NAME LIKE ?", {"иВаН%"}).toInt(), 3);
    EXPECT_EQ(
        Sql::scalar(db, "SELECT COUNT(*) FROM STAFF WHERE LAST_NAME LIKE ?", {"_ван_в"}).toInt(),
        3);
    EXPECT_EQ(Sql::scalar(db, "SELECT COUNT(*) FROM STAFF WHERE LAST_NAME LIKE ?", {"%ОВ"}).toInt(),
              7);
    // With ! as the escape, %50!% asks for a literal percent sign after 50, so скидка 50% matches
    // and скидка 50х does not.
    EXPECT_EQ(Sql::scalar(db, "SELECT ? LIKE ? ESCAPE '!'", {"скидка 50%", "%50!%"}).toInt(), 1);
    EXPECT_EQ(Sql::scalar(db, "SELECT ? LIKE ? ESCAPE '!'", {"скидка 50х", "%50!%"}).toInt(), 0);
    // NULL passes through upper() as NULL rather than as a string.
    EXPECT_TRUE(Sql::scalar(db, "SELECT upper(NULL)").isNull());
}

TEST(DbEngine, LikeMatchesWildcardsWithoutCase)
{
    // Empty patterns match only empty text, _ counts characters rather than UTF-8 bytes (ёжи is
    // three characters but six bytes), %% behaves like a single %, and е never matches ё.
    struct Case
    {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"", "", true},
        {"%", "", true},
        {"%", "Ёж", true},
        {"ё_", "ЁЖ", true},
        {"ё_", "ЁЖИ", false},
        {"%иван%", "ПЕТРИВАНОВ", true},
        {"a%b%c", "AxxBxxC", true},
        {"a%b%c", "AxxBxx", false},
        {"%%а", "ба", true},
        {"___", "ёжи", true},
        {"___", "ёж", false},
        {"е", "ё", false},
    };
    // The literals are narrow UTF-8 strings, so they are converted with fromUtf8; on failure the
    // pattern and text are printed.
    for (const Case& c : cases)
        EXPECT_EQ(SqliteFunctions::like(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text)),
                  c.match)
            << c.pattern << " / " << c.text;
    // The third argument makes # the escape, so 100#% matches only the literal text 100%.
    EXPECT_TRUE(SqliteFunctions::like(u"100#%", u"100%", U'#'));
    EXPECT_FALSE(SqliteFunctions::like(u"100#%", u"1000", U'#'));
}

TEST(DbEngine, EnvironmentChecksPass)
{
    NewDatabase t;
    QString detail;
    // The same detail string is reused for the collation check below, which overwrites it with its
    // own message.
    EXPECT_TRUE(DbEngine::engineVersionOk(&detail));
    EXPECT_TRUE(detail.startsWith("SQLite 3."));
    EXPECT_TRUE(DbEngine::collationOk(t.open(), &detail)) << detail.toStdString();
    EXPECT_TRUE(DbEngine::verificationAvailable());

    // A connection made without the layer lacks the collation and fails the check.
    {
        // The raw connection is opened and closed in an inner block so that no QSqlDatabase handle
        // to it is still alive when removeDatabase runs.
        QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw");
        raw.setDatabaseName(":memory:");
        ASSERT_TRUE(raw.open());
        EXPECT_FALSE(DbEngine::collationOk(raw, &detail));
        raw.close();
    }
    QSqlDatabase::removeDatabase("raw");
}

TEST(DbEngine, OpeningNeverCreatesAMissingFile)
{
    TempHome home;
    const QString dir = home.makeDir("empty");
    try {
        // openDirectory on a directory with no database must throw; the error's class is 21, and
        // its text says the database file was not found.
        DbEngine::openDirectory("t", dir);
        FAIL() << "opened a missing database";
    } catch (const DbError& e) {
        EXPECT_EQ(ClassifyDbError(e), 21);
        EXPECT_EQ(DbErrorText(ClassifyDbError(e)), "Не найден файл БД");
    }
    // After the failed open, no database file may have been created in the directory.
    EXPECT_FALSE(QFile::exists(DbEngine::databaseFile(dir)));
    // close is still called so the named connection t is released even though opening failed.
    DbEngine::close("t");
}

TEST(DbEngine, AliasRegistryKeepsDriverAndPath)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    AliasRegistry reg;
    // Alias names are matched without case: scd77 and SCD77 reach the same entry.
    ASSERT_TRUE(reg.exists("scd77"));
    const AliasDef a = reg.alias("SCD77");
    if (TempHome::serverEngine()) {
        EXPECT_EQ(a.driver, "POSTGRES");
        EXPECT_EQ(a.database, t.home.server().database);
        EXPECT_EQ(a.location(), t.home.server().location());
    } else {
        EXPECT_EQ(a.driver, "SQLITE");
        EXPECT_EQ(a.path, t.dir);
    }

    QSqlDatabase db = DbEngine::openAlias("viaAlias", "SCD77");
    // The row count a fresh database is expected to have shows that opening by alias reaches the
    // database NewDatabase built.
    EXPECT_EQ(Sql::scalar(db, "SELECT COUNT(*) FROM LIST_EL").toInt(), 114);
    // The handle is cleared before close, so no copy still refers to the named connection when it
    // is removed.
    db = QSqlDatabase();
    DbEngine::close("viaAlias");

    EXPECT_FALSE(reg.exists("OTHER"));
    // setPath refuses an alias that does not exist yet; createStandard must come first, and it
    // leaves the path empty.
    EXPECT_FALSE(reg.setPath("OTHER", t.dir));
    ASSERT_TRUE(reg.createStandard("OTHER"));
    EXPECT_TRUE(reg.exists("other"));
    EXPECT_TRUE(reg.alias("OTHER").path.isEmpty());
    // An alias with an empty path throws the same class 21 as a missing file.
    try {
        DbEngine::openAlias("viaAlias", "OTHER");
        FAIL() << "opened an alias with an empty path";
    } catch (const DbError& e) {
        EXPECT_EQ(ClassifyDbError(e), 21);
    }
    db = QSqlDatabase();
    DbEngine::close("viaAlias");
    ASSERT_TRUE(reg.setPath("OTHER", t.dir));
    // A newly constructed AliasRegistry sees the path, so setPath stored it beyond this object.
    EXPECT_EQ(AliasRegistry().alias("OTHER").path, t.dir);
}

TEST(DbEngine, BoundDatesTimesAndFlagsComeBackAsStored)
{
    NewDatabase t;
    QSqlDatabase db = t.open();
    // The map keys are given both without and with the leading colon (:D), and both forms must
    // bind.
    Sql::exec(db, "INSERT INTO CARDS (CARD_ID, DATE0, VALID, IS_DEL) VALUES (:ID, :D, :V, :X)",
              QVariantMap{{"ID", 500}, {":D", QDate(2024, 3, 5)}, {"V", true}, {"X", false}});
    Sql::exec(db, "INSERT INTO EVENTS (EV_ID, EV_DATE, EV_TIME) VALUES (?, ?, ?)",
              {1, QDate(2024, 3, 5), QTime(8, 30, 15, 250)});
    QSqlQuery q = Sql::exec(db, "SELECT DATE0, VALID, IS_DEL FROM CARDS WHERE DATE0 = ?",
                            {QDate(2024, 3, 5)});
    ASSERT_TRUE(Sql::next(q));
    // Dates come back as yyyy-MM-dd text that toDate also parses.
    EXPECT_EQ(q.value(0).toString(), "2024-03-05");
    EXPECT_EQ(q.value(0).toDate(), QDate(2024, 3, 5));
    EXPECT_TRUE(q.value(1).toBool());
    EXPECT_FALSE(q.value(2).toBool());
    // BETWEEN with bound QTime values finds the row, and the stored time drops the milliseconds:
    // 08:30:15.250 reads back as 08:30:15.
    EXPECT_EQ(Sql::scalar(db, "SELECT EV_TIME FROM EVENTS WHERE EV_TIME BETWEEN ? AND ?",
                          {QTime(8, 0), QTime(9, 0)})
                  .toString(),
              "08:30:15");

    // NoWork's identifier is assigned by the engine.
    Sql::exec(db, "INSERT INTO NOWORK (CHEM, DAY_NO) VALUES (?, ?)", {10, 1});
    Sql::exec(db, "INSERT INTO NOWORK (CHEM, DAY_NO) VALUES (?, ?)", {10, 2});
    // Rows inserted without an ID get 1 and 2 on a fresh table, so MAX(ID) is 2.
    EXPECT_EQ(Sql::scalar(db, "SELECT MAX(ID) FROM NOWORK").toInt(), 2);
}

TEST(DbEngine, TransactionRollsBackUnlessCommitted)
{
    NewDatabase t;
    QSqlDatabase db = t.open();
    {
        // A SqlTransaction that is not committed is rolled back when it goes out of scope; the
        // inner one undoes only B, leaving A for the outer commit.
        SqlTransaction outer(db);
        Sql::exec(db, "INSERT INTO HOLYDAY (HOLYDAYS, NAME) VALUES (?, ?)",
                  {QDate(2024, 1, 1), "A"});
        {
            SqlTransaction inner(db);
            Sql::exec(db, "INSERT INTO HOLYDAY (HOLYDAYS, NAME) VALUES (?, ?)",
                      {QDate(2024, 1, 2), "B"});
        } // inner rolled back
        outer.commit();
    }
    {
        // No commit here, so C is discarded when dropped leaves scope, and only A remains.
        SqlTransaction dropped(db);
        Sql::exec(db, "INSERT INTO HOLYDAY (HOLYDAYS, NAME) VALUES (?, ?)",
                  {QDate(2024, 1, 3), "C"});
    }
    QSqlQuery q = Sql::exec(db, "SELECT NAME FROM HOLYDAY ORDER BY HOLYDAYS");
    QStringList names;
    while (Sql::next(q))
        names << q.value(0).toString();
    EXPECT_EQ(names, QStringList{"A"});
}

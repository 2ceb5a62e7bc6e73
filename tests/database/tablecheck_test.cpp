/*
 * Tests the check run on an existing database directory. Most tests build a new database with
 * NewDatabase, change it over their own connection (drop tables, columns or indexes, add rows),
 * release and close that connection, then call checkTables or checkFields and read the message.
 * They then reopen the database to see what the check repaired. Other tests cover a directory with
 * no database file, a damaged file, the ErrEvents table being created when missing, and the
 * catalogue read at once agreeing with the per-table questions.
 */
#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include "database/classifydberror.h"
#include "database/dberror.h"
#include "database/schema.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "database/tablecheck.h"
#include "dbtestutil.h"

namespace {
// Goes through the connection's dialect, so the same assertions hold on SQLite and on a server.
QStringList columns(const QSqlDatabase& db, const QString& table)
{
    return DbEngine::dialect(db).columnNames(db, table);
}
} // namespace

TEST(TableCheck, MessagesNameWhatIsWrong)
{
    struct Case
    {
        const char* what;
        QStringList sql; // run on a new database before the check
        // Expected text after "prefix:"; empty means the check passes.
        QString message;
    };
    // In "two missing tables" both DAY_LIST and TZONE are dropped, yet only TZONE is expected in
    // the message. In the last case, the expected message holds only the missing-table text and
    // not the STAFF mismatch text from the case before it.
    const QList<Case> cases{
        {"intact", {}, QString()},
        {"two missing tables",
         {"DROP TABLE DAY_LIST", "DROP TABLE TZONE"},
         "Нет таблицы TZONE.DB (Список зон:)"},
        {"field missing",
         {"ALTER TABLE STAFF DROP COLUMN ADDFIELDS"},
         "Несоответствие версий БД и ПО Arvena-S-77\r\nТаблица: STAFF.DB"},
        {"missing table after a mismatch",
         {"ALTER TABLE STAFF DROP COLUMN ADDFIELDS", "DROP TABLE HOLYDAY"},
         "Нет таблицы HOLYDAY.DB (ПРАЗДНИЧНЫЕ)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewDatabase t;
        ASSERT_TRUE(t.created);
        {
            QSqlDatabase db = t.open();
            for (const QString& s : c.sql)
                Sql::exec(db, s);
            // Drops this copy of the handle, so nothing still uses the connection when
            // closeConnection removes it.
            db = QSqlDatabase();
            t.closeConnection();
        }
        // The seeded "prefix:" shows that the check appends to the message and does not replace
        // it; a passing check leaves it unchanged.
        QString message = "prefix:";
        // The check returns true exactly when no message is expected.
        EXPECT_EQ(t.checkTables(message), c.message.isEmpty());
        EXPECT_EQ(message, "prefix:" + c.message);
    }
}

TEST(TableCheck, NoDatabaseFileOrNoTablesMeansNoFiles)
{
    NewDatabase t;
    TempHome other;
    QString message;
    // An empty directory reports "Нет файлов БД", and the next assertion shows that the check does
    // not create a database file there.
    EXPECT_FALSE(CheckExistTables77(other.makeDir("empty"), message));
    EXPECT_EQ(message, "Нет файлов БД");
    EXPECT_FALSE(QFile::exists(DbEngine::databaseFile(other.file("empty"))));

    {
        QSqlDatabase db = t.open();
        // With every required table dropped, the file exists but the result is the same as having
        // no file.
        for (const Schema::RequiredTable& r : Schema::requiredTables())
            Sql::exec(db, "DROP TABLE " + r.name);
        db = QSqlDatabase();
        t.closeConnection();
    }
    message.clear();
    EXPECT_FALSE(t.checkTables(message));
    EXPECT_EQ(message, "Нет файлов БД");
}

TEST(TableCheck, DamagedFileRaisesAnEngineError)
{
    TempHome home;
    const QString dir = home.makeDir("db");
    // 8192 bytes of 'x' in place of the database file is not a valid database. The check must
    // throw, classified as damaged data, rather than return false.
    QFile f(DbEngine::databaseFile(dir));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
    f.close();
    QString message;
    try {
        CheckExistTables77(dir, message);
        FAIL() << "a damaged file passed";
    } catch (const DbError& e) {
        EXPECT_EQ(DbErrorText(ClassifyDbError(e)), "Разрушены данные");
    }
}

TEST(TableCheck, OlderTablesAreUpgradedInPlace)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    {
        QSqlDatabase db = t.open();
        // Dropping these columns turns the new database into an older one; the inserted device row
        // then shows that existing rows survive the upgrade.
        for (const char* s : {"ALTER TABLE TIME_ZONE DROP COLUMN SLIMP",
                              "ALTER TABLE TIME_ZONE DROP COLUMN SLIMPHOUR",
                              "ALTER TABLE TIME_ZONE DROP COLUMN NIGHTGOTO",
                              "ALTER TABLE DEVICES DROP COLUMN IMPULS_STAT",
                              "ALTER TABLE LIST_EL DROP COLUMN PWHASH"})
            Sql::exec(db, s);
        Sql::exec(db, "INSERT INTO DEVICES (DEVICE_ID, NAME) VALUES (?, ?)", {106, "Проходная"});
        db = QSqlDatabase();
        t.closeConnection();
    }
    QString message;
    EXPECT_TRUE(t.checkTables(message)) << message.toStdString();
    EXPECT_TRUE(message.isEmpty());

    QSqlDatabase db = t.open();
    for (const char* c : {"SLIMP", "SLIMPHOUR", "NIGHTGOTO"})
        EXPECT_TRUE(columns(db, "TIME_ZONE").contains(c, Qt::CaseInsensitive)) << c;
    EXPECT_TRUE(columns(db, "DEVICES").contains("IMPULS_STAT", Qt::CaseInsensitive));
    EXPECT_TRUE(columns(db, "LIST_EL").contains("PWHASH", Qt::CaseInsensitive));
    // The added flag columns must read false and SLIMPHOUR must stay NULL; the test expects five
    // TIME_ZONE rows to match.
    EXPECT_EQ(Sql::scalar(db,
                          "SELECT COUNT(*) FROM TIME_ZONE WHERE SLIMP = ? AND NIGHTGOTO = ? "
                          "AND SLIMPHOUR IS NULL",
                          {false, false})
                  .toInt(),
              5);
    EXPECT_EQ(Sql::scalar(db, "SELECT NAME FROM DEVICES WHERE DEVICE_ID = 106").toString(),
              "Проходная");

    // Flags already set are left alone.
    Sql::exec(db, "UPDATE TIME_ZONE SET SLIMP = ? WHERE TZ_ID = 2", {true});
    // Setting SLIMP on row 2 and checking again proves that the upgrade does not reset a value
    // already set.
    db = QSqlDatabase();
    t.closeConnection();
    message.clear();
    EXPECT_TRUE(t.checkTables(message));
    db = t.open();
    EXPECT_TRUE(Sql::scalar(db, "SELECT SLIMP FROM TIME_ZONE WHERE TZ_ID = 2").toBool());
}

TEST(TableCheck, MissingPrimaryIndexIsRebuilt)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    {
        QSqlDatabase db = t.open();
        // Dropping the primary and card indexes; the check must rebuild them and still pass.
        Sql::exec(db, "DROP INDEX CARDS_PK");
        Sql::exec(db, "DROP INDEX CARDS_CARD");
        Sql::exec(db, "DROP INDEX LIST_EL_PK");
        db = QSqlDatabase();
        t.closeConnection();
    }
    QString message;
    EXPECT_TRUE(t.checkTables(message)) << message.toStdString();
    QSqlDatabase db = t.open();
    const QStringList idx = DbEngine::dialect(db).indexNames(db, "CARDS");
    EXPECT_TRUE(idx.contains("CARDS_PK"));
    EXPECT_TRUE(idx.contains("CARDS_CARD"));
    EXPECT_TRUE(DbEngine::dialect(db).indexNames(db, "LIST_EL").contains("LIST_EL_PK"));
    // The second row differs from the first only in CARD_ID. Its rejection shows that a rebuilt
    // index is unique over card number and family.
    Sql::exec(db, "INSERT INTO CARDS (CARD_ID, CARD_NO, CARD_FAM) VALUES (1, 10, 1)");
    EXPECT_THROW(Sql::exec(db, "INSERT INTO CARDS (CARD_ID, CARD_NO, CARD_FAM) VALUES (2, 10, 1)"),
                 DbError);
}

// An older database without the index of the loaded modes gets it from the check, once; the
// loaded rows stay as they were.
TEST(TableCheck, OlderDatabaseGetsTheModeIndexInPlace)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    {
        QSqlDatabase db = t.open();
        Sql::exec(db, "DROP INDEX CARD_LIST_MODE");
        Sql::exec(db, "INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) VALUES (1, 2, 0, 3)");
        db = QSqlDatabase();
        t.closeConnection();
    }
    // Two runs: the second must find the index present and must not add a duplicate. Names are
    // uppercased because engines may report their case differently.
    for (int run = 0; run < 2; ++run) {
        QString message;
        EXPECT_TRUE(t.checkTables(message)) << message.toStdString();
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        QSqlDatabase db = t.open();
        QStringList upper;
        for (const QString& i : DbEngine::dialect(db).indexNames(db, "CARD_LIST"))
            upper << i.toUpper();
        EXPECT_EQ(upper.count("CARD_LIST_MODE"), 1);
        EXPECT_TRUE(upper.contains("CARD_LIST_PK"));
        EXPECT_EQ(Sql::scalar(db, "SELECT ZONENO FROM CARD_LIST WHERE DEVICE = 1 AND CARD = 2")
                      .toInt(),
                  3);
        db = QSqlDatabase();
        t.closeConnection();
    }
}

TEST(TableCheck, FailedIndexRebuildStopsTheCheck)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    {
        QSqlDatabase db = t.open();
        // With DEVICES_PK gone, two rows with DEVICE_ID 7 make rebuilding a unique index
        // impossible.
        Sql::exec(db, "DROP INDEX DEVICES_PK");
        Sql::exec(db, "INSERT INTO DEVICES (DEVICE_ID) VALUES (7)");
        Sql::exec(db, "INSERT INTO DEVICES (DEVICE_ID) VALUES (7)");
        db = QSqlDatabase();
        t.closeConnection();
    }
    QString message;
    // checkFields gives 2 when the index cannot be rebuilt. The message keeps its trailing space,
    // and checkTables stops with the same text.
    EXPECT_EQ(t.checkFields("DEVICES", message, "Устройства", "DEVICE_ID"), 2);
    EXPECT_EQ(message, "Не удалось восстановить индекс - DEVICES.DB ");
    message.clear();
    EXPECT_FALSE(t.checkTables(message));
    EXPECT_EQ(message, "Не удалось восстановить индекс - DEVICES.DB ");
}

TEST(TableCheck, CheckFieldsResults)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    QString message;
    // Result 1 means every listed field exists: an empty list passes, and table and field names
    // match case-insensitively with spaces allowed. Result 0 means a listed field is missing and
    // leaves the message empty. An unknown table throws.
    EXPECT_EQ(t.checkFields("CHEMS", message, "", ""), 1);
    EXPECT_EQ(t.checkFields("chems", message, "", "chem_id, NAME"), 1);
    EXPECT_EQ(t.checkFields("CHEMS", message, "", "CHEM_ID,NOPE"), 0);
    EXPECT_EQ(t.checkFields("CHEM_EL", message, "", "PARENT,OBJ,X"), 0); // fewer fields
    EXPECT_TRUE(message.isEmpty());
    EXPECT_THROW(t.checkFields("NOSUCH", message, "", "A"), DbError);
}

TEST(TableCheck, ErrEventsIsCreatedWhenMissing)
{
    NewDatabase t;
    QSqlDatabase db = t.open();
    Sql::exec(db, "DROP TABLE ERREVENTS");
    EXPECT_TRUE(EnsureErrEvents(db));
    EXPECT_TRUE(DbEngine::dialect(db).indexNames(db, "ERREVENTS").contains("ERREVENTS_PK"));
    // The mixed-case table name in the insert works, so the created table is found whatever the
    // case.
    Sql::exec(db, "INSERT INTO ErrEvents (EventsId) VALUES (5)");
    EXPECT_TRUE(EnsureErrEvents(db)); // present: nothing changes
    EXPECT_EQ(Sql::scalar(db, "SELECT COUNT(*) FROM ERREVENTS").toInt(), 1);
}

// The catalogue read at once for the table check says what the table-by-table questions say,
// on either engine; the extra tables are not asked for, and are counted when present.
TEST(TableCheck, CatalogueAtOnceMatchesTableByTable)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    const QSqlDatabase db = t.open();
    const SqlDialect& d = DbEngine::dialect(db);
    // The catalogue is keyed by uppercase table name. Columns are compared in order, while index
    // lists are sorted first because engines may list them in any order.
    const SqlDialect::Catalogue c = d.catalogue(db);
    const QStringList tables = d.tableNames(db);
    EXPECT_EQ(c.columns.size(), tables.size());
    for (const QString& table : tables) {
        const QString name = table.toUpper();
        QStringList columns, indexes;
        for (const QString& s : d.columnNames(db, table))
            columns << s.toUpper();
        for (const QString& s : d.indexNames(db, table))
            indexes << s.toUpper();
        EXPECT_EQ(c.columns.value(name), columns) << name.toStdString();
        QStringList got = c.indexes.value(name);
        got.sort();
        indexes.sort();
        EXPECT_EQ(got, indexes) << name.toStdString();
    }
    for (const QString& extra : Schema::extraTables())
        EXPECT_FALSE(tables.contains(extra, Qt::CaseInsensitive)) << extra.toStdString();
    QString message;
    EXPECT_TRUE(t.checkTables(message)) << message.toStdString();
    // A new database holds 28 product tables; adding the lowercase name monitor_log raises the
    // count to 29, so that name is counted regardless of case.
    EXPECT_EQ(Schema::productTables(tables).size(), 28);
    EXPECT_EQ(Schema::productTables(tables + QStringList{QStringLiteral("monitor_log")}).size(),
              29);
}

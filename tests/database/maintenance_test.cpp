/*
 * Tests the maintenance routines: index rebuilding and structure checks run table by table through
 * RunTableMaintenance, table verification with an optional rebuild, the integrity check that mends
 * links and the product counter, and journal clearing. RunTableMaintenance takes a per-table
 * action and a question callback whose answer decides whether to go on after an error; one test
 * also passes a progress callback. It returns a MaintenanceReport with one line per table handled,
 * an error flag, a stop flag, a title and a verdict. The helpers read index names through the
 * connection's dialect, fetch scalar counts and add minimal EVENTS rows.
 */
#include <QDate>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include "database/dberror.h"
#include "database/maintenance.h"
#include "database/schema.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "database/tablecheck.h"
#include "dbtestutil.h"

namespace {

// Names are upper-cased so that the checks hold whatever case the dialect reports them in.
QStringList indexes(const QSqlDatabase& db, const QString& table)
{
    QStringList out;
    for (const QString& s : DbEngine::dialect(db).indexNames(db, table))
        out << s.toUpper();
    return out;
}

qlonglong count(const QSqlDatabase& db, const QString& sql, const QVariantList& params = {})
{
    return Sql::scalar(db, sql, params).toLongLong();
}

// Reads the BASE value that CheckIntegrity raises in the tests below.
qlonglong productCounter(const QSqlDatabase& db)
{
    return count(db, QStringLiteral("SELECT BASE FROM LIST_EL WHERE LIST = 4 AND EL = 2"));
}

void addEvent(const QSqlDatabase& db, int id, const QDate& date)
{
    Sql::exec(db,
              QStringLiteral("INSERT INTO EVENTS (EV_ID, EV_DATE, EV_TIME, EV_TYPE, EV_CODE, "
                             "DEVICE) VALUES (?, ?, ?, 1, 1, 1)"),
              {id, date, QTime(10, 0)});
}

// Rebuilds the indexes of every table, recording each question in asked when a list is given and
// always answering yes, so the run never stops on an error.
MaintenanceReport reindex(const QSqlDatabase& db, QStringList* asked = nullptr)
{
    return RunTableMaintenance(
        MaintenanceMode::Indexes,
        [db](const QString& table) { return RebuildTableIndexes(db, table); },
        [asked](const QString& text) {
            if (asked)
                *asked << text;
            return true;
        });
}

} // namespace

TEST(Maintenance, IndexRebuildOfAnIntactDatabaseReportsEveryTable)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    const QSqlDatabase db = t.open();
    QList<int> steps;
    // The progress callback gets the number of tables done; exactly one call per table is
    // expected.
    const MaintenanceReport r = RunTableMaintenance(
        MaintenanceMode::Indexes,
        [db](const QString& table) { return RebuildTableIndexes(db, table); },
        [](const QString&) { return true; }, [&steps](int done, int) { steps << done; });
    QStringList expected;
    for (const Schema::RequiredTable& rt : Schema::requiredTables())
        expected << rt.description + QStringLiteral(". Восстановлены");
    // 23 required tables, each giving exactly one success line in the order requiredTables lists
    // them.
    EXPECT_EQ(expected.size(), 23);
    EXPECT_EQ(r.lines, expected);
    EXPECT_EQ(steps.size(), 23);
    EXPECT_FALSE(r.errors);
    EXPECT_EQ(r.title, QStringLiteral("Проверка и обновление индексов..."));
    EXPECT_EQ(r.verdict, QStringLiteral("Все индексы УСПЕШНО восстановлены"));
    // The rebuilt CARDS primary index is present afterwards.
    EXPECT_TRUE(indexes(db, QStringLiteral("CARDS")).contains(QStringLiteral("CARDS_PK")));
}

// Duplicate keys make the primary index fail: that table's line has the error and its other
// indexes stay as they were.
TEST(Maintenance, DuplicateKeyFailsThatTableAndKeepsItsIndexes)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    const QSqlDatabase db = t.open();
    // Dropping CARDS_PK first lets two rows share CARD_ID 7, so the rebuild cannot recreate that
    // index.
    Sql::exec(db, QStringLiteral("DROP INDEX CARDS_PK"));
    for (int no : {1, 2})
        Sql::exec(db,
                  QStringLiteral("INSERT INTO CARDS (CARD_ID, CARD_NO, CARD_FAM) VALUES (7, ?, 1)"),
                  {no});
    const MaintenanceReport r = reindex(db);
    EXPECT_TRUE(r.errors);
    EXPECT_EQ(r.verdict, QStringLiteral("Были ОШИБКИ при восстановлении индексов"));
    // The expected line ends with a space after CARDS.DB and must match exactly.
    EXPECT_TRUE(r.lines.contains(
        QStringLiteral("Карты. ОШИБКА: Не удалось восстановить индекс - CARDS.DB ")))
        << r.lines.join('|').toStdString();
    // Other tables still get their success line despite the CARDS failure.
    EXPECT_TRUE(r.lines.contains(QStringLiteral("Устройства. Восстановлены")));
    // CARDS_CARD, another CARDS index, is still there after the failed rebuild.
    EXPECT_TRUE(indexes(db, QStringLiteral("CARDS")).contains(QStringLiteral("CARDS_CARD")));
}

TEST(Maintenance, AnErrorAsksToContinueAndNoStops)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    QStringList asked;
    int calls = 0;
    // The action throws on its second call; the question is the error message followed by
    // \r\nПродолжить?, and answering false stops the run with two lines recorded.
    const MaintenanceReport r = RunTableMaintenance(
        MaintenanceMode::Structure,
        [&calls](const QString&) -> QString {
            if (++calls == 2)
                throw DbError(DbErrorKind::General, QStringLiteral("сбой"));
            return {};
        },
        [&asked](const QString& text) {
            asked << text;
            return false;
        });
    EXPECT_EQ(asked, QStringList{QStringLiteral("сбой\r\nПродолжить?")});
    EXPECT_EQ(r.lines.size(), 2);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.verdict, QStringLiteral("Были ОШИБКИ при восстановлении структуры БД"));
}

// A missing index is a finding: "yes" rebuilds the table and keeps the old rows in the "_"
// copy; "no" records the finding as the table's error.
TEST(Maintenance, StructureCheckRebuildsADamagedTableWhenAsked)
{
    // Runs on two fresh databases: once answering yes to the rebuild question and once answering
    // no.
    for (const bool rebuild : {true, false}) {
        SCOPED_TRACE(rebuild);
        NewDatabase t;
        ASSERT_TRUE(t.created);
        const QSqlDatabase db = t.open();
        // Called with no question callback, an intact EVENTS verifies with an empty error.
        EXPECT_EQ(VerifyTable(db, QStringLiteral("EVENTS"), {}), QString());
        addEvent(db, 1, QDate(2002, 1, 31));
        // Dropping the primary index is the damage that VerifyTable must detect.
        Sql::exec(db, QStringLiteral("DROP INDEX EVENTS_PK"));
        QStringList asked;
        const QString error = VerifyTable(db, QStringLiteral("EVENTS"), [&](const QString& text) {
            asked << text;
            return rebuild;
        });
        EXPECT_EQ(asked,
                  QStringList{QStringLiteral("Таблица EVENTS.DB повреждена. Восстановить?")});
        if (rebuild) {
            EXPECT_EQ(error, QString());
            EXPECT_TRUE(
                indexes(db, QStringLiteral("EVENTS")).contains(QStringLiteral("EVENTS_PK")));
            // After the rebuild, EVENTS and the EVENT_ copy each hold the one row added before the
            // damage.
            EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM EVENTS")), 1);
            EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM EVENT_")), 1);
        } else {
            EXPECT_TRUE(error.startsWith(QStringLiteral("Таблица EVENTS.DB повреждена. ")))
                << error.toStdString();
            EXPECT_FALSE(
                indexes(db, QStringLiteral("EVENTS")).contains(QStringLiteral("EVENTS_PK")));
        }
    }
}

TEST(Maintenance, IntegrityRaisesTheCounterNeverLowersIt)
{
    // Each case sets the counter BASE relative to the single card with CARD_ID 500, together with
    // the log CheckIntegrity must return.
    struct Case
    {
        const char* what;
        qlonglong base;
        qlonglong expected;
        QStringList log;
    };
    const QString fine = QStringLiteral("Внутренние связи между таблицами - нет нарушений");
    const QString devicesFine = QStringLiteral("Список устройств - нет нарушений целостности");
    // Only a counter below 500 is logged as a broken link (with an empty line before the message)
    // and raised to 500; 900 stays 900, so a counter is never lowered.
    const QList<Case> cases{
        {"below",
         5,
         500,
         {devicesFine, QString(),
          QStringLiteral("Нарушена связь между таблицами - неверный глобальный идентификатор:"),
          QStringLiteral("               ЦЕЛОСТНОСТНОСТЬ СВЯЗЕЙ ВОССТАНОВЛЕНА")}},
        {"above", 900, 900, {devicesFine, fine}},
        {"equal", 500, 500, {devicesFine, fine}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewDatabase t;
        ASSERT_TRUE(t.created);
        const QSqlDatabase db = t.open();
        Sql::exec(db, QStringLiteral(
                          "INSERT INTO CARDS (CARD_ID, CARD_NO, CARD_FAM) VALUES (500, 1, 1)"));
        Sql::exec(db, QStringLiteral("UPDATE LIST_EL SET BASE = ? WHERE LIST = 4 AND EL = 2"),
                  {c.base});
        // abnormal starts as true, so CheckIntegrity must clear it itself.
        bool abnormal = true;
        EXPECT_EQ(CheckIntegrity(db, &abnormal), c.log);
        EXPECT_FALSE(abnormal);
        EXPECT_EQ(productCounter(db), c.expected);
    }
}

TEST(Maintenance, IntegrityMendsOrphanPassesAndAccessRows)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    const QSqlDatabase db = t.open();
    Sql::exec(db, QStringLiteral("INSERT INTO STAFF (STAFF_ID, LAST_NAME) VALUES (10, ?)"),
              {QStringLiteral("Иванов")});
    Sql::exec(db, QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM) VALUES "
                                 "(1, 10, 1, 1), (2, 11, 2, 1)"));
    Sql::exec(db, QStringLiteral("INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) VALUES "
                                 "(77, 1, 1, 0)"));
    Sql::exec(db, QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) VALUES "
                                 "(77, 10, 1, 0)"));
    // The counter is set above every card, so only the link problems show in the log.
    Sql::exec(db, QStringLiteral("UPDATE LIST_EL SET BASE = 1000 WHERE LIST = 4 AND EL = 2"));
    const QStringList log = CheckIntegrity(db);
    EXPECT_EQ(log,
              (QStringList{QStringLiteral("Обнаружены ссылки на несуществующие устройства"),
                           QStringLiteral("               УСПЕШНО УДАЛЕНЫ"),
                           QStringLiteral("Внутренние связи между таблицами - нет нарушений")}));
    // Card 1's staff 10 exists and stays; card 2 points at staff 11, which does not exist, and its
    // STAFF becomes NULL. The access rows for device 77 are deleted along with the other
    // references to devices that do not exist.
    EXPECT_EQ(count(db, QStringLiteral("SELECT STAFF FROM CARDS WHERE CARD_ID = 1")), 10);
    EXPECT_TRUE(
        Sql::scalar(db, QStringLiteral("SELECT STAFF FROM CARDS WHERE CARD_ID = 2")).isNull());
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM CARD_LIST")), 0);
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM STAFF_LIST")), 0);
}

TEST(Maintenance, ClearJournalDeletesBeforeTheDateOnly)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    const QSqlDatabase db = t.open();
    addEvent(db, 1, QDate(2002, 1, 31));
    addEvent(db, 2, QDate(2002, 2, 1));
    addEvent(db, 3, QDate(2001, 12, 15));

    // With false as the last argument ClearJournal throws, and none of the three events is
    // deleted.
    EXPECT_THROW(ClearJournal(db, QDate(2002, 2, 1), false), DbError);
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM EVENTS")), 3);

    // With true, only events strictly before 2002-02-01 are deleted: ids 1 and 3 go, and id 2,
    // dated on the cutoff itself, stays.
    EXPECT_EQ(ClearJournal(db, QDate(2002, 2, 1), true), 2);
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM EVENTS")), 1);
    EXPECT_EQ(count(db, QStringLiteral("SELECT EV_ID FROM EVENTS")), 2);
}

// A failure part way through the delete leaves every event in place.
TEST(Maintenance, ClearJournalFailureDeletesNothing)
{
    NewDatabase t;
    ASSERT_TRUE(t.created);
    const QSqlDatabase db = t.open();
    for (int i = 1; i <= 5; ++i)
        addEvent(db, i, QDate(2002, 1, i));
    // A trigger raises an error when event 4 is deleted, written in each engine's own trigger
    // syntax.
    if (TempHome::serverEngine()) {
        Sql::exec(db, QStringLiteral("CREATE FUNCTION evfail() RETURNS trigger LANGUAGE plpgsql "
                                     "AS $$ BEGIN IF OLD.ev_id = 4 THEN RAISE EXCEPTION "
                                     "'injected'; END IF; RETURN OLD; END $$"));
        Sql::exec(db, QStringLiteral("CREATE TRIGGER evfail BEFORE DELETE ON events FOR EACH "
                                     "ROW EXECUTE FUNCTION evfail()"));
    } else {
        Sql::exec(db, QStringLiteral("CREATE TRIGGER EVFAIL BEFORE DELETE ON EVENTS WHEN "
                                     "OLD.EV_ID = 4 BEGIN SELECT RAISE(ABORT, 'injected'); END"));
    }
    // The 2003-01-01 cutoff covers all five events, so the delete reaches event 4; a count of 5
    // afterwards shows that any rows already deleted were restored.
    EXPECT_THROW(ClearJournal(db, QDate(2003, 1, 1), true), DbError);
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM EVENTS")), 5);
}

TEST(Maintenance, DefaultClearDateIsTheFirstOfTheMonthThirtyDaysAgo)
{
    // 2002-03-15 minus 30 days is 2002-02-13, whose month starts on 2002-02-01; 2002-01-10 minus
    // 30 days is 2001-12-11, which gives 2001-12-01 across the year boundary.
    EXPECT_EQ(DefaultJournalClearDate(QDate(2002, 3, 15)), QDate(2002, 2, 1));
    EXPECT_EQ(DefaultJournalClearDate(QDate(2002, 1, 10)), QDate(2001, 12, 1));
}

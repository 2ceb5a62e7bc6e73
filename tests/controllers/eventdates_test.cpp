/*
 * Checks that journal events whose date cannot exist are stored rather than dropped, by driving a
 * controller simulator process through the real read path into a temporary database. The fixture
 * creates the database, opens it under the alias dates, starts the driver process with no delay,
 * connects to it and registers device 2, whose id later appears in each stored row. Its event
 * helper queues one raw record at that controller. Its rows, count and columns helpers read the
 * database back as text. Each test then reads the journal and checks the stored rows, the period
 * queries and the journal views.
 */
#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

#include "controllers/dmf.h"
#include "controllers/engine.h"
#include "controllers/stringlistlog.h"
#include "database/dbengine.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "database/tablecheck.h"
#include "events/eventjournal.h"
#include "events/journaldataset.h"
#include "support/driverprocess.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

// Events that come from a controller with an impossible date, through the real read path into
// the database: every one is kept, none falls in a period, the read says so, and the journal
// finds them.
namespace {

const QDate Day(2024, 3, 5);

// One impossible date: a label for failure messages, the six fields fed to the controller, and the
// exact text expected in the stored raw date column.
struct BadDate
{
    const char* what;
    int second, minute, hour, day, month, year;
    const char* raw; // RAW_DATE as stored
};

const BadDate BadDates[] = {
    {"year 10000", 0, 0, 12, 5, 3, 10000, "05.03.10000 12:00:00"},
    {"the largest year", 0, 0, 12, 5, 3, 2147483647, "05.03.2147483647 12:00:00"},
    {"a negative year", 0, 0, 12, 5, 3, -5, "05.03.-5 12:00:00"},
    {"year 0", 0, 0, 12, 5, 3, 0, "05.03.0 12:00:00"},
    {"month 13", 0, 0, 12, 5, 13, 2024, "05.13.2024 12:00:00"},
    {"day 0", 0, 0, 12, 0, 3, 2024, "00.03.2024 12:00:00"},
    {"29 February of a common year", 0, 0, 12, 29, 2, 2023, "29.02.2023 12:00:00"},
    {"hour 25", 0, 0, 25, 5, 3, 2024, "05.03.2024 25:00:00"},
    {"minute 60", 0, 60, 12, 5, 3, 2024, "05.03.2024 12:60:00"},
    {"a negative second", -1, 0, 12, 5, 3, 2024, "05.03.2024 12:00:-1"},
};

class EventDates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture's TempHome member is built before SetUp runs, so the database file must
        // exist here before the alias is opened.
        ASSERT_FALSE(m_home.createDatabase().isEmpty());
        m_db = DbEngine::openAlias(QStringLiteral("dates"), QStringLiteral("SCD77"));
        m_dmf.setDatabase(m_db);
        ASSERT_TRUE(m_driver.started()) << m_driver.output().toStdString();
        ASSERT_EQ(ConnectDriver(m_driver.computer(), 1), 0);
        NewDevice d;
        d.code = QStringLiteral("2");
        d.name = QStringLiteral("Дверь");
        d.type = 151;
        d.reader = 123;
        d.cardCap = 2000;
        // The returned device id is kept because the stored events refer to it in their DEVICE
        // column.
        m_device = m_dmf.AddDevice(d);
    }
    void TearDown() override
    {
        // Every handle to the connection is dropped, in the DMF and in the fixture, before the
        // alias is closed, so that no copy of it outlives the close.
        DisconnectDriver();
        m_dmf.setDatabase(QSqlDatabase());
        m_db = QSqlDatabase();
        DbEngine::close(QStringLiteral("dates"));
    }

    // One raw journal record at controller 2.
    void event(int second, int minute, int hour, int day, int month, int year, int number)
    {
        QStringList a{QStringLiteral("event"), QStringLiteral("2")};
        // The six date fields come first in the order second, minute, hour, day, month, year. Four
        // fixed values follow, and the event number goes last; that number comes back in the NCARD
        // column.
        for (int v : {second, minute, hour, day, month, year, 2, 0, 65, 1, number})
            a << QString::number(v);
        QString text;
        ASSERT_EQ(DriverControl(a, text), 0) << text.toStdString();
    }
    // Each good event lands at 10:30:00 on Day, so it falls inside every period that contains Day.
    void goodEvent(int number) { event(0, 30, 10, Day.day(), Day.month(), Day.year(), number); }
    void badEvent(const BadDate& b, int number)
    {
        event(b.second, b.minute, b.hour, b.day, b.month, b.year, number);
    }
    // Each result row becomes its columns joined by single spaces, with "-" for SQL NULL. For
    // example, an impossible event becomes "- - <device> 05.13.2024 12:00:00".
    QStringList rows(const QString& sql, const QVariantList& params = {})
    {
        QStringList out;
        QSqlQuery q = Sql::exec(m_db, sql, params);
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i)
                cols << (q.value(i).isNull() ? QStringLiteral("-") : q.value(i).toString());
            out << cols.join(QLatin1Char(' '));
        }
        return out;
    }
    int count(const QString& sql, const QVariantList& params = {})
    {
        return Sql::scalar(m_db, sql, params).toInt();
    }
    // Names are upper-cased because the column case reported for EVENTS may differ between
    // database engines.
    QStringList columns()
    {
        QStringList out;
        for (const QString& c : DbEngine::dialect(m_db).columnNames(m_db, QStringLiteral("EVENTS")))
            out << c.toUpper();
        return out;
    }

    TempHome m_home;
    ScriptedMessageService m_msg;
    DriverProcess m_driver{{QStringLiteral("--delay"), QStringLiteral("0")}};
    QSqlDatabase m_db;
    TDMF m_dmf;
    int m_device = 0;
};

} // namespace

// Both ways a journal is read into the database: every controller at once (the log window's
// job) and one controller (the monitor's, acsctl's).
TEST_F(EventDates, ImpossibleDatesAreKeptOutsideEveryPeriodAndReported)
{
    // The test first pins down the text for result 27, so that the log check further down looks
    // for the real message.
    const QString readFailed = DriverErrorText(27);
    ASSERT_EQ(readFailed, QStringLiteral("Неверная дата (время) в записи журнала событий"));
    // The counter starts at 100 and each round uses three numbers: good, bad, good. In the first
    // round these are 101, 102 and 103, so the bad event is always number - 1 once the round ends.
    int number = 100, stored = 0;
    QStringList raws;
    for (const BadDate& b : BadDates) {
        // Every bad date is read twice, once through ReadAllEvents and once through
        // ReadAndStoreEvents for controller 2, so both read paths are exercised.
        for (const bool all : {true, false}) {
            const std::string what = std::string(b.what) + (all ? ", all controllers" : ", one");
            m_msg.clear();
            goodEvent(++number);
            badEvent(b, ++number);
            goodEvent(++number);
            StringListLog log;
            if (all) {
                m_dmf.ReadAllEvents(&log);
                EXPECT_EQ(m_dmf.failures(), 1) << what;
            } else {
                EXPECT_EQ(m_dmf.ReadAndStoreEvents(2, &log), 27) << what;
            }
            EXPECT_TRUE(log.lines().join(QLatin1Char('\n')).contains(readFailed)) << what;
            // Besides the log line, the failure must also reach the message service as a
            // class-and-message report.
            EXPECT_TRUE(m_msg.saw(QStringLiteral("Class: "))) << what;
            // Nothing lost: the three are in, the impossible one without a date.
            stored += 3;
            // The count is cumulative over all rounds, which proves no earlier round's rows were
            // replaced or lost.
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVENTS")), stored) << what;
            EXPECT_EQ(
                rows(QStringLiteral("SELECT EV_DATE, EV_TIME, DEVICE, RAW_DATE FROM EVENTS "
                                    "WHERE NCARD = ?"),
                     {number - 1}),
                QStringList{
                    QStringLiteral("- - %1 %2").arg(m_device).arg(QString::fromLatin1(b.raw))})
                << what;
            raws << QString::fromLatin1(b.raw);
        }
    }
    // No event may be diverted to the rejected spool file. A size of zero or less, where a missing
    // file reports -1, counts as empty.
    EXPECT_TRUE(QFile(m_home.file(QStringLiteral("spool/rejected.txt"))).size() <= 0);

    // In no period, however wide; the good ones in theirs.
    const int good = stored / 3 * 2;
    const struct
    {
        QDate from, to;
        int expected;
    } periods[] = {
        {QDate(1, 1, 1), QDate(9999, 12, 31), good},
        {Day, Day, good},
        {Day.addDays(1), QDate(9999, 12, 31), 0},
        {QDate(1, 1, 1), Day.addDays(-1), 0},
    };
    // Each period is counted both with plain SQL and through EventJournal, and the two must agree.
    // Even the widest range, year 1 to 9999, holds only the 40 good events.
    for (const auto& p : periods) {
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVENTS WHERE EV_DATE BETWEEN ? AND ?"),
                        {p.from, p.to}),
                  p.expected)
            << p.from.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(EventJournal(m_db).count(p.from, p.to), p.expected);
    }
    // A NULL EV_DATE fails both comparisons, so this also proves that no impossible date was
    // stored as some sentinel outside the calendar range.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVENTS WHERE EV_DATE < ? OR EV_DATE > ?"),
                    {QDate(1, 1, 1), QDate(9999, 12, 31)}),
              0);

    // The journal lists them on their own, marked with what the controller gave.
    JournalDataSet data(m_db);
    data.open(Day, Day);
    EXPECT_EQ(data.count(), good);
    // With bad dates switched on, the same Day to Day view shows only the 20 undated events, not
    // the 40 good ones.
    data.setBadDates(true);
    EXPECT_EQ(data.count(), stored / 3);
    QStringList shown;
    QSqlQuery q = data.query();
    while (q.next()) {
        const QVariantList row = EventJournal::rowOf(q);
        EXPECT_FALSE(row[EventJournal::EvDate].toDate().isValid());
        const QVariantList cells = EventJournal::shownValues(row);
        shown << cells[1].toString() + QLatin1Char(' ') + cells[2].toString();
    }
    QStringList marked;
    // Each raw string is split at its first space and both halves are marked with "!". For
    // example, "05.03.10000 12:00:00" becomes "!05.03.10000 !12:00:00", which must match the shown
    // date and time cells in order.
    for (const QString& r : raws)
        marked << QStringLiteral("!") + r.section(QLatin1Char(' '), 0, 0) + QStringLiteral(" !") +
                      r.section(QLatin1Char(' '), 1);
    EXPECT_EQ(shown, marked);
}

// A database made before the raw date was kept: the column is added in place, by the first
// journal stored into it and by the check when a database is opened, on either engine.
TEST_F(EventDates, OlderDatabaseGetsTheColumnInPlace)
{
    // Dropping the column imitates an older database before any event has been stored.
    Sql::exec(m_db, QStringLiteral("ALTER TABLE EVENTS DROP COLUMN RAW_DATE"));
    ASSERT_FALSE(columns().contains(QStringLiteral("RAW_DATE")));
    goodEvent(1);
    // BadDates[4] is month 13, so the read must both restore the column and fill it for event 2
    // only, while good event 1 keeps NULL there.
    badEvent(BadDates[4], 2);
    EXPECT_EQ(m_dmf.ReadAndStoreEvents(2, nullptr), 27);
    EXPECT_TRUE(columns().contains(QStringLiteral("RAW_DATE")));
    EXPECT_EQ(
        rows(QStringLiteral("SELECT NCARD, EV_DATE, RAW_DATE FROM EVENTS ORDER BY NCARD")),
        (QStringList{QStringLiteral("1 2024-03-05 -"), QStringLiteral("2 - 05.13.2024 12:00:00")}));

    // The column is dropped a second time to show that the table check on its own restores it, and
    // that the two stored rows survive the change.
    Sql::exec(m_db, QStringLiteral("ALTER TABLE EVENTS DROP COLUMN RAW_DATE"));
    QString message;
    EXPECT_TRUE(CheckExistTables77(m_db, message)) << message.toStdString();
    EXPECT_TRUE(columns().contains(QStringLiteral("RAW_DATE")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVENTS")), 2);
}

/*
 * Tests MonitorCore, the logic behind the monitor area without widgets, together with
 * MonitorStateLog and SendTimeEnv, against the driver service the fixture starts. SetUp builds the
 * core on the test database, loads the controller list and attaches it to the driver, and the
 * attach must return 0. Each test steers the simulated controllers with control messages and calls
 * pollAll to refresh the core's flags and texts. It then checks those, the service's replies and
 * table contents. Two helpers install triggers that make a table refuse writes, in the server
 * engine's syntax or the other engine's, to show what is kept when the database fails.
 */
#include <QFile>
#include <gtest/gtest.h>

#include "access/devicestatequery.h"
#include "app/appsettings.h"
#include "controllers/dmf.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"
#include "database/lists.h"
#include "database/sqlexec.h"
#include "monitor/monitorcore.h"
#include "monitor/monitorfixture.h"
#include "monitor/monitorstatelog.h"
#include "monitor/sendtimeenv.h"

// The monitor's logic against the real driver service.
namespace {

class MonitorCoreTest : public MonitorTest
{
protected:
    void SetUp() override
    {
        MonitorTest::SetUp();
        startDriver();
        m_core = std::make_unique<MonitorCore>(m_db);
        m_core->load();
        // ASSERT stops the test here if the controllers cannot be attached, before any poll.
        ASSERT_EQ(m_core->attachDriverList(), 0);
    }
    void TearDown() override
    {
        m_core.reset();
        MonitorTest::TearDown();
    }
    // Looks a controller up by its number through rowOfNumber, not by row.
    const MonitoredController& ctl(int number) { return m_core->at(m_core->rowOfNumber(number)); }

    std::unique_ptr<MonitorCore> m_core;
};

TEST_F(MonitorCoreTest, FaultIsShownRestoredWithTheStoredBytesAndClears)
{
    const QString before = control1(QStringLiteral("params 3"));
    control1(QStringLiteral("fault 3 on"));
    ASSERT_EQ(m_core->pollAll(), 0);
    EXPECT_TRUE(ctl(3).fault());
    EXPECT_TRUE(ctl(3).stateText().startsWith(QStringLiteral("Сбой")));
    // After the poll, only controller 3's row is due for restore.
    const QList<int> rows = m_core->restoreRows();
    ASSERT_EQ(rows, QList<int>{m_core->rowOfNumber(3)});
    EXPECT_EQ(m_core->restore(rows.first()), 0);
    // Restored once per poll: the same fault is not sent again before the next poll.
    EXPECT_TRUE(m_core->restoreRows().isEmpty());
    EXPECT_EQ(control1(QStringLiteral("params 3")), before);
    ASSERT_EQ(m_core->pollAll(), 0);
    EXPECT_TRUE(ctl(3).stateText().startsWith(QStringLiteral("Норма")));
}

TEST_F(MonitorCoreTest, MissingDeviceRowIsSkippedWithALine)
{
    control1(QStringLiteral("fault 5 on"));
    ASSERT_EQ(m_core->pollAll(), 0);
    const QString before = control1(QStringLiteral("params 5"));
    // With its device row recoded, restore returns 0 and adds one log line. It leaves the
    // parameters as they were, and the fault flag stays set.
    Sql::exec(m_db, QStringLiteral("UPDATE DEVICES SET CODE = ? WHERE DEVICE_ID = ?"),
              {QStringLiteral("77"), ctl(5).deviceId});
    QStringList log;
    EXPECT_EQ(m_core->restore(m_core->rowOfNumber(5), &log), 0);
    EXPECT_EQ(log.size(), 1);
    EXPECT_EQ(control1(QStringLiteral("params 5")), before);
    EXPECT_TRUE(ctl(5).fault());
}

TEST_F(MonitorCoreTest, LostLinkShowsTheErrorAndNoEventsOrFault)
{
    control1(QStringLiteral("present 1 1 12 345"));
    ASSERT_EQ(m_core->pollAll(), 0);
    ASSERT_TRUE(ctl(1).hasEvents());
    m_driver.reset(); // the service goes away
    // The poll fails as a whole. Every controller then shows the driver's error text for that
    // result and no events, fault, alarm or mode, so the journal reader and the restore pass have
    // nothing to do.
    const int r = m_core->pollAll();
    EXPECT_NE(r, 0);
    for (const MonitoredController& c : m_core->controllers()) {
        EXPECT_FALSE(c.hasEvents());
        EXPECT_FALSE(c.fault());
        EXPECT_FALSE(c.alarm());
        EXPECT_TRUE(c.modeText().isEmpty());
        EXPECT_EQ(c.stateText(), DriverErrorText(r));
    }
    EXPECT_EQ(m_core->nextJournalRow(), -1);
    EXPECT_TRUE(m_core->restoreRows().isEmpty());
}

TEST_F(MonitorCoreTest, ModeGoesToEverySelectedAndGuardOnlyToLocks)
{
    QList<int> all;
    for (int i = 0; i < m_core->count(); ++i)
        all << i;
    // Mode 2 reads back as closed. Mode 4 is taken only by controllers 1 and 4, even when every
    // row is given.
    EXPECT_EQ(m_core->setMode(
                  {m_core->rowOfNumber(1), m_core->rowOfNumber(2), m_core->rowOfNumber(3)}, 2),
              0);
    ASSERT_EQ(m_core->pollAll(), 0);
    for (int n : {1, 2, 3})
        EXPECT_EQ(ctl(n).modeText(), QStringLiteral("Закрыто")) << n;
    EXPECT_EQ(m_core->setMode(all, 4), 0);
    ASSERT_EQ(m_core->pollAll(), 0);
    for (int n : {1, 4})
        EXPECT_EQ(ctl(n).mode, 4) << n;
    for (int n : {2, 3, 5})
        EXPECT_NE(ctl(n).mode, 4) << n;
}

TEST_F(MonitorCoreTest, AlarmButtonsFollowTheLocks)
{
    // At the start the system raise is enabled and the drop is not. Raising controller 1 alone
    // enables the drop, a system raise also alarms controller 4 and disables the raise, and a
    // system drop disables the drop again.
    EXPECT_TRUE(m_core->systemRaiseEnabled());
    EXPECT_FALSE(m_core->systemDropEnabled());
    ASSERT_EQ(m_core->alarm(m_core->rowOfNumber(1), true), 0);
    EXPECT_TRUE(m_core->systemRaiseEnabled());
    EXPECT_TRUE(m_core->systemDropEnabled());
    ASSERT_EQ(m_core->systemAlarm(true), 0);
    ASSERT_EQ(m_core->pollAll(), 0);
    EXPECT_TRUE(ctl(4).alarm());
    EXPECT_FALSE(m_core->systemRaiseEnabled());
    EXPECT_TRUE(m_core->systemDropEnabled());
    ASSERT_EQ(m_core->systemAlarm(false), 0);
    ASSERT_EQ(m_core->pollAll(), 0);
    EXPECT_FALSE(m_core->systemDropEnabled());
}

TEST_F(MonitorCoreTest, JournalIsReadStoredAndTheBitCleared)
{
    control1(QStringLiteral("present 1 1 12 345"));
    ASSERT_EQ(m_core->pollAll(), 0);
    // Controller 1 is the next journal row. Reading it through a TDMF with a spool directory
    // stores the event and clears the events flag, which the next poll confirms.
    const int row = m_core->nextJournalRow();
    ASSERT_EQ(row, m_core->rowOfNumber(1));
    TDMF dmf(m_db);
    dmf.setSpoolDir(m_home.makeDir(QStringLiteral("spool")));
    EXPECT_EQ(m_core->readJournal(row, dmf), 0);
    EXPECT_FALSE(ctl(1).hasEvents());
    EXPECT_GE(scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTS WHERE NCARD = 345")).toInt(), 1);
    ASSERT_EQ(m_core->pollAll(), 0);
    EXPECT_FALSE(ctl(1).hasEvents());
}

TEST_F(MonitorCoreTest, EventsOfAFaultyControllerWaitForTheFaultToClear)
{
    control1(QStringLiteral("present 1 1 12 345"));
    control1(QStringLiteral("fault 1 on"));
    ASSERT_EQ(m_core->pollAll(), 0);
    // A controller in fault is not offered for journal reading, even with events present.
    EXPECT_EQ(m_core->nextJournalRow(), -1);
}

TEST_F(MonitorCoreTest, ReloadSendsTheWholeRecordedList)
{
    const int dev = deviceOfCode(2);
    addCards(dev, 300);
    EXPECT_EQ(m_core->reloadCards(m_core->rowOfNumber(2)), 0);
    const QString held = control1(QStringLiteral("cards 2"));
    EXPECT_EQ(held.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 300);
}

// The monitor's card grid and the access area's loaded passes name a holder alike (surname,
// name, patronymic, a missing part left out; a free pass has no name), each in its own order.
TEST_F(MonitorCoreTest, LoadedCardsNameTheHolderAsTheAccessAreaDoes)
{
    struct Case
    {
        int cardNo, cardFam;
        QVariant last, first, patronomic; // an invalid last name: a free pass
        QString name;
    };
    // Each case gives a card number, a family and a holder. An empty first name is left out like a
    // missing one, and a case without a last name gets no STAFF row.
    const QList<Case> cases = {
        {2, 1, QStringLiteral("Петров"), QStringLiteral("Пётр"), QStringLiteral("Петрович"),
         QStringLiteral("Петров Пётр Петрович")},
        {1, 2, QStringLiteral("Сидоров"), QVariant(), QStringLiteral("Ильич"),
         QStringLiteral("Сидоров Ильич")},
        {3, 3, QStringLiteral("Кузнецов"), QString(""), QVariant(), QStringLiteral("Кузнецов")},
        {4, 0, QVariant(), QVariant(), QVariant(), QString()},
    };
    const int dev = deviceOfCode(2);
    // Turns an invalid QVariant into a null string, so the insert writes NULL rather than an
    // untyped value.
    const auto text = [](const QVariant& v) {
        return v.isValid() ? v : QVariant(QMetaType::fromType<QString>());
    };
    Lists lists(m_db);
    for (const Case& c : cases) {
        // A null int, so STAFF stays NULL for a free pass.
        QVariant staff(QMetaType::fromType<int>());
        if (c.last.isValid()) {
            staff = lists.NextProductId();
            Sql::exec(m_db,
                      QStringLiteral("INSERT INTO STAFF (STAFF_ID, TAB_NO, LAST_NAME, FIRST_NAME, "
                                     "PATRONOMIC) VALUES (?, ?, ?, ?, ?)"),
                      {staff, staff.toString(), c.last, text(c.first), text(c.patronomic)});
        }
        const int card = lists.NextProductId();
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, VALID, "
                                 "IS_DEL) VALUES (?, ?, ?, ?, ?, ?)"),
                  {card, staff, c.cardNo, c.cardFam, true, false});
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) VALUES (?, ?, "
                                 "?, ?)"),
                  {dev, card, 0, 0});
    }
    QStringList monitor, area;
    // The core sorts by number, so numbers 1 to 4 give 2/1, 1/2, 3/3, 0/4. The access area sorts
    // by family and then number, giving 0/4, 1/2, 2/1, 3/3. The free pass ends with an empty name
    // after the space.
    for (const MonitorCore::CardRow& r : m_core->cards(dev, MonitorCore::CardOrder::Number))
        monitor << QStringLiteral("%1/%2 %3").arg(r.cardFam).arg(r.cardNo).arg(r.name);
    for (const DeviceCardRow& r : DeviceStateQuery(m_db).cardsAt(dev))
        area << QStringLiteral("%1/%2 %3").arg(r.cardFam).arg(r.cardNo).arg(r.name);
    EXPECT_EQ(monitor, (QStringList{QStringLiteral("2/1 Сидоров Ильич"),
                                    QStringLiteral("1/2 Петров Пётр Петрович"),
                                    QStringLiteral("3/3 Кузнецов"), QStringLiteral("0/4 ")}));
    EXPECT_EQ(area,
              (QStringList{QStringLiteral("0/4 "), QStringLiteral("1/2 Петров Пётр Петрович"),
                           QStringLiteral("2/1 Сидоров Ильич"), QStringLiteral("3/3 Кузнецов")}));
}

TEST_F(MonitorCoreTest, BanInOneControllerIsRecordedTogether)
{
    const int dev = deviceOfCode(1);
    const int card = addCards(dev, 3);
    ASSERT_EQ(m_core->reloadCards(m_core->rowOfNumber(1)), 0);
    // An empty string means no error. The card is then invalid in CARDS, its CARD_LIST access is
    // 1, and the service's list shows access 1 on its line.
    EXPECT_EQ(m_core->banInDevice(m_core->rowOfNumber(1), card), QString());
    EXPECT_FALSE(
        scalar(QStringLiteral("SELECT VALID FROM CARDS WHERE CARD_ID = ?"), {card}).toBool());
    EXPECT_EQ(scalar(QStringLiteral("SELECT ACCS FROM CARD_LIST WHERE CARD = ?"), {card}).toInt(),
              1);
    EXPECT_TRUE(control1(QStringLiteral("cards 1")).contains(QStringLiteral("12 1002 1")));
}

TEST_F(MonitorCoreTest, BanInTheSystemWritesAProtocol)
{
    const int card = addCards(deviceOfCode(1), 1, 5000);
    Sql::exec(
        m_db,
        QStringLiteral("INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) VALUES (?, ?, 0, 0)"),
        {deviceOfCode(3), card});
    // The card is held by controllers 1 and 3, so the protocol has two lines ending with the
    // banned text, and both CARD_LIST rows get access 1.
    const QStringList lines = m_core->banInSystem(card);
    EXPECT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
    for (const QString& l : lines)
        EXPECT_TRUE(l.endsWith(QStringLiteral(": запрещена")));
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM CARD_LIST WHERE CARD = ? AND ACCS = 1"), {card})
            .toInt(),
        2);
}

// A controller that does not take the ban keeps it pending; the first poll that finds it
// well again sends it.
TEST_F(MonitorCoreTest, BanAControllerMissedGoesWithTheNextPoll)
{
    const int gate = deviceOfCode(3);
    const int card = addCards(deviceOfCode(1), 1, 5000);
    Sql::exec(
        m_db,
        QStringLiteral("INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) VALUES (?, ?, 0, 0)"),
        {gate, card});
    ASSERT_EQ(m_core->reloadCards(m_core->rowOfNumber(3)), 0);
    control1(QStringLiteral("fault 3 on"));
    ASSERT_EQ(m_core->pollAll(), 0);
    // Controller 3 is in fault at ban time. The protocol promises the ban at the next contact, the
    // service still holds access 0, and one ACSBAN row waits.
    const QStringList lines = m_core->banInSystem(card);
    const QString name = ctl(3).name;
    EXPECT_TRUE(lines.contains(
        name + QStringLiteral(": запрет будет передан при следующем обращении к контроллеру")))
        << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(control1(QStringLiteral("cards 3")).trimmed(), QStringLiteral("12 5000 0"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ACSBAN")).toInt(), 1);

    ASSERT_EQ(m_core->pollAll(), 0); // still in fault: nothing sent, nothing held up
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ACSBAN")).toInt(), 1);
    control1(QStringLiteral("fault 3 off"));
    // The first poll with the fault cleared sends the ban: access 1 in the service and in
    // CARD_LIST, and ACSBAN empty.
    ASSERT_EQ(m_core->pollAll(), 0);
    EXPECT_EQ(control1(QStringLiteral("cards 3")).trimmed(), QStringLiteral("12 5000 1"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ACSBAN")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ACCS FROM CARD_LIST WHERE DEVICE = ? AND CARD = ?"),
                     {gate, card})
                  .toInt(),
              1);
}

} // namespace

namespace {

// Makes every update of CARD_LIST fail, as a database that refuses the write would.
void refuseCardListUpdates(const QSqlDatabase& db)
{
    // The server engine needs a PL/pgSQL trigger function, while the other branch raises inside
    // the trigger body itself.
    if (TempHome::serverEngine()) {
        Sql::exec(db, QStringLiteral("CREATE FUNCTION refuse_update() RETURNS trigger AS $$ BEGIN "
                                     "RAISE EXCEPTION 'refused'; END $$ LANGUAGE plpgsql"));
        Sql::exec(db, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON CARD_LIST FOR EACH "
                                     "ROW EXECUTE FUNCTION refuse_update()"));
    } else {
        Sql::exec(db, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON CARD_LIST BEGIN "
                                     "SELECT RAISE(ABORT, 'refused'); END"));
    }
}

TEST_F(MonitorCoreTest, BanTheDatabaseRefusesIsTakenBackInTheController)
{
    const int card = addCards(deviceOfCode(1), 1, 7000);
    ASSERT_EQ(m_core->reloadCards(m_core->rowOfNumber(1)), 0);
    refuseCardListUpdates(m_db);
    // The ban reaches the controller first and the database update then fails. The error names
    // both the failed record and the withdrawn ban, the card stays valid, and the service's list
    // shows access 0 again.
    EXPECT_EQ(m_core->banInDevice(m_core->rowOfNumber(1), card),
              QStringLiteral("Запрет карты не удалось зафиксировать в БД\nЗапрет в контроллере "
                             "отменен"));
    // Both updates or neither.
    EXPECT_TRUE(
        scalar(QStringLiteral("SELECT VALID FROM CARDS WHERE CARD_ID = ?"), {card}).toBool());
    EXPECT_EQ(control1(QStringLiteral("cards 1")).trimmed(), QStringLiteral("12 7000 0"));
}

} // namespace

namespace {

// Makes every insert into the table fail, as a database that refuses the write would.
void refuseInserts(const QSqlDatabase& db, const QString& table, bool on)
{
    // The trigger is named after the table, so EVENTS gives refuse_events, and turning it off
    // drops that same name.
    const QString trigger = QStringLiteral("refuse_") + table.toLower();
    if (TempHome::serverEngine()) {
        if (on) {
            // CREATE OR REPLACE lets the function be made again for another table or another call.
            Sql::exec(db, QStringLiteral("CREATE OR REPLACE FUNCTION refuse_insert() RETURNS "
                                         "trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$ "
                                         "LANGUAGE plpgsql"));
            Sql::exec(db, QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW "
                                         "EXECUTE FUNCTION refuse_insert()")
                              .arg(trigger, table));
        } else {
            Sql::exec(db, QStringLiteral("DROP TRIGGER %1 ON %2").arg(trigger, table));
        }
    } else if (on) {
        Sql::exec(db, QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 BEGIN SELECT "
                                     "RAISE(ABORT, 'refused'); END")
                          .arg(trigger, table));
    } else {
        Sql::exec(db, QStringLiteral("DROP TRIGGER %1").arg(trigger));
    }
}

TEST_F(MonitorCoreTest, JournalTheDatabaseRefusesStaysInTheSpoolAndIsStoredLater)
{
    TDMF dmf(m_db);
    dmf.setSpoolDir(m_home.makeDir(QStringLiteral("spool")));
    control1(QStringLiteral("present 1 1 12 345"));
    ASSERT_EQ(m_core->pollAll(), 0);
    // With EVENTS refusing inserts, the journal read leaves the record in the spool and EVENTS
    // stays empty.
    refuseInserts(m_db, QStringLiteral("EVENTS"), true);
    m_core->readJournal(m_core->rowOfNumber(1), dmf);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTS")).toInt(), 0);
    refuseInserts(m_db, QStringLiteral("EVENTS"), false);
    ASSERT_EQ(m_core->pollAll(), 0);
    // ReplaySpool stores the spooled record, and a journal row still offered is read again. The
    // count must be exactly one, so the record is not stored twice.
    dmf.ReplaySpool(nullptr);
    const int row = m_core->nextJournalRow();
    if (row >= 0)
        m_core->readJournal(row, dmf);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTS WHERE NCARD = 345")).toInt(), 1);
}

TEST_F(MonitorCoreTest, StateLogRecordsTransitionsAndKeepsWhatTheDatabaseRefused)
{
    // Each observe compares the controllers with what was seen last. Entries the database refused
    // stay pending and are written with the next observe that succeeds.
    MonitorStateLog log(m_db);
    // Every controller in order at first sight: nothing to record.
    EXPECT_TRUE(log.observe(m_core->controllers()).isEmpty());
    EXPECT_TRUE(log.recent(10).isEmpty());
    refuseInserts(m_db, QStringLiteral("MONITOR_LOG"), true);
    control1(QStringLiteral("fault 3 on"));
    ASSERT_EQ(m_core->pollAll(), 0);
    const QList<MonitorStateLog::Entry> fault = log.observe(m_core->controllers());
    ASSERT_EQ(fault.size(), 1);
    EXPECT_EQ(fault[0].deviceId, ctl(3).deviceId);
    EXPECT_EQ(fault[0].condition, MonitorStateLog::Condition::Fault);
    EXPECT_EQ(log.pending(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM MONITOR_LOG")).toInt(), 0);
    // The same state again is no transition.
    EXPECT_TRUE(log.observe(m_core->controllers()).isEmpty());
    refuseInserts(m_db, QStringLiteral("MONITOR_LOG"), false);
    control1(QStringLiteral("fault 3 off"));
    ASSERT_EQ(m_core->pollAll(), 0);
    EXPECT_EQ(log.observe(m_core->controllers()).size(), 1);
    EXPECT_EQ(log.pending(), 0);
    const QList<MonitorStateLog::Entry> stored = log.recent(10);
    // recent lists the newest first: the normal entry, then the fault under controller 3's name,
    // dated today.
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].text, QStringLiteral("Норма"));
    EXPECT_EQ(stored[1].text, QStringLiteral("Сбой"));
    EXPECT_EQ(stored[1].name, ctl(3).name);
    EXPECT_EQ(stored[1].at.date(), QDate::currentDate());
}

// The time send: who asked decides which boxes appear; a failure box never stacks on another.
TEST_F(MonitorCoreTest, TimeSendShowsWhatItsCallerAskedForAndOneBoxAtATime)
{
    struct Case
    {
        TimeSendCause cause;
        bool boxAllowed;
        bool box;
    };
    const QString sent = QStringLiteral("Текущее время передано в аппаратуру");
    // Of the three causes, Button alone shows the success box. Start-up and hourly sends succeed
    // silently.
    for (const Case& c :
         {Case{TimeSendCause::Button, true, true}, Case{TimeSendCause::StartUp, true, false},
          Case{TimeSendCause::Hourly, true, false}}) {
        m_msg.clear();
        EXPECT_EQ(SendTimeEnv(DriverGateway::current(), c.cause, c.boxAllowed), 0);
        EXPECT_EQ(m_msg.texts(), c.box ? QStringList{sent} : QStringList{});
    }
    // The link lost: the driver's own result comes back, never a success.
    m_driver.reset();
    // With the link lost, the start-up failure box calls onShow, which runs an hourly send while
    // that box waits. That send also fails but adds no second box, so one error text is recorded.
    int nested = 0;
    m_msg.clear();
    m_msg.onShow = [&](const ScriptedMessageService::Shown&) {
        if (nested == 0) // an hourly tick while the first box waits for the operator
            nested = SendTimeEnv(DriverGateway::current(), TimeSendCause::Hourly);
    };
    const int r = SendTimeEnv(DriverGateway::current(), TimeSendCause::StartUp);
    m_msg.onShow = nullptr;
    EXPECT_NE(r, 0);
    EXPECT_NE(nested, 0);
    EXPECT_EQ(m_msg.texts(), QStringList{DriverErrorText(r)});
    // Another window is modal: an hourly failure stays out of a box.
    m_msg.clear();
    // With boxAllowed false, a failed hourly send returns non-zero and shows nothing.
    EXPECT_NE(SendTimeEnv(DriverGateway::current(), TimeSendCause::Hourly, false), 0);
    EXPECT_TRUE(m_msg.texts().isEmpty());
}

} // namespace

/*
 * Checks automatic configuration against a running driver service, and the deletion of devices
 * that configuration marked absent. The ConfigAuto fixture adds helpers to the shared
 * configuration fixture: run starts a configuration pass, setYear seeds the holiday year, snapshot
 * captures device rows and counters, and acsctl drives the command-line tool. Most tests start the
 * driver, seed rows, run a pass and then compare the database with expected rows or with an
 * earlier snapshot. CancellingWindow is a progress sink that refuses the first step, which is how
 * an operator cancel reaches the configuration code.
 */
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include "configuration/autoconfig.h"
#include "configuration/configfixture.h"
#include "configuration/configlock.h"
#include "configuration/deviceparams.h"
#include "configuration/timezones.h"
#include "controllers/dmf.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"
#include "controllers/progresssink.h"
#include "database/dbengine.h"
#include "database/lists.h"
#include "database/sqlexec.h"

// Auto-configuration against the real driver service, and deleting what it marked absent.
namespace {

class ConfigAuto : public ConfigTest
{
protected:
    // The first MakeAutoConfig argument is the one the cancel case sets to true to get a progress
    // window. It stays false here, so these runs never wait on a sink. dryRun is passed through
    // unchanged.
    AutoConfigResult run(bool dryRun = false)
    {
        return AutoConfig(m_db, DriverGateway::current()).MakeAutoConfig(false, dryRun);
    }
    // Writes the YEAR element of list 9. yearBase() then shows whether a pass reset it to 0, which
    // happens when a controller was added or came back, or left it alone.
    void setYear(int year)
    {
        Sql::exec(m_db, QStringLiteral("UPDATE LIST_EL SET BASE = ? WHERE LIST = 9 AND CODE = ?"),
                  {year, QStringLiteral("YEAR")});
    }
    // Two equal snapshots mean no device row, zone, interval or id counter changed between them.
    // The failure tests rely on this to prove a failed pass wrote nothing.
    QStringList snapshot()
    {
        QStringList rows;
        QSqlQuery q = Sql::exec(m_db, QStringLiteral("SELECT DEVICE_ID, CODE, NAME, ABSENT, "
                                                     "CARDCAP FROM DEVICES ORDER BY DEVICE_ID"));
        while (Sql::next(q))
            rows << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(q.value(0).toInt())
                        .arg(q.value(1).toString(), q.value(2).toString())
                        .arg(q.value(3).toBool())
                        .arg(q.value(4).toInt());
        // The "product" figure is the BASE value of list 4 element 2 read through count, not a row
        // count. The concurrency test shows it ends at the last id handed out (113).
        rows << QStringLiteral("zones %1 intervals %2 product %3")
                    .arg(count(QStringLiteral("SELECT COUNT(*) FROM TZONE")))
                    .arg(count(QStringLiteral("SELECT COUNT(*) FROM TZONELIST")))
                    .arg(count(
                        QStringLiteral("SELECT BASE FROM LIST_EL WHERE LIST = 4 AND EL = 2")));
        return rows;
    }
    // Runs the tool from the temporary home's bin directory and waits up to 30 s. A timeout only
    // records a failure, and the exit code is still returned. Standard output and standard error
    // are joined, so messages on either stream can be matched.
    int acsctl(const QStringList& args, QString* output = nullptr)
    {
        QProcess p;
        p.start(TempHome::binDir() + QStringLiteral("/acsctl"), args);
        EXPECT_TRUE(p.waitForFinished(30000));
        if (output)
            *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    }
};

// Cancels the wait at its first step, as the operator's "Отмена" does.
class CancellingWindow : public IProgressSink
{
public:
    void start(const QString&, int) override { ++started; }
    // Returning false at the first step cancels the wait. The counters let the test check that
    // every start was matched by a finish.
    bool step(int) override { return false; }
    void finish() override { ++finished; }
    int started = 0;
    int finished = 0;
};

} // namespace

TEST_F(ConfigAuto, DemoInstallationBecomesDevicesWithZonesAndParameters)
{
    startDriver();
    setYear(2024);
    const AutoConfigResult r = run();
    ASSERT_EQ(r.outcome, AutoConfigResult::Outcome::Done) << r.lines().join('\n').toStdString();
    EXPECT_EQ(r.controllers, 5);
    // Five controllers take five consecutive ids from the id counter, starting at 106 in a fresh
    // database.
    EXPECT_EQ(r.addedIds, (QList<int>{106, 107, 108, 109, 110}));
    EXPECT_TRUE(r.paramFailures.isEmpty()) << r.paramFailures.join('\n').toStdString();

    struct Expected
    {
        int code;
        const char* name;
        int type, reader, cardCap;
    } expected[] = {
        {1, "Помещение с замком N 1", 151, 123, 1000},
        {2, "ТУРНИКЕТ N 2", 153, 124, 2000},
        {3, "РОТОРНЫЙ ТУРНИКЕТ N 3", 177, 124, 2000},
        {4, "Помещение с замком N 4", 151, 123, 1000},
        {5, "КАЛИТКА БЕЗ ПРИВОДА N 5", 181, 124, 2000},
    };
    const QList<DeviceTypeRow> types = Lists(m_db).LoadDeviceTypes();
    for (const Expected& e : expected) {
        const int id = deviceOfCode(e.code);
        ASSERT_NE(id, 0) << e.code;
        const DeviceRow row = DeviceRows::read(m_db, id);
        EXPECT_EQ(row.name, QString::fromUtf8(e.name));
        EXPECT_EQ(row.type, e.type) << e.name;
        EXPECT_EQ(row.reader, e.reader) << e.name;
        EXPECT_EQ(row.cardCap.toInt(), e.cardCap) << e.name;
        EXPECT_FALSE(row.absent);
        EXPECT_EQ(row.nameIn.toString(), QStringLiteral("Вход"));
        // The zones' mark: the default zones are in the database, not yet in the controller.
        EXPECT_EQ(row.nameOut.toString(), QStringLiteral("1"));
        // Each new device gets its default zones: 9 TZONE rows and 168 TZONELIST rows, the same 9
        // + 168 that CreateDefaultZones returns in the deletion test.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TZONE WHERE DEVICE_ID = ?"), {id}), 9);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TZONELIST WHERE DEVICE_ID = ?"), {id}),
                  168);
        // The controller holds what the database says.
        EXPECT_EQ(heldParams(e.code), DeviceParamRules::fromRow(row, types).text()) << e.name;
    }
    EXPECT_EQ(heldParams(1), QStringLiteral("open=15 unblock=2 signal=1 direction=0 "
                                            "zonecontrol=0 reserved=0"));
    // Adding controllers resets the year base set just before the pass.
    EXPECT_EQ(yearBase(), 0); // new controllers have no holidays yet

    // A repeat finds everything in place and changes nothing.
    setYear(2025);
    // Setting 2025 before the repeat shows that a pass which adds nothing keeps the year base.
    const QStringList before = snapshot();
    const AutoConfigResult again = run();
    ASSERT_EQ(again.outcome, AutoConfigResult::Outcome::Done);
    EXPECT_TRUE(again.plan.added.isEmpty());
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(yearBase(), 2025);
}

TEST_F(ConfigAuto, CodesAreNumbersAndMissingControllersBecomeAbsent)
{
    startDriver();
    setYear(2024);
    // "05" is stored with a leading zero and flagged absent. Because codes compare as numbers,
    // controller 5 matches this row instead of creating a new one.
    const int five = insertDevice(QStringLiteral("05"), QStringLiteral("Калитка"), 181, true);
    const int nine = insertDevice(QStringLiteral("9"), QStringLiteral("Склад"), 151, false);
    const AutoConfigResult r = run();
    ASSERT_EQ(r.outcome, AutoConfigResult::Outcome::Done);
    EXPECT_EQ(r.plan.added.size(), 4); // controller 5 is the row "05"
    // 2 inserted rows plus 4 added controllers give 6.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DEVICES")), 6);
    EXPECT_FALSE(
        scalar(QStringLiteral("SELECT ABSENT FROM DEVICES WHERE DEVICE_ID = ?"), {five}).toBool());
    EXPECT_TRUE(
        scalar(QStringLiteral("SELECT ABSENT FROM DEVICES WHERE DEVICE_ID = ?"), {nine}).toBool());
    // Row "05" was absent and is present again, so the year base drops from 2024 to 0.
    EXPECT_EQ(yearBase(), 0); // a controller came back
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TZONE WHERE DEVICE_ID = ?"), {five}), 9);
    EXPECT_TRUE(r.lines().contains(QStringLiteral("Отсутствует устройство \"Склад\" (номер 9)")))
        << r.lines().join('\n').toStdString();
}

TEST_F(ConfigAuto, DeletingAnAbsentDeviceTakesEverythingOnItAndInvalidatesStaffCards)
{
    // Only the absent device can be deleted. Both devices get the same staff, template and zone
    // rows, so the test can check that deletion touches only rows on the deleted device.
    const int gone = insertDevice(QStringLiteral("9"), QStringLiteral("Склад"), 151, true);
    const int kept = insertDevice(QStringLiteral("1"), QStringLiteral("Дверь"), 151, false);
    Lists lists(m_db);
    const int staff = lists.NextProductId();
    const int card = lists.NextProductId();
    const int other = lists.NextProductId();
    const int event = lists.NextProductId();
    Sql::exec(m_db, QStringLiteral("INSERT INTO STAFF (STAFF_ID, LAST_NAME) VALUES (?, ?)"),
              {staff, QStringLiteral("Иванов")});
    const QString cardSql = QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, "
                                           "VALID, REM) VALUES (?, ?, ?, 1, ?, ?)");
    // Card 10 is listed only on the device to be deleted, and card 11 only on the device that
    // stays.
    Sql::exec(m_db, cardSql, {card, staff, 10, true, QStringLiteral("загружен")});
    Sql::exec(m_db, cardSql, {other, staff, 11, true, QStringLiteral("загружен")});
    for (int dev : {gone, kept}) {
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) "
                                 "VALUES (?, ?, 0, 0)"),
                  {dev, staff});
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO RSHABLON (SHABLON_ID, DEVICE, ACCS, ZONENO) "
                                 "VALUES (?, ?, 0, 0)"),
                  {500, dev});
    }
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) VALUES "
                             "(?, ?, 0, 0)"),
              {gone, card});
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) VALUES "
                             "(?, ?, 0, 0)"),
              {kept, other});
    Sql::exec(m_db, QStringLiteral("INSERT INTO EVENTS (EV_ID, DEVICE, STAFF) VALUES (?, ?, ?)"),
              {event, gone, staff});
    // ERREVENTS references the event on the deleted device, so deleting the device must remove
    // this row as well.
    Sql::exec(m_db, QStringLiteral("INSERT INTO ERREVENTS (EVENTSID) VALUES (?)"), {event});
    for (int dev : {gone, kept})
        ASSERT_EQ(TimeZones::CreateDefaultZones(m_db, dev), 9 + 168);
    TDMF dmf(m_db);

    // A present controller is refused, the absent one goes with everything on it.
    EXPECT_EQ(dmf.DeleteDevice(kept, true), DeviceRepository::RemoveResult::Present);
    EXPECT_EQ(dmf.DeleteDevice(12345, true), DeviceRepository::RemoveResult::NotFound);
    EXPECT_EQ(dmf.DeleteDevice(gone, true), DeviceRepository::RemoveResult::Removed);
    for (const char* table :
         {"DEVICES WHERE DEVICE_ID", "TZONE WHERE DEVICE_ID", "TZONELIST WHERE DEVICE_ID",
          "RSHABLON WHERE DEVICE", "CARD_LIST WHERE DEVICE", "STAFF_LIST WHERE DEVICE",
          "EVENTS WHERE DEVICE"})
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM %1 = ?").arg(QLatin1String(table)), {gone}),
            0)
            << table;
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ERREVENTS")), 0);
    // A card whose only listing was on the deleted device becomes invalid and loses its remark.
    // Card 11, listed on the kept device, stays valid.
    EXPECT_FALSE(
        scalar(QStringLiteral("SELECT VALID FROM CARDS WHERE CARD_ID = ?"), {card}).toBool());
    EXPECT_EQ(scalar(QStringLiteral("SELECT REM FROM CARDS WHERE CARD_ID = ?"), {card}).toString(),
              QString());
    // What hangs on the other device stays.
    EXPECT_TRUE(
        scalar(QStringLiteral("SELECT VALID FROM CARDS WHERE CARD_ID = ?"), {other}).toBool());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF_LIST WHERE DEVICE = ?"), {kept}), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RSHABLON WHERE DEVICE = ?"), {kept}), 1);
}

TEST_F(ConfigAuto, FailedOrCancelledDriverChangesNothing)
{
    // Two present devices give the snapshot rows that must survive every failing case.
    const int door = insertDevice(QStringLiteral("1"), QStringLiteral("Дверь"), 151, false);
    const int gate = insertDevice(QStringLiteral("77"), QStringLiteral("Ворота"), 153, false);
    setYear(2024);
    const QStringList before = snapshot();
    struct Case
    {
        const char* what;
        std::function<void()> prepare;
        AutoConfigResult::Outcome outcome;
        bool progress;
    };
    CancellingWindow window;
    const Case cases[] = {
        {"no link", [] {}, AutoConfigResult::Outcome::DriverFailed, false},
        {"driver killed during the wait",
         [this] {
             // The driver is killed 300 ms into the wait. The pass must report DriverFailed rather
             // than hang or write partial results.
             startDriver(1500);
             QTimer::singleShot(300, [this] { m_driver.reset(); });
         },
         AutoConfigResult::Outcome::DriverFailed, false},
        {"operator cancels",
         [this, &window] {
             // With the window installed and progress on, the first step returns false, so the
             // pass ends as Cancelled.
             startDriver(300);
             SetProgressWindow(&window);
         },
         AutoConfigResult::Outcome::Cancelled, true},
    };
    for (const Case& c : cases) {
        // Each case starts with no driver link left over from the previous case.
        DisconnectDriver();
        c.prepare();
        const AutoConfigResult r =
            AutoConfig(m_db, DriverGateway::current()).MakeAutoConfig(c.progress);
        EXPECT_EQ(r.outcome, c.outcome) << c.what << ": " << r.lines().join('\n').toStdString();
        EXPECT_EQ(snapshot(), before) << c.what;
        EXPECT_EQ(yearBase(), 2024) << c.what;
        // The window is detached after each case, so only the cancel case drives it.
        SetProgressWindow(nullptr);
    }
    // Equal counts show the window was closed even though the pass was cancelled. A count above
    // zero shows it was opened at all.
    EXPECT_EQ(window.started, window.finished); // the progress window was closed
    EXPECT_GT(window.started, 0);
    EXPECT_NE(door, gate);
}

// The timer fires during the driver wait, so run must keep processing events while it waits.
TEST_F(ConfigAuto, AnotherConnectionTakesIdentifiersWhileTheDriverWorks)
{
    startDriver(1000);
    QSqlDatabase other = m_home.openDatabase(QStringLiteral("other"));
    QList<int> taken;
    bool busyDuringWait = false;
    QTimer::singleShot(200, [&] {
        busyDuringWait = DriverGateway::current().isBusy();
        // Neither the counter nor DEVICES is locked while the driver works.
        Lists lists(other);
        for (int i = 0; i < 3; ++i)
            taken << lists.NextProductId();
        // This update would block or fail if the pass held DEVICES locked during the wait.
        Sql::exec(other, QStringLiteral("UPDATE DEVICES SET NAME = NAME"));
    });
    const AutoConfigResult r = run();
    ASSERT_EQ(r.outcome, AutoConfigResult::Outcome::Done);
    EXPECT_TRUE(busyDuringWait);
    // The other connection takes 106 to 108 during the wait, and the pass then gets 109 to 113.
    // Ids are drawn after the wait, not reserved before it, so the two sets never overlap.
    EXPECT_EQ(taken, (QList<int>{106, 107, 108}));
    EXPECT_EQ(r.addedIds, (QList<int>{109, 110, 111, 112, 113}));
    EXPECT_EQ(count(QStringLiteral("SELECT BASE FROM LIST_EL WHERE LIST = 4 AND EL = 2")), 113);
}

TEST_F(ConfigAuto, SecondWorkstationIsKeptApart)
{
    startDriver();
    QSqlDatabase other = m_home.openDatabase(QStringLiteral("other"));
    {
        // The lock is taken on a second connection, acting as another workstation.
        ConfigLock held(other);
        ASSERT_TRUE(held.held());
        const AutoConfigResult r = run();
        EXPECT_EQ(r.outcome, AutoConfigResult::Outcome::OtherWorkstation);
        EXPECT_EQ(r.lines(), QStringList{QStringLiteral("Конфигурация проводится другим "
                                                        "пользователем")});
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DEVICES")), 0);
        // While the other connection holds the lock, a second lock on this connection is not
        // granted either.
        ConfigLock second(m_db);
        EXPECT_FALSE(second.held());
    }
    // Released with its holder.
    EXPECT_EQ(run().outcome, AutoConfigResult::Outcome::Done);
}

TEST_F(ConfigAuto, CommandLinePrintsWhatItAddsAndMarksAbsent)
{
    startDriver();
    insertDevice(QStringLiteral("9"), QStringLiteral("Склад"), 151, false);
    // The test's own driver link is dropped before the tool is started as a separate process.
    DisconnectDriver();
    QString text;
    const QStringList computer{QStringLiteral("--computer"), m_driver->computer()};
    EXPECT_EQ(
        acsctl(QStringList{QStringLiteral("configure"), QStringLiteral("--dry-run")} + computer,
               &text),
        0)
        << text.toStdString();
    // A dry run reports the five additions and the absent device but writes nothing, so DEVICES
    // still holds the one inserted row.
    EXPECT_EQ(text.count(QStringLiteral("Будет добавлено устройство")), 5) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Отсутствует устройство \"Склад\" (номер 9)")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DEVICES")), 1);

    EXPECT_EQ(acsctl(QStringList{QStringLiteral("configure")} + computer, &text), 0)
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Добавлено устройство 107 \"Помещение с замком N 1\" "
                                             "(номер 1)")))
        << text.toStdString();
    // 1 existing row plus 5 added controllers give 6.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DEVICES")), 6);

    // The console configuring keeps the command line out, and the other way round.
    {
        ConfigLock console(m_db);
        ASSERT_TRUE(console.held());
        // While the console holds the configuration lock, the tool exits with 1 and prints the
        // same message the console shows.
        EXPECT_EQ(acsctl(QStringList{QStringLiteral("configure")} + computer, &text), 1);
        EXPECT_TRUE(text.contains(QStringLiteral("Конфигурация проводится другим пользователем")))
            << text.toStdString();
    }

    // The command line deletes only what is absent, unless told.
    const int present = deviceOfCode(1);
    // Device code 1 is present, so deletion is refused with exit code 1. Code 9 was marked absent
    // by the configure run, so it is deleted, leaving 5 rows.
    EXPECT_EQ(acsctl({QStringLiteral("device"), QStringLiteral("delete"), QString::number(present)},
                     &text),
              1);
    EXPECT_EQ(acsctl({QStringLiteral("device"), QStringLiteral("delete"),
                      QString::number(deviceOfCode(9))},
                     &text),
              0)
        << text.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DEVICES")), 5);
}

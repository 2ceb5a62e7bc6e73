/*
 * Drives TDMF's synchronisation between a real database and a running acsdriverd. Rights in
 * STAFF_LIST are loaded into controllers, recorded in CARD_LIST and checked into CARDS.VALID,
 * while controller journals come back into EVENTS. The Sync fixture builds devices, people, cards
 * and rights through SQL and TDMF, inspects the database with rows() and the driver with
 * control(), and can inject raw journal records. Log window tests run the same jobs through
 * TfrmLog and SyncWorkers, and SyncKilled repeats a journal read in separate acsctl processes that
 * are crashed at chosen points.
 */
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/expiredpasssync.h"
#include "app/startupstate.h"
#include "controllers/dmf.h"
#include "controllers/engine.h"
#include "controllers/stringlistlog.h"
#include "controllers/synclog.h"
#include "controllers/synclogwriter.h"
#include "controllers/ui/frmlog.h"
#include "controllers/ui/syncworkers.h"
#include "database/dbcreator.h"
#include "database/dbengine.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "support/driverprocess.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

// The synchronisation end to end: a real database in a temporary home and the real acsdriverd.
namespace {

// Reader values passed to device(); the first test shows one hardware code stored as entry on Left
// and as exit on Right.
constexpr int Left = 123, Right = 124;

// Lines as one text, so that a failure shows them readably.
std::string joined(const QStringList& lines)
{
    // Both sides of an EXPECT_EQ go through this, so a mismatch prints as whole readable lines.
    return lines.join(QLatin1Char('\n')).toStdString();
}

// Each test gets a fresh database in a temporary home, a TDMF on it and a connected driver;
// TearDown undoes these in reverse.
class Sync : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty result from createDatabase() means there is no database, and ASSERT stops the
        // test there.
        ASSERT_FALSE(home.createDatabase().isEmpty());
        db = DbEngine::openAlias(QStringLiteral("sync"), QStringLiteral("SCD77"));
        dmf.setDatabase(db);
        // If the driver did not start, its output is printed to show why.
        ASSERT_TRUE(driver.started()) << driver.output().toStdString();
        ASSERT_EQ(ConnectDriver(driver.computer(), 1), 0);
    }
    void TearDown() override
    {
        // The driver is let go first, then every QSqlDatabase copy held here and in dmf is
        // dropped, so no copy of the connection is alive when the alias is closed.
        DisconnectDriver();
        dmf.setDatabase(QSqlDatabase());
        db = QSqlDatabase();
        DbEngine::close(QStringLiteral("sync"));
    }

    // The code is the controller code that driver commands use: device(2, ...) is later addressed
    // as "cards 2". Returns the DEVICE id that TDMF assigns.
    int device(int code, const QString& name, int reader = Left, int capacity = 2000)
    {
        NewDevice d;
        d.code = QString::number(code);
        d.name = name;
        d.type = 151;
        d.reader = reader;
        d.cardCap = capacity;
        return dmf.AddDevice(d);
    }
    int person(const QString& name)
    {
        // People and cards take their ids from the same counter TDMF uses for its own rows.
        const int id = dmf.NextProductId();
        Sql::exec(db, QStringLiteral("INSERT INTO STAFF (STAFF_ID, LAST_NAME) VALUES (?, ?)"),
                  {id, name});
        return id;
    }
    int card(int staff, int number, int family)
    {
        const int id = dmf.NextProductId();
        // Every card starts with VALID 0 until a pass check marks it.
        Sql::exec(db,
                  QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, VALID) "
                                 "VALUES (?, ?, ?, ?, 0)"),
                  {id, staff, number, family});
        return id;
    }
    void grant(int dev, int staff, int accs, int zone = 0)
    {
        Sql::exec(
            db,
            QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) VALUES (?, ?, "
                           "?, ?)"),
            {dev, staff, accs, zone});
    }
    // Each row becomes its columns joined by spaces, with NULL shown as "-", so expected results
    // can be written as plain strings.
    QStringList rows(const QString& sql, const QVariantList& params = {})
    {
        QStringList out;
        QSqlQuery q = Sql::exec(db, sql, params);
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i)
                cols << (q.value(i).isNull() ? QStringLiteral("-") : q.value(i).toString());
            out << cols.join(QLatin1Char(' '));
        }
        return out;
    }
    QStringList cardList(int dev)
    {
        return rows(QStringLiteral("SELECT CARD, ACCS, ZONENO FROM CARD_LIST WHERE DEVICE = ? "
                                   "ORDER BY CARD"),
                    {dev});
    }
    // Returns the driver's result code; the reply text is passed out only when text is given.
    int control(const QStringList& args, QString* text = nullptr)
    {
        QString t;
        const int r = DriverControl(args, t);
        if (text)
            *text = t;
        return r;
    }
    QStringList heldCards(int code)
    {
        QString t;
        EXPECT_EQ(control({QStringLiteral("cards"), QString::number(code)}, &t), 0);
        // Each reply line is one held card as family, number and access byte: "1 7 10" is family
        // 1, number 7, byte 10. An empty reply yields no cards rather than one empty line.
        return t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
    }
    // One raw journal record at the controller.
    void event(int code, const QDateTime& at, int type, int hw, int family, int number,
               int month = 0, int controller = 0)
    {
        // Fields go out as second, minute, hour, day, month, year, controller, type, hardware
        // code, family and number. A month or controller of 0 means the real one, which is how
        // month 13 or unknown controller 77 are sent; a literal 0 cannot be sent.
        QStringList a{QStringLiteral("event"), QString::number(code)};
        for (int v : {at.time().second(), at.time().minute(), at.time().hour(), at.date().day(),
                      month ? month : at.date().month(), at.date().year(),
                      controller ? controller : code, type, hw, family, number})
            a << QString::number(v);
        ASSERT_EQ(control(a), 0);
    }
    static QString working(const QString& what, const QString& name)
    {
        // Negative widths left-align: the action is padded to 10 characters and the name to 20. As
        // the expected logs show, a load replaces this line with its result.
        return QStringLiteral("%1 %2: Работаю...").arg(what, -10).arg(name, -20);
    }
    QStringList spoolFiles() const
    {
        // Journal files left in the spool directory; a completed read is expected to leave none.
        return QDir(home.file(QStringLiteral("spool")))
            .entryList({QStringLiteral("*.jrn"), QStringLiteral("*.unconfirmed")}, QDir::Files);
    }

    // Members are built in declaration order and destroyed in reverse, so the home comes first and
    // goes last.
    TempHome home;
    ScriptedMessageService msg;
    // The driver starts with delay 0; tests that slow it set "delay" through control() and reset
    // it to 0.
    DriverProcess driver{{QStringLiteral("--delay"), QStringLiteral("0")}};
    QSqlDatabase db;
    TDMF dmf;
};

TEST_F(Sync, PassFromRightsToControllerAndBackAsAnEvent)
{
    // Entry and exit doors: controller codes 2 and 3 on the Left and Right readers.
    const int left = device(2, QStringLiteral("Вход"), Left);
    const int right = device(3, QStringLiteral("Выход"), Right);
    const int ivanov = person(QStringLiteral("Иванов"));
    const int petrov = person(QStringLiteral("Петров"));
    const int c1 = card(ivanov, 345, 12);
    const int c2 = card(petrov, 7, 1);
    // Ivanov may pass both doors with access 0 and no zone; Petrov may pass only the entry, with
    // access 2 in zone 1.
    grant(left, ivanov, 0);
    grant(right, ivanov, 0);
    grant(left, petrov, 2, 1);

    StringListLog log;
    log.addLine(working(QStringLiteral("Перезагрузка"), QStringLiteral("Вход")));
    // Only the entry is loaded here, and the working line added above becomes its OK line.
    EXPECT_EQ(dmf.LoadDeviceCards(left, &log), 0);
    EXPECT_EQ(joined(log.lines()),
              joined(QStringList{QStringLiteral("Перезагрузка Вход                  ОК")}));
    // Ascending family and number; guard access 2 with zone 1 is the access byte 2 | 1 << 3.
    EXPECT_EQ(heldCards(2), (QStringList{QStringLiteral("1 7 10"), QStringLiteral("12 345 0")}));
    // CARD_LIST keeps the zone apart from the access: c2 is recorded as ACCS 2, ZONENO 1, while
    // the controller holds the single byte 10.
    EXPECT_EQ(cardList(left),
              (QStringList{QStringLiteral("%1 0 0").arg(c1), QStringLiteral("%1 2 1").arg(c2)}));

    // Ivanov's exit right is not yet in CARD_LIST, so c1 stays unmarked; Petrov's only right is
    // held, so c2 is marked.
    dmf.CheckPasses(&log);
    EXPECT_EQ(log.lastLine(), QStringLiteral("Проверка пропусков                 Проверены "));
    const QString valid = QStringLiteral("SELECT VALID FROM CARDS WHERE CARD_ID = ?");
    EXPECT_FALSE(Sql::scalar(db, valid, {c1}).toBool()); // not yet in the exit controller
    EXPECT_TRUE(Sql::scalar(db, valid, {c2}).toBool());
    EXPECT_EQ(dmf.LoadDeviceCards(right, nullptr), 0);
    dmf.CheckPasses(nullptr);
    EXPECT_TRUE(Sql::scalar(db, valid, {c1}).toBool());

    // At the readers: the same hardware code means entry on a LEFT and exit on a RIGHT reader.
    QString text;
    // Card family 12, number 345 is presented at each door, and both answer with event 65.
    ASSERT_EQ(control({"present", "2", "1", "12", "345"}, &text), 0);
    EXPECT_EQ(text, QStringLiteral("event 65"));
    ASSERT_EQ(control({"present", "3", "1", "12", "345"}, &text), 0);
    EXPECT_EQ(text, QStringLiteral("event 65"));
    // A cardless record at the entry, read back below as EV_TYPE 1 with no card and no holder.
    ASSERT_EQ(control({"exit", "2", "1"}), 0);
    log.clear();
    dmf.ReadAllEvents(&log);
    EXPECT_EQ(dmf.failures(), 0);
    // Two events come from the entry, the presentation and the exit record, and one from the exit
    // door.
    EXPECT_EQ(joined(log.lines()),
              joined((QStringList{QStringLiteral("Чтение     Вход                 "),
                                  QStringLiteral(" получено 2 событий   OK"),
                                  QStringLiteral("Чтение     Выход                "),
                                  QStringLiteral(" получено 1 событий   OK")})));
    // Hardware code 65 is stored as 102 at the entry and 103 at the exit, with the card resolved
    // to c1 and its holder. The cardless record keeps NULL card and staff.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT DEVICE, EV_TYPE, EV_CODE, NCARD, FCARD, CARD, STAFF FROM "
                            "EVENTS ORDER BY EV_ID")),
        (QStringList{QStringLiteral("%1 0 102 345 12 %2 %3").arg(left).arg(c1).arg(ivanov),
                     QStringLiteral("%1 1 104 0 0 - -").arg(left),
                     QStringLiteral("%1 0 103 345 12 %2 %3").arg(right).arg(c1).arg(ivanov)}));
    // A completed read leaves no journal file in the spool.
    EXPECT_TRUE(spoolFiles().isEmpty());
    log.clear();
    // A second read adds nothing: EVENTS still counts 3.
    dmf.ReadAllEvents(&log);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM EVENTS")), QStringList{"3"});
}

TEST_F(Sync, WithdrawnRightIsNotLoadedAndGoesAfterTheLoad)
{
    const int dev = device(2, QStringLiteral("Дверь"));
    const int a = person(QStringLiteral("А")), b = person(QStringLiteral("Б"));
    card(a, 10, 1);
    const int cb = card(b, 20, 1);
    // Access 1 is the withdrawn right in this test: A's card is never sent. B's right is in zone
    // 3.
    grant(dev, a, 1);
    grant(dev, b, 0, 3);
    EXPECT_EQ(dmf.LoadDeviceCards(dev, nullptr), 0);
    // B's byte is access 0 with zone 3 shifted left by 3: 0 | 3 << 3 = 24.
    EXPECT_EQ(heldCards(2), QStringList{QStringLiteral("1 20 24")});
    EXPECT_EQ(cardList(dev), QStringList{QStringLiteral("%1 0 3").arg(cb)});
    // After the load, A's withdrawn right is deleted and only B's remains.
    EXPECT_EQ(rows(QStringLiteral("SELECT STAFF FROM STAFF_LIST")),
              QStringList{QString::number(b)});
}

TEST_F(Sync, CapacityExcessStopsBeforeAnythingIsSent)
{
    const int dev = device(2, QStringLiteral("Дверь"), Left, 1000);
    {
        // The 2002 inserts are committed together in one transaction.
        SqlTransaction tx(db);
        for (int i = 1; i <= 1001; ++i) {
            // Holders 10001 to 11001 get cards 20001 to 21001 with number i. Odd i get access 0
            // and even i access 2, so none is the withdrawn access 1 and all 1001 are counted.
            const int p = 10000 + i;
            Sql::exec(db,
                      QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM) "
                                     "VALUES (?, ?, ?, 1)"),
                      {20000 + i, p, i});
            grant(dev, p, i % 2 ? 0 : 2);
        }
        tx.commit();
    }
    QString before;
    // Driver statistics taken before and after show whether any command was sent.
    control({QStringLiteral("stats")}, &before);
    StringListLog log;
    log.addLine(working(QStringLiteral("Перезагрузка"), QStringLiteral("Дверь")));
    // 1001 exceeds the capacity of 1000 given to device(), so the load returns 1 and the message
    // shows both the count and the limit.
    EXPECT_EQ(dmf.LoadDeviceCards(dev, &log), 1);
    EXPECT_TRUE(msg.saw(QStringLiteral("Количество загружаемых карт-(1001) превышает\n\r "
                                       "максимально допустимое для Дверь (1000)")));
    QString after;
    control({QStringLiteral("stats")}, &after);
    EXPECT_EQ(after, before); // no command reached the driver
    EXPECT_TRUE(cardList(dev).isEmpty());
    msg.clear();
    // A full reload meets the same excess and shows the same message.
    EXPECT_TRUE(dmf.ReloadAllDevices(&log));
    EXPECT_TRUE(msg.saw(QStringLiteral("Количество загружаемых карт-(1001)")));
}

TEST_F(Sync, DriverFailureChangesNothingInTheDatabase)
{
    const int dev = device(2, QStringLiteral("Дверь"));
    const int a = person(QStringLiteral("А")), b = person(QStringLiteral("Б"));
    const int ca = card(a, 10, 1);
    card(b, 20, 1);
    grant(dev, a, 0);
    ASSERT_EQ(dmf.LoadDeviceCards(dev, nullptr), 0);
    // B's right is added after the first load, so a second load has something to change.
    grant(dev, b, 0);
    // From here controller 2 gives no answer, as the log below shows.
    ASSERT_EQ(control({"fault", "2", "on"}), 0);

    const QStringList rights = rows(QStringLiteral("SELECT DEVICE, STAFF, ACCS FROM STAFF_LIST"));
    StringListLog log;
    log.addLine(working(QStringLiteral("Перезагрузка"), QStringLiteral("Дверь")));
    // The load still returns 0. The failure shows in the log as an error, the controller's message
    // and an empty line.
    EXPECT_EQ(dmf.LoadDeviceCards(dev, &log), 0);
    EXPECT_EQ(joined(log.lines()),
              joined((QStringList{QStringLiteral("Перезагрузка Дверь                 Ошибка"),
                                  QStringLiteral("<<Нет ответа от Контроллера.>>"), QString()})));
    // CARD_LIST, the controller's cards and STAFF_LIST are all as they were before the failed
    // load.
    EXPECT_EQ(cardList(dev), QStringList{QStringLiteral("%1 0 0").arg(ca)});
    EXPECT_EQ(heldCards(2), QStringList{QStringLiteral("1 10 0")});
    EXPECT_EQ(rows(QStringLiteral("SELECT DEVICE, STAFF, ACCS FROM STAFF_LIST")), rights);
}

// A pass handed to another person is banned, by that person's update, wherever the former
// holder's right had loaded it and the new holder has none.
TEST_F(Sync, PersonUpdateBansAHandedOverPassWhereTheNewHolderHasNoRight)
{
    const int door = device(2, QStringLiteral("Дверь"));
    const int gate = device(3, QStringLiteral("Ворота"));
    // NAMEOUT '0' is what a zone load leaves (see
    // ControllerWithoutIntervalsAsksBeforeDenyingEverything), and it keeps a reload from reporting
    // changed schedules for these devices.
    for (int d : {door, gate})
        Sql::exec(db, QStringLiteral("UPDATE DEVICES SET NAMEOUT = '0' WHERE DEVICE_ID = ?"), {d});
    const int a = person(QStringLiteral("А")), b = person(QStringLiteral("Б"));
    const int pass = card(a, 10, 1);
    grant(door, a, 0);
    grant(gate, b, 0);
    StringListLog log;
    // The door is loaded with A's pass; the gate holds B's right, but B has no card yet.
    dmf.ReloadAllDevices(&log);
    ASSERT_EQ(heldCards(2), QStringList{QStringLiteral("1 10 0")}) << joined(log.lines());

    // The pass now belongs to B, whose only right is at the gate.
    Sql::exec(db, QStringLiteral("UPDATE CARDS SET STAFF = ? WHERE CARD_ID = ?"), {b, pass});
    log.clear();
    EXPECT_TRUE(dmf.SyncStaffCards(b, &log));
    // The door keeps the pass with byte 1 instead of dropping it, and the gate gets it as B's;
    // CARD_LIST drops the door entry and records the gate.
    EXPECT_EQ(heldCards(2), QStringList{QStringLiteral("1 10 1")}) << joined(log.lines());
    EXPECT_EQ(heldCards(3), QStringList{QStringLiteral("1 10 0")});
    EXPECT_TRUE(cardList(door).isEmpty());
    EXPECT_EQ(cardList(gate), QStringList{QStringLiteral("%1 0 0").arg(pass)});
}

TEST_F(Sync, FullReloadPersonUpdateAndBan)
{
    const int door = device(2, QStringLiteral("Дверь"));
    const int gate = device(3, QStringLiteral("Ворота"));
    const int away = device(4, QStringLiteral("Склад"));
    // The store controller is marked absent, so reloads skip it and report it as not connected.
    Sql::exec(db, QStringLiteral("UPDATE DEVICES SET ABSENT = 1 WHERE DEVICE_ID = ?"), {away});
    // Only the door has NAMEOUT '0', so the gate's reload also prints the line about changed
    // schedules.
    Sql::exec(db, QStringLiteral("UPDATE DEVICES SET NAMEOUT = '0' WHERE DEVICE_ID = ?"), {door});
    const int a = person(QStringLiteral("А")), b = person(QStringLiteral("Б"));
    const int ca = card(a, 10, 1);
    card(b, 20, 1);
    grant(door, a, 0);
    grant(gate, a, 0);
    // A has a withdrawn right (access 1) at the absent store, and B has one at the gate.
    grant(away, a, 1);
    grant(gate, b, 1);

    StringListLog log;
    // With one controller absent, ReloadAllDevices returns false. B's withdrawn gate right is gone
    // from STAFF_LIST afterwards.
    EXPECT_FALSE(dmf.ReloadAllDevices(&log));
    EXPECT_EQ(
        joined(log.lines()),
        joined((QStringList{QStringLiteral("Перезагрузка Дверь                 ОК"), QString(),
                            QStringLiteral("Перезагрузка Ворота                ОК"),
                            QStringLiteral("Графики доступа в у-ве изменились и не перезагружены "),
                            QStringLiteral("Склад                            : Не подключено")})));
    // The absent controller still holds what it held: its withdrawn right stays on record.
    EXPECT_EQ(rows(QStringLiteral("SELECT DEVICE, STAFF, ACCS FROM STAFF_LIST ORDER BY DEVICE")),
              (QStringList{QStringLiteral("%1 %2 0").arg(door).arg(a),
                           QStringLiteral("%1 %2 0").arg(gate).arg(a),
                           QStringLiteral("%1 %2 1").arg(away).arg(a)}));

    // One person's update: a changed zone goes out as a card mode change.
    Sql::exec(db, QStringLiteral("UPDATE STAFF_LIST SET ZONENO = 2 WHERE DEVICE = ? AND STAFF = ?"),
              {gate, a});
    log.clear();
    // The absent store is logged and skipped. The gate gets the zone change as access 0 in zone 2,
    // held as 0 | 2 << 3 = 16.
    EXPECT_TRUE(dmf.SyncStaffCards(a, &log));
    EXPECT_EQ(joined(log.lines()),
              joined((QStringList{QStringLiteral("Устройство отсутствует Склад               "),
                                  QStringLiteral("-"),
                                  QStringLiteral("Обновление Ворота                 OK"),
                                  QStringLiteral("Графики доступа в у-ве изменились и не "
                                                 "перезагружены ")})));
    EXPECT_EQ(heldCards(3), QStringList{QStringLiteral("1 10 16")});
    EXPECT_EQ(cardList(gate), QStringList{QStringLiteral("%1 0 2").arg(ca)});

    // The ban: every controller holding the card gets it as prohibited.
    log.clear();
    // The ban goes to the door and the gate, then a pass check runs and leaves ca unmarked.
    EXPECT_TRUE(dmf.ProhibitCard(ca, &log));
    EXPECT_EQ(
        joined(log.lines()),
        joined((QStringList{QStringLiteral("Запрет     Дверь                  OK"),
                            QStringLiteral("Запрет     Ворота                 OK"),
                            QStringLiteral("Проверка пропусков                 Проверены ")})));
    // The door still holds the card, now with byte 1, but the card leaves the door's CARD_LIST.
    EXPECT_EQ(heldCards(2), QStringList{QStringLiteral("1 10 1")});
    EXPECT_TRUE(cardList(door).isEmpty());
    EXPECT_FALSE(Sql::scalar(db, QStringLiteral("SELECT VALID FROM CARDS WHERE CARD_ID = ?"), {ca})
                     .toBool());

    // Deleting a device takes its rights, loaded cards and events with it.
    dmf.DeleteDevice(door);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM STAFF_LIST WHERE DEVICE = ?"), {door}),
              QStringList{"0"});
    EXPECT_EQ(dmf.DeviceNameOf(door), QStringLiteral("????"));
    EXPECT_THROW(dmf.DeviceCodeOf(door), SyncError);
}

TEST_F(Sync, ControllerWithoutIntervalsAsksBeforeDenyingEverything)
{
    const int dev = device(2, QStringLiteral("Дверь"));
    const int a = person(QStringLiteral("А"));
    card(a, 10, 1);
    grant(dev, a, 0);
    ASSERT_EQ(dmf.LoadDeviceCards(dev, nullptr), 0);
    QString text;

    StringListLog log;
    // With no TZONELIST rows for the device, loading zones asks first. A No leaves the controller
    // untouched, logs nothing and still returns 0.
    msg.answer(IMessageService::Answer::No);
    EXPECT_EQ(dmf.LoadDeviceZones(dev, &log), 0);
    EXPECT_TRUE(msg.saw(QStringLiteral("Для контроллера Дверь\n\rне были заполнены временные "
                                       "интервалы\n\r вы желаете запретить доступ по всем "
                                       "временным зонам?")));
    EXPECT_TRUE(log.lines().isEmpty());
    ASSERT_EQ(control({"present", "2", "1", "1", "10"}, &text), 0);
    EXPECT_EQ(text, QStringLiteral("event 65")); // the whole day, as before

    msg.answer(IMessageService::Answer::Yes);
    // A Yes sends the deny-all schedules: 169 log lines ending with the success line.
    EXPECT_EQ(dmf.LoadDeviceZones(dev, &log), 0);
    EXPECT_EQ(log.lines().size(), 169);
    EXPECT_EQ(log.lines().first(), QStringLiteral("    0  0 255 255 255 255"));
    EXPECT_EQ(log.lastLine(), QStringLiteral("Успешно загружены графики доступа в Дверь"));
    ASSERT_EQ(control({"present", "2", "1", "1", "10"}, &text), 0);
    EXPECT_EQ(text, QStringLiteral("event 71")); // no interval admits the card now
    // After a zone load the device's NAMEOUT is '0', the value other tests set by hand.
    EXPECT_EQ(
        Sql::scalar(db, QStringLiteral("SELECT NAMEOUT FROM DEVICES WHERE DEVICE_ID = ?"), {dev})
            .toString(),
        QStringLiteral("0"));
}

TEST_F(Sync, EarlyTimesBadRecordsAndUnknownControllers)
{
    const int dev = device(2, QStringLiteral("Дверь"));
    // A time in the first minute of the day, 00:00:30, which the read stores as 00:01:30.
    const QDateTime early(QDate(2024, 3, 5), QTime(0, 0, 30));
    const QDateTime noon(QDate(2024, 3, 5), QTime(12, 0, 0));
    event(2, early, 0, 65, 1, 10);
    // Month 13 makes this record's date impossible.
    event(2, noon, 0, 65, 1, 11, 13); // month 13
    event(2, noon, 0, 65, 1, 12);

    StringListLog log;
    dmf.ReadAllEvents(&log);
    // The impossible date counts as one failure although all three events are received. The
    // message gives the date as it came, with 13 in the month place.
    EXPECT_EQ(dmf.failures(), 1);
    EXPECT_EQ(
        joined(log.lines()),
        joined((QStringList{QStringLiteral("Чтение     Дверь                "),
                            QStringLiteral(" получено 3 событий  Ошибка"),
                            QStringLiteral("<<Неверная дата (время) в записи журнала событий: "
                                           "05.13.2024 12:00:00, контроллер 2, тип 0, код 65, "
                                           "карта 1/11>>")})));
    // The error is also shown through the message service.
    EXPECT_TRUE(msg.saw(QStringLiteral("Class: ")));
    // Every event is kept, an impossible date as it came and without a date, so that it falls
    // in no period; the first minute of a day is read a minute later.
    EXPECT_EQ(rows(QStringLiteral(
                  "SELECT EV_DATE, EV_TIME, NCARD, DEVICE, RAW_DATE FROM EVENTS ORDER BY EV_ID")),
              (QStringList{QStringLiteral("2024-03-05 00:01:30 10 %1 -").arg(dev),
                           QStringLiteral("- - 11 %1 05.13.2024 12:00:00").arg(dev),
                           QStringLiteral("2024-03-05 12:00:00 12 %1 -").arg(dev)}));
    // The rejected file is checked only if it exists, and the kept record must not appear in it
    // too.
    QFile rejected(home.file(QStringLiteral("spool/rejected.txt")));
    if (rejected.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(QString::fromUtf8(rejected.readAll()).contains(QStringLiteral("карта 1/11")));
    }

    // Stored from the current list (as the monitor does): times as delivered, and an event of
    // a controller the database does not know is reported.
    Sql::exec(db, QStringLiteral("DELETE FROM EVENTS"));
    // One event at 00:00:30 from controller 2, and one claiming controller 77, which has no
    // device.
    event(2, early, 0, 65, 1, 10);
    event(2, noon, 1, 7, 0, 0, 0, 77);
    // A fresh list is filled by reading controller 2's journal directly, and StoreEvents then
    // saves it.
    NewEventList();
    ASSERT_EQ(ReadEventLog(false, 2), 0);
    log.clear();
    // StoreEvents returns true while logging the unknown device as an error.
    EXPECT_TRUE(dmf.StoreEvents(&log));
    EXPECT_EQ(
        joined(log.lines()),
        joined((QStringList{QStringLiteral("Сохранение событий "),
                            QStringLiteral(" - OK").leftJustified(33) + QStringLiteral("  Ошибка"),
                            QStringLiteral("<<Не найдено устройство: 77>>"), QString(),
                            QStringLiteral("Чтение событий закончено")})));
    // Only controller 2's event is kept, with its time as delivered: 00:00:30, not moved to
    // 00:01:30.
    EXPECT_EQ(rows(QStringLiteral("SELECT EV_TIME, EV_CODE FROM EVENTS")),
              QStringList{QStringLiteral("00:00:30 102")});
    EXPECT_TRUE(spoolFiles().isEmpty());
}

TEST_F(Sync, LogWindowJobs)
{
    const int dev = device(2, QStringLiteral("Дверь"));
    const int a = person(QStringLiteral("А"));
    const int ca = card(a, 10, 1);
    grant(dev, a, 0);
    TfrmLog window;
    // The zero-time shot runs inside window.exec() once its event loop is going, and presses Start
    // and then Close.
    auto run = [&window] {
        QTimer::singleShot(0, [&window] {
            window.findChild<QPushButton*>(QStringLiteral("btnStart"))->click();
            window.findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
        });
        window.exec();
    };

    // PrepareFullReload fills the window's notice and sets the job; run() executes it.
    SyncWorkers::PrepareFullReload(window, dmf);
    EXPECT_TRUE(window.Memo2()->toPlainText().startsWith(
        QStringLiteral("Будет произведена перезагрузка карт во всех контроллерах")));
    run();
    // The door's reload, then the schedule line (the door's NAMEOUT is not '0'), then the pass
    // check.
    EXPECT_EQ(joined(window.lines()),
              joined((QStringList{QStringLiteral("Перезагрузка Дверь                 ОК"),
                                  QStringLiteral("Графики доступа в у-ве изменились и "
                                                 "не перезагружены "),
                                  QStringLiteral("Проверка пропусков                 "
                                                 "Проверены ")})));
    EXPECT_EQ(heldCards(2), QStringList{QStringLiteral("1 10 0")});
    EXPECT_TRUE(Sql::scalar(db, QStringLiteral("SELECT VALID FROM CARDS WHERE CARD_ID = ?"), {ca})
                    .toBool());

    // One interval for zone 0 on day 7, 08:00 to 20:00, so the zone load needs no question.
    Sql::exec(db,
              QStringLiteral("INSERT INTO TZONELIST (ID, DEVICE_ID, ZONENO, DAY_NO, TIMEBEG, "
                             "TIMEEND) VALUES (1, ?, 0, 7, '08:00:00', '20:00:00')"),
              {dev});
    SyncWorkers::PrepareZoneLoading(window, dmf, dev);
    EXPECT_EQ(window.Memo2()->toPlainText(),
              QStringLiteral("Будет произведено обновление информации по контроллеру Дверь"));
    run();
    const QStringList lines = window.lines();
    // 170 lines: the device name first, then the 169 lines a direct zone load logs, ending with
    // the success line.
    ASSERT_EQ(lines.size(), 170);
    EXPECT_EQ(lines[0], QStringLiteral("Дверь"));
    EXPECT_EQ(lines[1], QStringLiteral("    0  0 008 000 032 000")); // Sunday (day 7), zone 0
    EXPECT_EQ(lines.last(), QStringLiteral("Успешно загружены графики доступа в Дверь"));
    // No question was shown, because intervals existed.
    EXPECT_TRUE(msg.shown().isEmpty());
}

// Starts the window's job and closes the window once it has ended.
void startAndClose(TfrmLog& window)
{
    // The zero delay defers the clicks until exec() runs the window's event loop.
    QTimer::singleShot(0, [&window] {
        window.findChild<QPushButton*>(QStringLiteral("btnStart"))->click();
        window.findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
    });
    window.exec();
}

// The job runs on a thread of its own with a connection of its own, removed afterwards, while
// the window's thread keeps running its timers; the window's end runs on its own thread, and a
// job's exception becomes its last line.
TEST_F(Sync, LogWindowJobRunsOnItsOwnThreadAndConnection)
{
    const int dev = device(2, QStringLiteral("Дверь"));
    TfrmLog window;
    // The timer lives on this thread, the window's. ticks is atomic because the job reads it from
    // its own thread.
    std::atomic<int> ticks{0};
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();
    QThread* jobThread = nullptr;
    QThread* doneThread = nullptr;
    QString connection;
    bool connectionOpen = false, busy = false;
    int ticksSeen = 0;
    window.Prepare();
    // Records which thread runs the end-of-work callback.
    window.OnWorkDone = [&doneThread] { doneThread = QThread::currentThread(); };
    window.setWorker([&] {
        SyncWorkers::RunJob(window, dmf, [&](TDMF& own, ISyncLog& log) {
            jobThread = QThread::currentThread();
            // The job's TDMF comes with its own connection; its name and open state are saved for
            // checks after the job.
            connection = own.database().connectionName();
            connectionOpen = QSqlDatabase::contains(connection) && own.database().isOpen();
            // The driver gateway counts as busy while a job runs, and is checked free again at the
            // end.
            busy = DriverGateway::current().isBusy();
            // The window's thread is not held by the job: its timer goes on ticking.
            const int start = ticks;
            // Waits for three ticks for at most 10 seconds, so a blocked window thread fails the
            // count instead of hanging the test.
            QDeadlineTimer bound(10000);
            while (ticks < start + 3 && !bound.hasExpired())
                QThread::msleep(1);
            ticksSeen = ticks - start;
            log.addLine(own.DeviceNameOf(dev));
            // The exception ends the job, and its message becomes the window's last line, after
            // the name line logged just before.
            throw SyncError(QStringLiteral("Не найдено устройство"));
        });
    });
    startAndClose(window);
    EXPECT_NE(jobThread, QThread::currentThread());
    EXPECT_EQ(doneThread, QThread::currentThread());
    EXPECT_FALSE(connection.isEmpty());
    // The job's connection has a name of its own, different from the fixture's.
    EXPECT_NE(connection, db.connectionName());
    EXPECT_TRUE(connectionOpen);
    EXPECT_FALSE(QSqlDatabase::contains(connection)); // removed when the job ended
    EXPECT_TRUE(busy);
    EXPECT_FALSE(DriverGateway::current().isBusy());
    EXPECT_GE(ticksSeen, 3);
    EXPECT_EQ(window.lines(),
              (QStringList{QStringLiteral("Дверь"), QStringLiteral("Не найдено устройство")}));
}

// The operator's cancel, given while the first controller's load waits for the slowed driver,
// stops the full reload before the next controller; the pass check still records what the
// controllers hold.
TEST_F(Sync, CancelStopsAFullReloadBetweenControllers)
{
    const QStringList names{QStringLiteral("Первая"), QStringLiteral("Вторая"),
                            QStringLiteral("Третья")};
    QList<int> devices;
    // Three controllers, codes 2 to 4, each with one person, card and right.
    for (int i = 0; i < names.size(); ++i) {
        devices << device(2 + i, names[i]);
        const int p = person(names[i]);
        card(p, 100 + i, 1);
        grant(devices.last(), p, 0);
    }
    // Every driver command now waits with delay 500, so the first load is still running when the
    // cancel comes.
    ASSERT_EQ(control({QStringLiteral("delay"), QStringLiteral("500")}), 0);
    TfrmLog window;
    SyncWorkers::PrepareFullReload(window, dmf);
    auto* close = window.findChild<QPushButton*>(QStringLiteral("btnClose"));
    bool cancelled = false, closeEnabled = false;
    // The first working line in Memo1 marks the first load under way. At that moment Close must be
    // enabled and read Отмена, and pressing it cancels.
    QObject::connect(window.Memo1(), &QPlainTextEdit::textChanged, [&] {
        if (!cancelled && window.Memo1()->toPlainText().contains(QStringLiteral("Работаю"))) {
            cancelled = true;
            closeEnabled = close->isEnabled() && close->text() == QStringLiteral("Отмена");
            close->click();
        }
    });
    startAndClose(window);
    // The delay is reset before the checks below talk to the driver.
    ASSERT_EQ(control({QStringLiteral("delay"), QStringLiteral("0")}), 0);
    const QStringList lines = window.lines();
    EXPECT_TRUE(closeEnabled);
    EXPECT_TRUE(lines.contains(SyncLogWriter::cancelledText())) << joined(lines);
    // Neither later controller appears anywhere in the lines.
    for (const QString& later : {names[1], names[2]})
        EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(later)) << joined(lines);
    // The pass check still runs after the cancel.
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Проверка пропусков"))) << joined(lines);
    EXPECT_TRUE(heldCards(3).isEmpty());
    EXPECT_TRUE(heldCards(4).isEmpty());
    EXPECT_TRUE(cardList(devices[1]).isEmpty());
    EXPECT_TRUE(cardList(devices[2]).isEmpty());
    EXPECT_EQ(window.Memo2()->toPlainText(),
              QStringLiteral("Работа закончена\nНажмите кнопку ЗАКРЫТЬ"));
    EXPECT_FALSE(DriverGateway::current().isBusy());
}

// A question a job asks is asked on the window's thread through the message service, and its
// answer decides what the job does.
TEST_F(Sync, QuestionOfAJobIsAnsweredOnTheWindowThread)
{
    const int dev = device(2, QStringLiteral("Дверь"));
    struct Case
    {
        bool confirm;
        int lines;
        QString last;
    };
    // Without intervals the zone job must ask: a No ends with only the name line, a Yes loads
    // everything in 170 lines.
    for (const Case& c : {Case{false, 1, QStringLiteral("Дверь")},
                          Case{true, 170,
                               QStringLiteral("Успешно загружены графики доступа в "
                                              "Дверь")}}) {
        SCOPED_TRACE(c.confirm);
        msg.clear();
        // Only the Yes is scripted. The other case relies on the service's default answer, which
        // the one-line result shows does not confirm.
        if (c.confirm)
            msg.answer(IMessageService::Answer::Yes);
        QList<QThread*> askedOn;
        msg.onShow = [&askedOn](const ScriptedMessageService::Shown&) {
            askedOn << QThread::currentThread();
        };
        TfrmLog window;
        SyncWorkers::PrepareZoneLoading(window, dmf, dev);
        startAndClose(window);
        // Cleared because the handler refers to askedOn, which ends with this pass of the loop
        // while msg lives on.
        msg.onShow = nullptr;
        ASSERT_EQ(msg.shown().size(), 1);
        EXPECT_TRUE(msg.saw(QStringLiteral("не были заполнены временные интервалы")));
        // The single question was shown on this thread, the window's, not on the job's.
        EXPECT_EQ(askedOn, QList<QThread*>{QThread::currentThread()});
        const QStringList lines = window.lines();
        EXPECT_EQ(lines.size(), c.lines) << joined(lines);
        EXPECT_EQ(lines.last(), c.last);
    }
}

// The counter cannot be taken (another workstation holds the database): the journal waits in
// the spool and goes in at the next read.
TEST_F(Sync, BusyDatabaseKeepsTheJournalForTheNextRead)
{
    device(2, QStringLiteral("Дверь"));
    const QDateTime t(QDate(2024, 3, 5), QTime(9, 0, 0));
    // Two journal records one second apart at controller 2.
    event(2, t, 0, 65, 1, 10);
    event(2, t.addSecs(1), 0, 65, 1, 11);
    {
        // A second connection to the same database holds a transaction and locks LIST_EL.
        const QSqlDatabase other =
            DbEngine::openAlias(QStringLiteral("other"), QStringLiteral("SCD77"));
        SqlTransaction hold(other);
        // A server lets writers of other rows go on: the counters are what is held.
        DbEngine::dialect(other).lockTable(other, QStringLiteral("LIST_EL"));
        StringListLog log;
        // The read takes the journal from the controller but cannot store it: one failure, the
        // busy message, and the journal kept as one spool file.
        dmf.ReadAllEvents(&log);
        EXPECT_EQ(dmf.failures(), 1);
        EXPECT_TRUE(log.lines().contains(QStringLiteral("<<Занято другим ПО>>")))
            << joined(log.lines());
        EXPECT_EQ(spoolFiles().size(), 1);
    }
    // Closed only after the block has ended the lock holder and dropped its handle.
    DbEngine::close(QStringLiteral("other"));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM EVENTS")), QStringList{"0"});
    EXPECT_EQ(control({"list"}), 0);
    StringListLog log;
    // The next read stores both spooled records in order and empties the spool.
    dmf.ReadAllEvents(&log);
    EXPECT_EQ(dmf.failures(), 0) << joined(log.lines());
    EXPECT_EQ(rows(QStringLiteral("SELECT NCARD FROM EVENTS ORDER BY EV_ID")),
              (QStringList{"10", "11"}));
    EXPECT_TRUE(spoolFiles().isEmpty());
}

TEST_F(Sync, JournalReadRefusedDuringAnotherCommandIsNotDone)
{
    device(2, QStringLiteral("Дверь"));
    event(2, QDateTime(QDate(2024, 3, 5), QTime(9, 0, 0)), 0, 65, 1, 10);
    // Slows the driver so that SetDeviceMode below is still waiting when the timer fires.
    ASSERT_EQ(control({QStringLiteral("delay"), QStringLiteral("300")}), 0);
    StringListLog log;
    int failures = -1, rc = -1;
    // A timer firing inside the slow command's wait starts the journal jobs.
    QTimer::singleShot(0, [&] {
        dmf.ReadAllEvents(&log);
        failures = dmf.failures();
        // A direct read of controller 2 during the same wait returns DriverBusyResult.
        rc = dmf.ReadAndStoreEvents(2, nullptr);
    });
    // SetDeviceMode on controller 2 still succeeds, and the journal jobs ran while it waited.
    EXPECT_EQ(SetDeviceMode(false, 2, 2), 0);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(rc, DriverBusyResult);
    // The refused read logs 0 events received, an error and the gateway's busy text.
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("%1 %2 ")
                                            .arg(QStringLiteral("Чтение"), -10)
                                            .arg(QStringLiteral("Дверь"), -20),
                                        QStringLiteral(" получено 0 событий  Ошибка"),
                                        QStringLiteral("<<") + DriverGateway::busyText() +
                                            QStringLiteral(">>")}))
        << joined(log.lines());
    // Nothing was stored or spooled, since the journal was never read.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM EVENTS")), QStringList{"0"});
    EXPECT_TRUE(spoolFiles().isEmpty());

    // The journal stayed in the controller for the next read.
    ASSERT_EQ(control({QStringLiteral("delay"), QStringLiteral("0")}), 0);
    dmf.ReadAllEvents(nullptr);
    EXPECT_EQ(dmf.failures(), 0);
    EXPECT_TRUE(rows(QStringLiteral("SELECT NCARD FROM EVENTS")).contains(QStringLiteral("10")));
}

// The login's expired-pass review, answered "forbid access and send to the controllers".
TEST_F(Sync, ExpiredPassReviewWithdrawsAndReloads)
{
    struct Forbid : IExpiredPassPrompt
    {
        // Answers every review with mode 1, forbid access and send to the controllers, and leaves
        // the second value alone.
        void ask(int& mode, int&) override { mode = 1; }
    } prompt;
    const int dev = device(2, QStringLiteral("Дверь"));
    const int a = person(QStringLiteral("А")), b = person(QStringLiteral("Б"));
    const int ca = card(a, 10, 1), cb = card(b, 20, 1);
    const QString until = QStringLiteral("UPDATE CARDS SET DATE1 = ? WHERE CARD_ID = ?");
    // A's pass ended yesterday; B's ends in 30 days.
    Sql::exec(db, until, {QDate::currentDate().addDays(-1), ca});
    Sql::exec(db, until, {QDate::currentDate().addDays(30), cb});
    grant(dev, a, 0);
    grant(dev, b, 0);
    // Both passes start out in the controller.
    ASSERT_EQ(dmf.LoadDeviceCards(dev, nullptr), 0);
    ASSERT_EQ(heldCards(2).size(), 2);

    // TdmSCD77 works on its main connection, opened here on the same database and closed only
    // after the scope has destroyed it.
    DbEngine::openAlias(QString::fromLatin1(TdmSCD77::MainConnection), QStringLiteral("SCD77"));
    {
        AppSettings settings;
        StartupState state;
        TdmSCD77 dm(settings, state);
        ExpiredPassSync sync(dmf);
        dm.setExpiredPassPrompt(&prompt);
        dm.setExpiredPassSync(&sync);
        dm.ReviewExpiredPasses();
    }
    DbEngine::close(QString::fromLatin1(TdmSCD77::MainConnection));
    // A's expired pass leaves the controller and A's right leaves STAFF_LIST, while B's both stay.
    EXPECT_EQ(heldCards(2), QStringList{QStringLiteral("1 20 0")});
    EXPECT_EQ(cardList(dev), QStringList{QStringLiteral("%1 0 0").arg(cb)});
    EXPECT_EQ(rows(QStringLiteral("SELECT STAFF, ACCS FROM STAFF_LIST")),
              QStringList{QStringLiteral("%1 0").arg(b)});
    // Both cards read VALID 1 afterwards.
    EXPECT_EQ(rows(QStringLiteral("SELECT CARD_ID, VALID FROM CARDS ORDER BY CARD_ID")),
              (QStringList{QStringLiteral("%1 1").arg(ca), QStringLiteral("%1 1").arg(cb)}));
}

// A read killed at each point of its way from the controller to EVENTS, then run again.
class SyncKilled : public Sync, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(SyncKilled, NothingLostNothingTwice)
{
    // A's card is family 1, number 10.
    const int dev = device(2, QStringLiteral("Дверь"));
    const int p = person(QStringLiteral("А"));
    card(p, 10, 1);
    grant(dev, p, 0);
    const QDateTime t(QDate(2024, 3, 5), QTime(9, 0, 0));
    // Six events one second apart from 09:00:00, each expected exactly once.
    for (int i = 0; i < 6; ++i)
        event(2, t.addSecs(i), 0, 65, 1, 10);
    event(2, t.addSecs(6), 0, 97, 1, 10); // two genuine identical events
    event(2, t.addSecs(6), 0, 97, 1, 10);
    // The reads below are separate processes: this one lets go of the database.
    dmf.setDatabase(QSqlDatabase());
    db = QSqlDatabase();
    DbEngine::close(QStringLiteral("sync"));

    // Runs acsctl read-events in the temporary home against the running driver; a crash point,
    // when given, is passed in ACS_TEST_CRASH_AT.
    auto acsctl = [&](const QByteArray& crashAt) {
        QProcess ctl;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ACS_HOME"), home.path());
        if (!crashAt.isEmpty())
            env.insert(QStringLiteral("ACS_TEST_CRASH_AT"), QString::fromLatin1(crashAt));
        ctl.setProcessEnvironment(env);
        ctl.setProgram(TempHome::binDir() + QStringLiteral("/acsctl"));
        ctl.setArguments(
            {QStringLiteral("read-events"), QStringLiteral("--computer"), driver.computer()});
        ctl.start();
        // Waits up to 60 seconds and returns how the process ended and its exit code.
        EXPECT_TRUE(ctl.waitForFinished(60000));
        return std::make_pair(ctl.exitStatus(), ctl.exitCode());
    };
    const auto crashed = acsctl(GetParam());
    // The first run must end by crashing at the chosen point.
    EXPECT_EQ(crashed.first, QProcess::CrashExit);

    // A new event arrives between the runs, so the second read must store it along with whatever
    // the crash left.
    event(2, t.addSecs(7), 0, 65, 1, 10);
    const auto again = acsctl({});
    EXPECT_EQ(again.first, QProcess::NormalExit);
    EXPECT_EQ(again.second, 0);

    db = DbEngine::openAlias(QStringLiteral("sync"), QStringLiteral("SCD77"));
    // One row per second, two at 09:00:06 for the genuine duplicates, and one for the 09:00:07
    // event: nothing lost, nothing stored twice.
    EXPECT_EQ(rows(QStringLiteral("SELECT EV_TIME, COUNT(*) FROM EVENTS GROUP BY EV_TIME "
                                  "ORDER BY EV_TIME")),
              (QStringList{"09:00:00 1", "09:00:01 1", "09:00:02 1", "09:00:03 1", "09:00:04 1",
                           "09:00:05 1", "09:00:06 2", "09:00:07 1"}));
    EXPECT_TRUE(spoolFiles().isEmpty()) << spoolFiles().join(' ').toStdString();
}

// The four crash points: after spooling, after deleting, in the middle of storing and after
// committing.
INSTANTIATE_TEST_SUITE_P(Points, SyncKilled,
                         ::testing::Values("after-spool", "after-delete", "mid-store",
                                           "after-commit"));

} // namespace

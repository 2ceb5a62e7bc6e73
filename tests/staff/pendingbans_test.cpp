/*
 * Tests pending bans against a real driver. PendingBanTest connects in SetUp and registers a door
 * at controller 2 and a gate at controller 3. Its helpers load a person's pass into both
 * controllers, send control lines, present a card at a reader and run acsctl against the test
 * home. Each test silences one controller, deletes a person or withdraws a pass, and then checks
 * several things: the silent controller still admits the card, PendingBans holds the row, the card
 * cannot be reassigned or reissued, and the next job that reaches the controller, ReadAllEvents or
 * "read-events", sends the ban and clears the row.
 */
#include <QDate>
#include <gtest/gtest.h>

#include "common/inifile.h"
#include "controllers/dmf.h"
#include "controllers/engine.h"
#include "controllers/pendingbans.h"
#include "controllers/stringlistlog.h"
#include "database/sqlexec.h"
#include "staff/passassignment.h"
#include "staff/passrepository.h"
#include "staff/staffdeletion.h"
#include "staff/stafferror.h"
#include "staff/staffrepository.h"
#include "stafffixture.h"
#include "support/acsctlrun.h"
#include "support/driverprocess.h"

// A pass that must not open a door: a person deleted or a pass withdrawn while one controller
// does not answer. The controller that did not confirm keeps a pending ban, on record for every
// workstation, until the next job that reaches it sends the ban; the real acsdriverd decides at
// its reader.
namespace {

// The exact reply that "present" gives when the reader lets the card through; the tests compare
// replies against it for equality or inequality.
const QString Passed = QStringLiteral("event 65");

class PendingBanTest : public StaffTest
{
protected:
    // Order matters here: the base SetUp opens m_db, TDMF is given it, the driver is connected,
    // and only then are devices registered through m_dmf.
    void SetUp() override
    {
        StaffTest::SetUp();
        m_dmf.setDatabase(m_db);
        ASSERT_TRUE(m_driver.started()) << m_driver.output().toStdString();
        ASSERT_EQ(ConnectDriver(m_driver.computer(), 1), 0);
        m_door = device(m_dmf, 2, QStringLiteral("Дверь"));
        m_gate = device(m_dmf, 3, QStringLiteral("Ворота"));
    }
    // Undoes SetUp in reverse, and detaches the database from m_dmf before the base fixture closes
    // it.
    void TearDown() override
    {
        DisconnectDriver();
        m_dmf.setDatabase(QSqlDatabase());
        StaffTest::TearDown();
    }

    // A person with pass 1/number and a right at both controllers, loaded into both.
    int loadedPerson(const QString& name, int number, const QString& tabNo = {})
    {
        // Reloads the record that person() created so the personnel number can be set, then saves
        // it again under the same id.
        StaffRecord r = *StaffRepository(m_db).find(person(name));
        r.tabNo = tabNo;
        const int id = StaffRepository(m_db).save(r);
        // Issues number/series 1 valid until the end of 2030, so the pass stays in date whenever
        // the test runs before then.
        PassRepository(m_db).issue(
            id, PassRepository::checkNew(QString::number(number), "1", "01.01.2026", "31.12.2030"));
        for (int dev : {m_door, m_gate})
            Sql::exec(m_db,
                      QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) VALUES "
                                     "(?, ?, ?, ?)"),
                      {dev, id, 0, 0});
        // Both controllers must hold the card with no failures before a test silences one of them.
        EXPECT_TRUE(m_dmf.SyncStaffCards(id, nullptr));
        EXPECT_EQ(m_dmf.failures(), 0);
        return id;
    }
    // Splits on single spaces, so no argument can itself contain a space; a non-zero result is
    // recorded with the line, and the reply is returned anyway.
    QString control(const QString& line)
    {
        QString text;
        EXPECT_EQ(DriverControl(line.split(QLatin1Char(' ')), text), 0) << line.toStdString();
        return text;
    }
    // Sends "present" for the given controller and pass number, with the two middle arguments
    // fixed at 1, and returns the reply.
    QString present(int controller, int number)
    {
        return control(QStringLiteral("present %1 1 1 %2").arg(controller).arg(number));
    }
    // With link set, acsctl is pointed at the running driver's computer; without it, acsctl runs
    // with only the test home. Its output is collected as one merged stream.
    AcsctlRun acsctl(QStringList args, bool link = true)
    {
        if (link)
            args << QStringLiteral("--computer") << m_driver.computer();
        return runAcsctl(m_home.path(), args, {}, AcsctlRun::Merged);
    }

    DriverProcess m_driver;
    TDMF m_dmf;
    int m_door = 0, m_gate = 0;
};

} // namespace

TEST_F(PendingBanTest, DeletedPersonsPassIsRefusedOnceTheSilentControllerIsReached)
{
    const int id = loadedPerson(QStringLiteral("Смирнов"), 10);
    const int other = person(QStringLiteral("Новиков"));
    const int card = PassRepository(m_db).cardOf(10, 1);
    // Before the deletion the gate admits the card, so the later refusal is caused by the ban.
    ASSERT_EQ(present(3, 10), Passed);

    StaffDeletion deletion(m_db);
    // loaded counts the person's passes and the controllers that hold them, and question builds
    // the confirmation text from those counts.
    const StaffDeletion::Loaded loaded = deletion.loaded(id);
    EXPECT_EQ(loaded.passes, 1);
    EXPECT_EQ(loaded.controllers, 2);
    EXPECT_EQ(StaffDeletion::question(QStringLiteral("Смирнов"), loaded),
              QStringLiteral("Удалить сотрудника   \"Смирнов\" из базы данных\nПропуска "
                             "сотрудника будут запрещены в контроллерах (пропусков: 1, "
                             "контроллеров: 2)"));

    control(QStringLiteral("fault 3 on"));
    StringListLog log;
    const StaffDeletion::Outcome o = deletion.run(id, m_dmf, &log);
    // The person is deleted even though the gate did not confirm; the pass is kept as a free pass
    // instead of being removed.
    EXPECT_TRUE(o.deleted);
    EXPECT_EQ(o.passes, 1);
    EXPECT_EQ(o.failedDevices, QStringList{QStringLiteral("Ворота")});
    EXPECT_TRUE(log.lines().contains(
        QStringLiteral("Запрет не подтвердили контроллеры: Ворота. Запрет будет передан при "
                       "следующем обращении к ним")))
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF WHERE STAFF_ID = ?"), {id}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF_LIST WHERE STAFF = ?"), {id}), 0);
    EXPECT_EQ(PassRepository(m_db).find(card)->staffId, 0); // kept, free, with its history
    // The door confirmed, so its reader now refuses the card.
    EXPECT_NE(present(2, 10), Passed);
    // The silent controller still opens: the ban waits for it, and the pass is not handed out.
    EXPECT_EQ(present(3, 10), Passed);
    // Exactly one ban waits, and it is tied to the gate and to this card.
    const QList<PendingBans::Ban> bans = PendingBans(m_db).all();
    ASSERT_EQ(bans.size(), 1);
    EXPECT_EQ(bans[0].deviceId, m_gate);
    EXPECT_EQ(bans[0].cardId, card);
    // The list of passes offered to another person leaves out the banned card.
    for (const OtherPassRow& r : PassRepository(m_db).notOwnedBy(other))
        EXPECT_NE(r.cardId, card);
    // refusalText builds the message from device names; both the assignment and the fresh issue
    // must throw exactly this text.
    const QString refusal = PendingBans::refusalText({QStringLiteral("Ворота")});
    try {
        PassAssignment(m_db).assign(card, other, PassAssignment::Resolve::None);
        ADD_FAILURE() << "a pass with a pending ban was handed out";
    } catch (const StaffError& e) {
        EXPECT_EQ(e.text(), refusal);
    }
    try {
        // The CARDS row is deleted first, so the pair check cannot be what refuses; the pending
        // ban alone blocks reissuing 10/1.
        Sql::exec(m_db, QStringLiteral("DELETE FROM CARDS WHERE CARD_ID = ?"), {card});
        PassRepository(m_db).issue(other,
                                   PassRepository::checkNew("10", "1", "01.01.2026", "31.12.2030"));
        ADD_FAILURE() << "a pair with a pending ban was issued anew";
    } catch (const StaffError& e) {
        EXPECT_EQ(e.text(), refusal);
    }

    // The next job that reaches the controller sends the ban first.
    control(QStringLiteral("fault 3 off"));
    StringListLog read;
    // ReadAllEvents is the next job to reach the gate; it sends the waiting ban and must finish
    // with no failures.
    m_dmf.ReadAllEvents(&read);
    EXPECT_EQ(m_dmf.failures(), 0) << read.lines().join('\n').toStdString();
    EXPECT_NE(present(3, 10), Passed);
    EXPECT_TRUE(PendingBans(m_db).all().isEmpty());
    // Once every controller has confirmed, no CARD_LIST rows remain for the card.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CARD_LIST")), 0);
}

// The command line: a withdrawal that one controller did not confirm (faulty, or silent until
// the command times out) exits 1 naming it; the comparison lists the pending ban; the next
// read-events sends it and the reader refuses.
TEST_F(PendingBanTest, UnconfirmedWithdrawalIsSentByTheNextRead)
{
    // Sets CommandTimeout in ACSMAIN.INI so that the "hang" case gives up within the test instead
    // of waiting for the default.
    IniFile(m_home.file(QStringLiteral("ACSMAIN.INI")))
        .writeString(QStringLiteral("DComConnect"), QStringLiteral("CommandTimeout"),
                     QStringLiteral("500"));
    struct Case
    {
        const char* how;
        int number;
    };
    // Silences controller 3 in two ways, by failing and by hanging. Each case uses its own person
    // and pass number, because the earlier case's rows stay in the database.
    for (const Case& c : {Case{"fault", 11}, Case{"hang", 13}}) {
        SCOPED_TRACE(c.how);
        const QString number = QString::number(c.number);
        loadedPerson(QStringLiteral("Смирнов ") + QLatin1String(c.how), c.number);
        control(QStringLiteral("%1 3 on").arg(QLatin1String(c.how)));
        // The arguments are the series "1" and then the pass number.
        const AcsctlRun w = acsctl({"pass", "withdraw", "1", number});
        EXPECT_EQ(w.code, 1) << w.out.toStdString();
        EXPECT_TRUE(w.out.contains(QStringLiteral("Запрет не подтвердили контроллеры: Ворота")))
            << w.out.toStdString();
        EXPECT_NE(present(2, c.number), Passed);
        EXPECT_EQ(present(3, c.number), Passed);

        // "acl compare" exits 1 while a ban waits and lists it as series/number.
        const AcsctlRun cmp = acsctl({"acl", "compare"});
        EXPECT_EQ(cmp.code, 1) << cmp.out.toStdString();
        EXPECT_TRUE(cmp.out.contains(QStringLiteral("  ожидают запрета: 1/") + number))
            << cmp.out.toStdString();

        // Still not answering: the read fails there and the ban keeps waiting.
        EXPECT_EQ(acsctl({"read-events"}).code, 1);
        EXPECT_EQ(PendingBans(m_db).all().size(), 1);

        control(QStringLiteral("%1 3 off").arg(QLatin1String(c.how)));
        // After the gate answers again, read-events exits 0, the reader refuses, and compare no
        // longer lists any waiting ban.
        const AcsctlRun r = acsctl({"read-events"});
        EXPECT_EQ(r.code, 0) << r.out.toStdString();
        EXPECT_NE(present(3, c.number), Passed);
        EXPECT_TRUE(PendingBans(m_db).all().isEmpty());
        const AcsctlRun again = acsctl({"acl", "compare"});
        EXPECT_FALSE(again.out.contains(QStringLiteral("ожидают запрета")))
            << again.out.toStdString();
    }
}

TEST_F(PendingBanTest, StaffDeleteFromTheCommandLine)
{
    // The personnel number "101" is what the later bare "staff delete 101" finds him by.
    const int loaded = loadedPerson(QStringLiteral("Смирнов"), 12, QStringLiteral("101"));
    const int plain = person(QStringLiteral("Белов"));
    struct Case
    {
        QStringList args;
        bool link;
        int code;
        QString says;
    };
    // None of these rows needs the driver: usage errors exit 2, an unknown person exits 1, and a
    // person with nothing loaded is deleted with exit 0.
    const QList<Case> cases{
        {{"staff", "delete"}, false, 2, QStringLiteral("usage: acsctl staff")},
        {{"staff", "delete", "--id", "x"}, false, 2, QStringLiteral("usage: acsctl staff")},
        {{"staff", "delete", "999"}, false, 1, QStringLiteral("Сотрудник не найден")},
        // Nothing of his is loaded: no controller is needed.
        {{"staff", "delete", "--id", QString::number(plain)},
         false,
         0,
         QStringLiteral("пропусков освобождено: 0")},
    };
    for (const Case& c : cases) {
        const AcsctlRun r = acsctl(c.args, c.link);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.says)) << r.out.toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF WHERE STAFF_ID = ?"), {plain}), 0);

    // This time the door is silenced, so the gate confirms and the door keeps the ban.
    control(QStringLiteral("fault 2 on"));
    const AcsctlRun r = acsctl({"staff", "delete", "101"});
    EXPECT_EQ(r.code, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Запрет не подтвердили контроллеры: Дверь")))
        << r.out.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF WHERE STAFF_ID = ?"), {loaded}), 0);
    // The gate refuses at once, and the door keeps admitting the card until read-events reaches
    // it.
    EXPECT_NE(present(3, 12), Passed);
    EXPECT_EQ(present(2, 12), Passed);
    control(QStringLiteral("fault 2 off"));
    EXPECT_EQ(acsctl({"read-events"}).code, 0);
    EXPECT_NE(present(2, 12), Passed);
}

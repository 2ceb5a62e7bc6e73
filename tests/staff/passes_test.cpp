/*
 * Tests the pass repository. They cover the order of checkNew's refusals, read through a helper
 * that returns the StaffError text, and the refusal of a number/series pair that already has a
 * CARDS row even when that row is free. They also cover date edits, and removal and withdrawal
 * against a running driver process in which one controller is made to fail through DriverControl.
 * The last test connects to the driver before it registers devices through TDMF and disconnects at
 * its end.
 */
#include <QDate>
#include <gtest/gtest.h>

#include "controllers/dmf.h"
#include "controllers/engine.h"
#include "controllers/stringlistlog.h"
#include "database/sqlexec.h"
#include "staff/passrepository.h"
#include "staff/stafferror.h"
#include "staff/tdm7.h"
#include "stafffixture.h"
#include "support/driverprocess.h"

// Passes: the issue dialog's checks, the unique pair, and the ban before a deletion with the
// real acsdriverd.
namespace {

// Returns the text of the StaffError that checkNew throws, or an empty string when checkNew
// accepts the input, so each table row can state its expected message or "" for accepted input.
QString refusal(const QString& number, const QString& series, const QString& d0 = "01.03.2026",
                const QString& d1 = "31.03.2026")
{
    try {
        PassRepository::checkNew(number, series, d0, d1);
    } catch (const StaffError& e) {
        return e.text();
    }
    return {};
}

} // namespace

TEST_F(StaffTest, IssueChecksTheLimitsInOrder)
{
    struct Case
    {
        QString number, series, date0, date1, message;
    };
    // The expected texts are compared whole with EXPECT_EQ, so their spacing and dashes must match
    // the repository's messages exactly.
    const QString range = QStringLiteral("Номер пропуска -число от 1 до 65 535");
    const QString family = QStringLiteral("Семейство пропуска - число от 1 до 255");
    // The rows probe each bound on both sides: series 0 and 256 and numbers 0 and 65536 are
    // refused, while 65535/255 is accepted, and a start equal to the end is accepted. A series
    // made only of a space counts as missing, and the 32nd of March fails the date check before
    // any range check is reached.
    const QList<Case> cases{
        {"", "1", "01.03.2026", "31.03.2026", "Номер и семейство карты - необходимые поля"},
        {"12", " ", "01.03.2026", "31.03.2026", "Номер и семейство карты - необходимые поля"},
        {"1x", "1", "01.03.2026", "31.03.2026", "Номер или семейство введены не правильно"},
        {"1", "1", "32.03.2026", "31.03.2026", "Проверьте правильность введенных дат."},
        {"1", "0", "01.03.2026", "31.03.2026", family},
        {"1", "256", "01.03.2026", "31.03.2026", family},
        {"0", "1", "01.03.2026", "31.03.2026", range},
        {"65536", "1", "01.03.2026", "31.03.2026", range},
        {"65535", "255", "01.03.2026", "31.03.2026", ""},
        {"1", "1", "01.03.2026", "01.03.2026", ""},
        {"1", "1", "01.03.2026", "28.02.2026", "даты начала и конца переставлены"},
    };
    // The number and series are streamed into the failure message so a failing row can be told
    // apart from the others.
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.number, c.series, c.date0, c.date1), c.message)
            << c.number.toStdString() << "/" << c.series.toStdString();
}

TEST_F(StaffTest, AnExistingPairIsRefusedEvenWhenFree)
{
    const int owner = person(QStringLiteral("Первый"));
    const int other = person(QStringLiteral("Второй"));
    PassRepository passes(m_db);
    // checkNew both validates the input and builds the NewPass that issue takes; here the values
    // sit at the upper bounds of both ranges.
    const NewPass p = PassRepository::checkNew("65535", "255", "01.03.2026", "31.03.2026");
    const int card = passes.issue(owner, p);
    EXPECT_EQ(passes.cardOf(65535, 255), card);
    const PassRow row = *passes.find(card);
    EXPECT_EQ(row.staffId, owner);
    // issue stores the pass as not valid and keeps the end date parsed from "31.03.2026".
    EXPECT_FALSE(row.valid);
    EXPECT_EQ(row.date1, QDate(2026, 3, 31));

    // Clearing STAFF directly makes the card free, so the refusal below can only come from the
    // pair already being present in CARDS.
    Sql::exec(m_db, QStringLiteral("UPDATE CARDS SET STAFF = NULL WHERE CARD_ID = ?"), {card});
    try {
        passes.issue(other, p);
        FAIL() << "a taken pair was issued again";
    } catch (const StaffError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Карта с таким номером уже существует"));
    }
    // The refused issue added no row, and the next issue on the same connection still succeeds.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CARDS")), 1);
    // The connection is still usable after the refusal.
    EXPECT_NE(
        passes.issue(other, PassRepository::checkNew("65535", "254", "01.03.2026", "31.03.2026")),
        0);
    EXPECT_EQ(passes.passesOf(other).size(), 1);

    // setDates applies the same order rule as checkNew: it refuses an end before the start and
    // accepts equal dates.
    EXPECT_THROW(passes.setDates(card, QDate(2026, 3, 2), QDate(2026, 3, 1)), StaffError);
    passes.setDates(card, QDate(2026, 3, 2), QDate(2026, 3, 2));
    EXPECT_EQ(passes.find(card)->date0, QDate(2026, 3, 2));
}

// A pass deleted while one controller does not answer: the other controller bans it, the pass
// stays as a free pass, and the log names the controller that failed. Once it answers, the
// deletion completes.
TEST_F(StaffTest, PassIsDeletedOnlyWhenEveryControllerConfirmed)
{
    // Prints the driver's output when it failed to start, so a broken environment shows why.
    DriverProcess driver;
    ASSERT_TRUE(driver.started()) << driver.output().toStdString();
    // ConnectDriver returns 0 on success; the devices at controllers 2 and 3 are registered only
    // after this.
    ASSERT_EQ(ConnectDriver(driver.computer(), 1), 0);
    TDMF dmf(m_db);
    const int door = device(dmf, 2, QStringLiteral("Дверь"));
    const int gate = device(dmf, 3, QStringLiteral("Ворота"));
    const int id = person(QStringLiteral("Смирнов"), QStringLiteral("Олег"));
    PassRepository passes(m_db);
    const int card =
        passes.issue(id, PassRepository::checkNew("10", "1", "01.03.2026", "31.12.2026"));
    // Gives rights at both devices with ACCS 0 and zone 0, so SyncStaffCards loads the card into
    // both and holders reports two.
    for (int dev : {door, gate})
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) VALUES "
                                 "(?, ?, ?, ?)"),
                  {dev, id, 0, 0});
    ASSERT_EQ(dmf.SyncStaffCards(id, nullptr), true);
    ASSERT_EQ(passes.holders(card).size(), 2);
    QString text;
    // "fault 3 on" makes controller 3, the gate, stop confirming, while the door at controller 2
    // still answers.
    ASSERT_EQ(
        DriverControl({QStringLiteral("fault"), QStringLiteral("3"), QStringLiteral("on")}, text),
        0);

    StringListLog log;
    PassRepository::Outcome o = passes.remove(card, dmf, &log);
    EXPECT_FALSE(o.deleted);
    // failedDevices carries device names, not ids.
    EXPECT_EQ(o.failedDevices, QStringList{QStringLiteral("Ворота")});
    EXPECT_TRUE(log.lines().join('\n').contains(
        QStringLiteral("Пропуск не удален, оставлен свободным: запрет не подтвердил Ворота")))
        << log.lines().join('\n').toStdString();
    ASSERT_TRUE(passes.find(card).has_value());
    EXPECT_EQ(passes.find(card)->staffId, 0);
    // The door controller's card list is checked as exact reply text after the partial ban.
    ASSERT_EQ(DriverControl({QStringLiteral("cards"), QStringLiteral("2")}, text), 0);
    EXPECT_EQ(text, QStringLiteral("1 10 1"));

    ASSERT_EQ(
        DriverControl({QStringLiteral("fault"), QStringLiteral("3"), QStringLiteral("off")}, text),
        0);
    // The same remove call, repeated once every controller answers, now deletes the CARDS row.
    o = passes.remove(card, dmf, &log);
    EXPECT_TRUE(o.deleted);
    EXPECT_FALSE(passes.find(card).has_value());

    // A withdrawal frees the pass whatever the controllers say; the one that did not confirm
    // keeps its CARD_LIST row, so the full reload still knows to take the card out there.
    const int second =
        passes.issue(id, PassRepository::checkNew("11", "1", "01.03.2026", "31.12.2026"));
    ASSERT_EQ(dmf.SyncStaffCards(id, nullptr), true);
    // Before the withdrawal the person must not be among the invalid staff, so that the withdrawal
    // is the only change tested.
    dmf.CheckPasses(nullptr);
    ASSERT_EQ(Tdm7(m_db).invalidStaff().contains(id), false);
    ASSERT_EQ(
        DriverControl({QStringLiteral("fault"), QStringLiteral("2"), QStringLiteral("on")}, text),
        0);
    // withdraw returns the same Outcome as remove, and here it is the door that is faulted.
    o = passes.withdraw(second, dmf, &log);
    EXPECT_FALSE(o.deleted);
    EXPECT_EQ(o.failedDevices, QStringList{QStringLiteral("Дверь")});
    const PassRow freed = *passes.find(second);
    EXPECT_EQ(freed.staffId, 0);
    // A withdrawn pass loses its owner and its start date.
    EXPECT_FALSE(freed.date0.isValid());
    EXPECT_EQ(passes.holders(second), QStringList{QStringLiteral("Дверь")});
    ASSERT_EQ(DriverControl({QStringLiteral("cards"), QStringLiteral("3")}, text), 0);
    EXPECT_EQ(text, QStringLiteral("1 11 1"));
    // Closes the connection that ConnectDriver opened at the start.
    DisconnectDriver();
}

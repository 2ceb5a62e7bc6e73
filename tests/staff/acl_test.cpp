/*
 * Checks that an access table of people by controllers loads into rights all at once or not at
 * all, and that the rights can be compared with the card lists a running acsdriverd holds. AclTest
 * adds two helpers to RightsTest: one gives a person a padded tab number, and one feeds raw table
 * bytes to RightsAcl::load through an in-memory buffer. The driver tests connect to the driver
 * process and act on it directly. They disconnect before running acsctl against the same computer,
 * then reconnect to read back what a controller holds.
 */
#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include "controllers/dmf.h"
#include "controllers/engine.h"
#include "database/sqlexec.h"
#include "rights_fixture.h"
#include "staff/rightsacl.h"
#include "support/acsctlrun.h"
#include "support/driverprocess.h"

// Access lists: a table of people x controllers loaded as rights, and the rights compared with
// the real acsdriverd's card lists.
namespace {

// Runs acsctl with no extra input and with AcsctlRun::Merged, because every test looks for its
// messages in the single r.out text.
AcsctlRun acsctl(const QString& home, const QStringList& args)
{
    return runAcsctl(home, args, {}, AcsctlRun::Merged);
}

} // namespace

class AclTest : public RightsTest
{
protected:
    // The tab number is stored right-justified to 15 characters, so "100" becomes twelve spaces
    // and then "100". The tables below give the bare number, yet the loads still find these
    // people.
    int numbered(const QString& name, const QString& tabNo)
    {
        const int id = person(name);
        Sql::exec(m_db, QStringLiteral("UPDATE STAFF SET TAB_NO = ? WHERE STAFF_ID = ?"),
                  {tabNo.rightJustified(15, QLatin1Char(' ')), id});
        return id;
    }
    // A fresh RightsAcl is built on m_db for each load, and the table text is read from a
    // read-only QBuffer instead of a file.
    RightsAcl::LoadResult load(const QByteArray& text)
    {
        QBuffer b;
        b.setData(text);
        b.open(QIODevice::ReadOnly);
        return RightsAcl(m_db).load(b);
    }
};

// A table with one bad cell writes nothing and names every bad cell; a good one writes every
// cell, "-" takes a right away.
TEST_F(AclTest, LoadIsAllOrNothing)
{
    // The header "Таб №;1;Склад" names the lock by its number 1 and the turnstile by its name.
    // Only the lock gets zone 3, which is the schedule the good "Охрана/3" cell needs.
    const int lock = device(1, QStringLiteral("Дверь"), Lock);
    const int gate = device(2, QStringLiteral("Склад"), Turnstile);
    zone(lock, 3);
    const int a = numbered(QStringLiteral("Первый"), QStringLiteral("100"));
    const int b = numbered(QStringLiteral("Второй"), QStringLiteral("101"));
    // b starts with right 0 on the gate, so each failed load must leave that right and b's missing
    // lock right (-1) untouched.
    grant(gate, b, 0);

    struct Case
    {
        QByteArray row;
        QString problem;
    };
    // Each bad row sits at table row 2, after the header, and columns count from 1. A cell "2/3"
    // is category 2 with schedule 3, and the good load shows category 2 is the one reported as
    // "Охрана".
    const QList<Case> bad{
        {"100;2/3;2\n", "Строка 2, столбец 3: категория \"Охрана\" только для замка"},
        {"100;0/4;\n", "Строка 2, столбец 2: у устройства нет графика 4"},
        {"100;x;\n", "Строка 2, столбец 2: неверное значение \"x\""},
        {"999;0;\n", "Строка 2, столбец 1: не найден сотрудник с табельным номером 999"},
    };
    for (const Case& c : bad) {
        // The valid "101;1;-" row comes after the bad one. If it were applied, b's rights would
        // change, and the two checks below would fail.
        const RightsAcl::LoadResult r = load("Таб №;1;Склад\n" + c.row + "101;1;-\n");
        EXPECT_EQ(r.problems, QStringList{c.problem}) << c.row.constData();
        EXPECT_EQ(accs(lock, b), -1);
        EXPECT_EQ(accs(gate, b), 0);
    }
    const RightsAcl::LoadResult r = load("Таб №;1;Склад\n100;Охрана/3;0\n101;1;-\n");
    EXPECT_TRUE(r.problems.isEmpty()) << r.problems.join('\n').toStdString();
    // The four changes are a's lock right, a's gate right, b's lock right and the removal of b's
    // gate right, so the "-" cell counts as a change.
    EXPECT_EQ(r.changed, 4);
    EXPECT_EQ(accs(lock, a), 2);
    EXPECT_EQ(zoneOf(lock, a), 3);
    EXPECT_EQ(accs(gate, a), 0);
    EXPECT_EQ(accs(lock, b), 1);
    EXPECT_EQ(accs(gate, b), -1);
}

// After a load the controllers hold what the rights grant; a card put into a controller by
// hand, and a granted card banned there, are both reported, also by acsctl (exit 1).
TEST_F(AclTest, CompareReportsAManualChangeInTheController)
{
    DriverProcess driver;
    ASSERT_TRUE(driver.started()) << driver.output().toStdString();
    // Controller numbers 2 and 3 below match the device numbers created next, and ChangeCardMode
    // later addresses controller 2 by that number.
    ASSERT_EQ(ConnectDriver(driver.computer(), 1), 0);
    const int door = device(2, QStringLiteral("Дверь"));
    const int gate = device(3, QStringLiteral("Ворота"));
    const int a = numbered(QStringLiteral("Первый"), QStringLiteral("100"));
    const int b = numbered(QStringLiteral("Второй"), QStringLiteral("101"));
    pass(a, 10);
    pass(b, 11);
    grant(door, a, 0);
    grant(door, b, 0);
    grant(gate, a, 0);
    TDMF dmf(m_db);
    // Pushes the granted cards into both controllers, so the first compare must find no difference
    // on either device.
    ASSERT_EQ(dmf.LoadDeviceCards(door, nullptr), 0);
    ASSERT_EQ(dmf.LoadDeviceCards(gate, nullptr), 0);
    QList<RightsAcl::DeviceDiff> diffs = RightsAcl(m_db).compare();
    ASSERT_EQ(diffs.size(), 2);
    for (const RightsAcl::DeviceDiff& d : diffs)
        EXPECT_FALSE(d.differs()) << RightsAcl::report(diffs).join('\n').toStdString();

    // Puts card 1/999, which nobody was granted, into controller 2 by hand. The next call sets b's
    // card 1/11 to mode 1, so a granted card is no longer loaded as allowed.
    ASSERT_EQ(ChangeCardMode(false, 2, TCardRec{1, 999, 0, 0}), 0);
    ASSERT_EQ(ChangeCardMode(false, 2, TCardRec{1, 11, 1, 0}), 0);
    diffs = RightsAcl(m_db).compare();
    ASSERT_EQ(diffs.size(), 2);
    // diffs[0] is the door, controller 2: the extra card counts as not granted, and the banned
    // granted card counts as not loaded.
    EXPECT_EQ(diffs[0].notGranted, QStringList{QStringLiteral("1/999")});
    EXPECT_EQ(diffs[0].notLoaded, QStringList{QStringLiteral("1/11")});
    EXPECT_FALSE(diffs[1].differs());
    // Disconnects before acsctl runs its own compare against the same computer.
    DisconnectDriver();

    const AcsctlRun r = acsctl(m_home.path(), {QStringLiteral("acl"), QStringLiteral("compare"),
                                               QStringLiteral("--computer"), driver.computer()});
    // Exit code 1 means at least one device differs, and a matching device is still listed with
    // its name, number and "совпадает".
    EXPECT_EQ(r.code, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("в контроллере, не предоставлены: 1/999")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Ворота (3): совпадает"))) << r.out.toStdString();
}

// acsctl acl load writes as the tool's operator; acsctl audit prints the trail.
TEST_F(AclTest, AcsctlLoadAndAudit)
{
    device(1, QStringLiteral("Дверь"), Lock);
    numbered(QStringLiteral("Первый"), QStringLiteral("100"));
    // The header names the lock by its name "Дверь", and the single cell grants right 0 to tab
    // number 100.
    const QString path = m_home.file(QStringLiteral("acl.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Таб №;Дверь\n100;0\n");
    f.close();
    AcsctlRun r = acsctl(m_home.path(), {QStringLiteral("acl"), QStringLiteral("load"), path});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Изменено прав: 1"))) << r.out.toStdString();
    // The audit starting date uses the dd.MM.yyyy form. The trail line shows the grant, the
    // person, the device and the change from no right ("-") to "Разрешен".
    r = acsctl(m_home.path(), {QStringLiteral("audit"), QStringLiteral("--from"),
                               QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("; Предоставление права; Первый; Дверь; - -> "
                                              "Разрешен")))
        << r.out.toStdString();
    // The operator recorded for the change is the tool itself.
    EXPECT_TRUE(r.out.contains(QStringLiteral("acsctl"))) << r.out.toStdString();
    r = acsctl(m_home.path(),
               {QStringLiteral("audit"), QStringLiteral("--from"), QStringLiteral("31.02.2026")});
    // An impossible calendar date is refused with exit code 2, which is distinct from the code-1
    // result of a compare that finds differences.
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.contains(QStringLiteral("Неверная дата: 31.02.2026")));
}

// From the register to the door with the command line alone: a person and his pass imported,
// a right loaded from a table, the controllers reloaded; then the right taken away and the pass
// deleted while one controller does not answer: the other no longer opens for the card, and the
// pass stays as a free pass with the failing controller named.
TEST_F(AclTest, RegisterToDoorFromTheCommandLine)
{
    DriverProcess driver;
    ASSERT_TRUE(driver.started()) << driver.output().toStdString();
    device(2, QStringLiteral("Дверь"));
    device(3, QStringLiteral("Ворота"));
    const QString home = m_home.path();
    const QString computer = driver.computer();
    // The QFile closes when the lambda returns, so the file is complete before acsctl reads it.
    // The lambda returns the path for use as an argument.
    const auto write = [&](const char* name, const QString& text) {
        const QString path = m_home.file(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return path;
    };
    // Imports one person, tab 101, with pass series 7 and number 4321, which the later checks see
    // in the driver as "7 4321".
    const QString staff =
        write("staff.csv", QStringLiteral("Фамилия;Имя;Отчество;Таб №;Подразделение;"
                                          "Должность;Серия;Пропуск №;Выдан;"
                                          "Действителен\n"
                                          "Иванов;Иван;;101;Склад;Кладовщик;7;"
                                          "4321;01.01.2026;31.12.2030\n"));
    AcsctlRun r = acsctl(home, {QStringLiteral("staff"), QStringLiteral("import"), staff});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    // This header names both controllers by number (2 and 3), and row 101 grants right 0 on each.
    r = acsctl(home, {QStringLiteral("acl"), QStringLiteral("load"),
                      write("acl.csv", QStringLiteral("Таб №;2;3\n101;0;0\n"))});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    r = acsctl(home, {QStringLiteral("reload-all"), QStringLiteral("--computer"), computer});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();

    ASSERT_EQ(ConnectDriver(computer, 1), 0);
    QString held;
    // The "cards" control lists what controller 2 holds as series, number and mode; mode 0 is the
    // allowed state set by reload-all.
    ASSERT_EQ(DriverControl({QStringLiteral("cards"), QStringLiteral("2")}, held), 0);
    EXPECT_EQ(held, QStringLiteral("7 4321 0"));
    // Turns on a fault for controller 3, so it no longer answers when the pass is deleted.
    ASSERT_EQ(
        DriverControl({QStringLiteral("fault"), QStringLiteral("3"), QStringLiteral("on")}, held),
        0);
    DisconnectDriver();

    r = acsctl(home, {QStringLiteral("pass"), QStringLiteral("delete"), QStringLiteral("7"),
                      QStringLiteral("4321"), QStringLiteral("--computer"), computer});
    // The delete still reaches the door but not the faulting gate. acsctl exits 1 and names
    // "Ворота" as the controller it could not update.
    EXPECT_EQ(r.code, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Ворота"))) << r.out.toStdString();
    ASSERT_EQ(ConnectDriver(computer, 1), 0);
    ASSERT_EQ(DriverControl({QStringLiteral("cards"), QStringLiteral("2")}, held), 0);
    EXPECT_EQ(held, QStringLiteral("7 4321 1")); // banned at the door
    DisconnectDriver();
    // The card row survives with no owner, so the pass stays on record as a free pass.
    EXPECT_EQ(Sql::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM CARDS WHERE CARD_NO = 4321 "
                                               "AND STAFF IS NULL"))
                  .toInt(),
              1);
}

/*
 * Checks how PassAssignment compares a pass's loads in CARD_LIST with a person's rights in
 * STAFF_LIST, and how it gives the pass to the person under each Resolve choice. It also checks
 * how AddFields maps memo lines to field definitions and how FindMatch matches a pattern. The
 * database comes from the StaffTest fixture. The Assignment fixture adds two controllers, one
 * person and one valid pass with no owner. Its helpers write CARD_LIST rows for that pass and
 * STAFF_LIST rows for that person, so each test writes only the rows it needs before calling
 * PassAssignment.
 */
#include <gtest/gtest.h>

#include "controllers/dmf.h"
#include "database/sqlexec.h"
#include "staff/addfields.h"
#include "staff/findmatch.h"
#include "staff/passassignment.h"
#include "staff/stafferror.h"
#include "stafffixture.h"

// Giving an existing pass to a person, the user-defined fields and the search rule.
namespace {

class Assignment : public StaffTest
{
protected:
    void SetUp() override
    {
        StaffTest::SetUp();
        TDMF dmf(m_db);
        m_door = device(dmf, 2, QStringLiteral("Дверь"));
        m_gate = device(dmf, 3, QStringLiteral("Ворота"));
        m_person = person(QStringLiteral("Новый"));
        // The pass starts with no owner and VALID true, so assign's change to both columns can be
        // seen.
        m_card = 700001;
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, VALID) "
                                 "VALUES (?, ?, ?, ?, ?)"),
                  {m_card, QVariant(), 15, 3, true});
    }
    void loaded(int device, int accs, int zone = 0)
    {
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) VALUES (?, "
                                 "?, ?, ?)"),
                  {device, m_card, accs, zone});
    }
    void right(int device, int accs, int zone = 0)
    {
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) VALUES "
                                 "(?, ?, ?, ?)"),
                  {device, m_person, accs, zone});
    }
    QString line(const QString& device, const QString& reason)
    {
        // Each part is left-aligned in 20 characters; a longer text is not cut, so a long reason
        // follows the " : " whole.
        return QStringLiteral("%1 : %2").arg(device, -20).arg(reason, -20);
    }

    int m_door = 0, m_gate = 0, m_person = 0, m_card = 0;
};

} // namespace

TEST_F(Assignment, CategoriesAreComparedByRank)
{
    struct Case
    {
        int loadedAccs;
        int personAccs; // -1: no right
        bool flagged;
    };
    // Together the cases rank the codes 1 < 0 < 2. A line appears only when the person's code
    // ranks below the loaded one: loaded 0 with person 1, or loaded 2 with person 0. Loaded 0 with
    // person 2 passes.
    const QList<Case> cases{
        {0, -1, true}, {0, 0, false}, {0, 1, true},  {0, 2, false},
        {2, 0, true},  {2, 2, false}, {1, 0, false}, {1, 1, false},
    };
    PassAssignment a(m_db);
    for (const Case& c : cases) {
        // Both tables are emptied for each case so rows from earlier cases add no mismatches; the
        // same PassAssignment is reused, and each call reads the tables afresh.
        Sql::exec(m_db, QStringLiteral("DELETE FROM CARD_LIST"));
        Sql::exec(m_db, QStringLiteral("DELETE FROM STAFF_LIST"));
        loaded(m_door, c.loadedAccs);
        if (c.personAccs >= 0)
            right(m_door, c.personAccs);
        const QStringList lines = a.mismatches(m_card, m_person);
        EXPECT_EQ(lines.isEmpty(), !c.flagged) << c.loadedAccs << " " << c.personAccs;
        if (c.flagged) {
            // With no STAFF_LIST row the reason is the missing access; otherwise it is the lower
            // access.
            EXPECT_EQ(
                lines.first(),
                line(QStringLiteral("Дверь"),
                     c.personAccs < 0
                         ? QStringLiteral("Сотрудник не имеет доступа к устройству")
                         : QStringLiteral("Доступ сотрудника ниже, чем внесен в аппаратуру")));
        }
    }
}

// A controller's name is shown as it is, whatever it holds.
TEST_F(Assignment, MismatchLineKeepsTheControllerNameAsItIs)
{
    // The name holds %1 and %2 placeholders.
    Sql::exec(m_db, QStringLiteral("UPDATE DEVICES SET NAME = ? WHERE DEVICE_ID = ?"),
              {QStringLiteral("Вход %2 и %1"), m_door});
    loaded(m_door, 0);
    const QStringList lines = PassAssignment(m_db).mismatches(m_card, m_person);
    ASSERT_EQ(lines.size(), 1);
    // Written out rather than built with line(): the 12-character name is padded to 20, then " : "
    // and the reason follow.
    EXPECT_EQ(lines.first(),
              QStringLiteral("Вход %2 и %1         : Сотрудник не имеет доступа к устройству"));
}

TEST_F(Assignment, ChoicesChangeRightsOrLeaveLoadsToTheSynchronisation)
{
    // The door is loaded but not granted; the gate is granted with code 1 zone 0 but loaded with
    // code 0 zone 1.
    loaded(m_door, 2, 4);
    loaded(m_gate, 0, 1);
    right(m_gate, 1, 0);
    PassAssignment a(m_db);
    // StaffRights makes the person's rights follow the loads: the door right is added and the gate
    // right is rewritten to the loaded code and zone.
    a.assign(m_card, m_person, PassAssignment::Resolve::StaffRights);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF_LIST WHERE STAFF = ? AND DEVICE "
                                   "= ? AND ACCS = 2 AND ZONENO = 4"),
                    {m_person, m_door}),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF_LIST WHERE STAFF = ? AND DEVICE "
                                   "= ? AND ACCS = 0 AND ZONENO = 1"),
                    {m_person, m_gate}),
              1);
    // Assigning also sets VALID false and gives the pass its owner.
    EXPECT_FALSE(
        scalar(QStringLiteral("SELECT VALID FROM CARDS WHERE CARD_ID = ?"), {m_card}).toBool());
    EXPECT_EQ(scalar(QStringLiteral("SELECT STAFF FROM CARDS WHERE CARD_ID = ?"), {m_card}).toInt(),
              m_person);

    // The pass's side: nothing is written to CARD_LIST for loads that did not happen.
    Sql::exec(m_db, QStringLiteral("UPDATE CARDS SET STAFF = NULL, VALID = 1"));
    // Every right now has code 1, which differs from both loads.
    Sql::exec(m_db, QStringLiteral("UPDATE STAFF_LIST SET ACCS = 1"));
    a.assign(m_card, m_person, PassAssignment::Resolve::PassRights);
    // With PassRights no CARD_LIST row takes the rights' code; VALID is still set false.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CARD_LIST WHERE ACCS = 1")), 0);
    EXPECT_FALSE(
        scalar(QStringLiteral("SELECT VALID FROM CARDS WHERE CARD_ID = ?"), {m_card}).toBool());
}

// Each definition is {GLOBAL, IDX, caption}. On screen the order is Год рождения (1), Паспорт №
// (2), Телефон (5); in the memo it is Паспорт № (10), Телефон (20), Год рождения (30).
TEST(AddFieldsMemo, LinesFollowTheDefinitionsGlobalOrder)
{
    // Screen order by IDX (with a gap), memo order by GLOBAL.
    const AddFields f({{30, 1, "Год рождения"}, {10, 2, "Паспорт №"}, {20, 5, "Телефон"}});
    // A one-line memo fills only the first field in GLOBAL order, Паспорт №, which is second on
    // screen; the empty fields read <пусто>.
    EXPECT_EQ(f.values(QStringLiteral("паспорт")), (QStringList{"<пусто>", "паспорт", "<пусто>"}));
    // Memo lines П, Т, Г go to Паспорт, Телефон, Год and come back in screen order: Г, П, Т.
    EXPECT_EQ(f.values(QStringLiteral("П\r\nТ\r\nГ")), (QStringList{"Г", "П", "Т"}));
    // Values come in screen order. The memo lists them in GLOBAL order joined by CRLF, and a line
    // break inside a value becomes a space.
    EXPECT_EQ(f.memo({"1990", "45 01\r\n123456", "+7 900"}),
              QStringLiteral("45 01 123456\r\n+7 900\r\n1990"));
    // A bare LF is flattened too, so values(memo(x)) gives back the screen-ordered values.
    EXPECT_EQ(f.values(f.memo({"1990", "45 01\n123456", "+7 900"})),
              (QStringList{"1990", "45 01 123456", "+7 900"}));
}

TEST_F(StaffTest, NewDatabaseDefinesEightStaffFields)
{
    const QList<AddFields::Definition> defs = AddFields::load(m_db);
    // In the order load returns them, Год рождения comes first and Телефон last.
    ASSERT_EQ(defs.size(), 8);
    EXPECT_EQ(defs.first().caption, QStringLiteral("Год рождения"));
    EXPECT_EQ(defs.last().caption, QStringLiteral("Телефон"));
}

TEST(FindMatchRule, StartAnywhereEndAndCase)
{
    using W = FindMatch::Where;
    struct Case
    {
        QString value, pattern;
        W where;
        bool caseSensitive, expected;
    };
    // Start ignores case unless asked, so "ива" fails against "Иванов" when case-sensitive. End
    // ignores spaces around the value. A blank value with an empty pattern is no match.
    const QList<Case> cases{
        {"Иванов", "ова", W::End, false, false},     {"Иванов", "нов", W::End, false, true},
        {"Иванов", "ива", W::Start, false, true},    {"Иванов", "ива", W::Start, true, false},
        {"Иванов", "ано", W::Anywhere, false, true}, {"  ", "", W::Anywhere, false, false},
        {"", "а", W::Anywhere, false, false},        {" Иванов ", "нов", W::End, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindMatch::matches(c.value, c.pattern, c.where, c.caseSensitive), c.expected)
            << c.value.toStdString() << "/" << c.pattern.toStdString();
}

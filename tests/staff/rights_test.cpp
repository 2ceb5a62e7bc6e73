#include <gtest/gtest.h>

#include "database/sqlexec.h"
#include "rights_fixture.h"
#include "staff/accessrights.h"
#include "staff/stafferror.h"

// The rights service: the group grant, the room list of a person, category changes, and the
// right to edit checked inside every write.

// The group grant adds rights and never removes anybody's.
TEST_F(RightsTest, GroupGrantKeepsExistingRights)
{
    const int device = 42;
    QList<int> existing;
    for (int i = 0; i < 3; ++i) {
        const int id = person(QStringLiteral("Был%1").arg(i));
        grant(device, id, 2, 3);
        existing << id;
    }
    const int a = person(QStringLiteral("Новый А")), b = person(QStringLiteral("Новый Б"));
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, VALID) VALUES "
                             "(?, ?, ?, ?, ?)"),
              {620001, a, 1, 1, true});
    EXPECT_EQ(AccessRights(m_db).grantGroup(device, {a, b, existing.first()}, 0, 0), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF_LIST WHERE DEVICE = ?"), {device}),
              5);
    // The existing right of a listed person keeps its category and zone.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF_LIST WHERE DEVICE = ? AND ACCS = 2 "
                                   "AND ZONENO = 3"),
                    {device}),
              3);
    EXPECT_FALSE(valid(620001));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ACSAUDIT WHERE ACTION = 4 AND DEVICE = ? "
                                   "AND OPERATOR = ?"),
                    {device, QStringLiteral("Тестов")}),
              2);
}

// OK without a change: a pass that was never loaded stays to be loaded; one that every
// controller holds as granted is loaded.
TEST_F(RightsTest, RoomsUnchangedRecheckTheOnePerson)
{
    const int door = device(2, QStringLiteral("Дверь"));
    const int id = person(QStringLiteral("Петров"));
    const int other = person(QStringLiteral("Сидоров"));
    grant(door, id, 0);
    grant(door, other, 0);
    const int never = pass(id, 100);
    const int othersPass = pass(other, 101);
    Sql::exec(m_db, QStringLiteral("UPDATE CARDS SET VALID = ? WHERE CARD_ID = ?"),
              {true, othersPass});
    AccessRights rights(m_db);
    EXPECT_FALSE(rights.applyRooms(id, {door}));
    EXPECT_FALSE(valid(never));
    // Only that person is rechecked.
    EXPECT_TRUE(valid(othersPass));

    loaded(door, never, 0);
    EXPECT_FALSE(rights.applyRooms(id, {door}));
    EXPECT_TRUE(valid(never));
}

// The four cases of the room list, and what is not listed stays.
TEST_F(RightsTest, RoomsApplyGrantRestoreDenyAndDelete)
{
    const int a = device(1, QStringLiteral("А")), b = device(2, QStringLiteral("Б"));
    const int c = device(3, QStringLiteral("В")), d = device(4, QStringLiteral("Г"));
    const int e = device(5, QStringLiteral("Д")), gone = device(6, QStringLiteral("Нет"));
    Sql::exec(m_db, QStringLiteral("UPDATE DEVICES SET ABSENT = ? WHERE DEVICE_ID = ?"),
              {true, gone});
    const int id = person(QStringLiteral("Петров"));
    const int card = pass(id, 7);
    grant(a, id, 1, 4); // checked again: allowed, schedule kept
    grant(c, id, 0);    // unchecked while loaded: denied
    loaded(c, card, 0);
    grant(d, id, 2);    // unchecked, nothing loaded: deleted
    grant(e, id, 2);    // checked guard stays guard
    grant(gone, id, 0); // not listed
    AccessRights rights(m_db);
    QList<RoomChoice> rooms = rights.rooms(id);
    ASSERT_EQ(rooms.size(), 5);
    EXPECT_FALSE(rooms[0].checked);
    EXPECT_TRUE(rooms[2].checked);
    EXPECT_TRUE(rooms[4].checked);

    EXPECT_TRUE(rights.applyRooms(id, {a, b, e}));
    EXPECT_EQ(accs(a, id), 0);
    EXPECT_EQ(zoneOf(a, id), 4);
    EXPECT_EQ(accs(b, id), 0);
    EXPECT_EQ(accs(c, id), 1);
    EXPECT_EQ(accs(d, id), -1);
    EXPECT_EQ(accs(e, id), 2);
    EXPECT_EQ(accs(gone, id), 0);
    EXPECT_FALSE(valid(card));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ACSAUDIT WHERE STAFF = ? AND ACTION IN "
                                   "(4, 5, 6)"),
                    {id}),
              4);
}

// "Для всех помещений" with guard: guard at a lock, allowed at every passage device; a
// controller of unknown type is named and left alone.
TEST_F(RightsTest, ChangeAllRoomsMapsGuardByDeviceType)
{
    const int id = person(QStringLiteral("Петров"));
    struct Case
    {
        int type;
        int expected;
    };
    const QList<Case> cases{{Lock, 2}, {Turnstile, 0}, {Rotor, 0}, {Wicket, 0}, {Wicket2, 0}};
    QList<int> devices;
    for (int i = 0; i < cases.size(); ++i) {
        devices << device(i + 1, QStringLiteral("Тип %1").arg(i), cases[i].type);
        grant(devices.last(), id, 1);
    }
    const int odd = device(9, QStringLiteral("Странный"), 0);
    grant(odd, id, 1);
    const QStringList lines = AccessRights(m_db).changeAllRooms(id, 2);
    EXPECT_EQ(lines, QStringList{QStringLiteral("Не определен тип устройства для Странный")});
    for (int i = 0; i < cases.size(); ++i)
        EXPECT_EQ(accs(devices[i], id), cases[i].expected) << i;
    EXPECT_EQ(accs(odd, id), 1);
    // Only guard at a lock is offered.
    EXPECT_EQ(AccessRights(m_db).categoriesFor(devices[0]).size(), 3);
    EXPECT_EQ(AccessRights(m_db).categoriesFor(devices[1]).size(), 2);
}

// Every write checks the right to edit room access itself.
TEST_F(RightsTest, WritesNeedTheRoomAccessRight)
{
    const int door = device(2, QStringLiteral("Дверь"));
    const int id = person(QStringLiteral("Петров"));
    grant(door, id, 0);
    StartupState::instance().SubsystemRights[TagDevice] = false;
    AccessRights rights(m_db);
    const QList<std::function<void()>> writes{
        [&] { rights.applyRooms(id, {}); },           [&] { rights.changeRight(door, id, 1); },
        [&] { rights.changeAllRooms(id, 1); },        [&] { rights.changeAllStaff(door, 1); },
        [&] { rights.grantGroup(door, {id}, 0, 0); }, [&] { rights.setRight(door, id, 1, 0); },
        [&] { rights.removeRight(door, id); },        [&] { rights.setZone(door, id, 3); },
    };
    for (const auto& w : writes) {
        try {
            w();
            ADD_FAILURE() << "written without the right";
        } catch (const StaffError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("У Вас Недостаточно ПРАВ для работы!"));
        }
    }
    EXPECT_EQ(accs(door, id), 0);
    EXPECT_EQ(zoneOf(door, id), 0);
}

// The device's "Изменить" for everybody: one statement set, passes marked, audit per right.
TEST_F(RightsTest, ChangeAllStaffAtOneController)
{
    const int door = device(2, QStringLiteral("Дверь"));
    const int other = device(3, QStringLiteral("Другая"));
    QList<int> cards;
    for (int i = 0; i < 3; ++i) {
        const int id = person(QStringLiteral("П%1").arg(i));
        grant(door, id, i == 0 ? 1 : 0);
        cards << pass(id, 10 + i);
        Sql::exec(m_db, QStringLiteral("UPDATE CARDS SET VALID = ? WHERE CARD_ID = ?"),
                  {true, cards.last()});
    }
    const int outsider = person(QStringLiteral("Чужой"));
    grant(other, outsider, 0);
    const int outsiderCard = pass(outsider, 99);
    Sql::exec(m_db, QStringLiteral("UPDATE CARDS SET VALID = ? WHERE CARD_ID = ?"),
              {true, outsiderCard});
    EXPECT_EQ(AccessRights(m_db).changeAllStaff(door, 1), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF_LIST WHERE DEVICE = ? AND ACCS = 1"),
                    {door}),
              3);
    for (int c : cards)
        EXPECT_FALSE(valid(c));
    EXPECT_TRUE(valid(outsiderCard));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ACSAUDIT WHERE ACTION = 5 AND DEVICE = ?"),
                    {door}),
              2);
}

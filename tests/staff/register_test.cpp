/*
 * Tests the staff register through the StaffTest fixture's database and its m_depart, m_ocupate
 * and m_chem ids. It covers how StaffListQuery builds display names and applies its filters, how
 * StaffRepository validates, pads and saves a record, and how saveWith and remove act in one step.
 * It also covers StaffSchema::ensureIndexes recreating dropped look-up indexes and reporting any
 * index it cannot build.
 */
#include <gtest/gtest.h>

#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "staff/stafferror.h"
#include "staff/stafflistquery.h"
#include "staff/staffrepository.h"
#include "staff/staffschema.h"
#include "stafffixture.h"

// The staff register's logic: the list with its bound filters, saving and deleting a person,
// and the look-up indexes added in place.
namespace {

// Collects the display names in row order, so each case compares an ordered list and not just a
// count.
QStringList names(const QList<StaffListRow>& rows)
{
    QStringList out;
    for (const StaffListRow& r : rows)
        out << r.staffName;
    return out;
}

} // namespace

TEST_F(StaffTest, DisplayNameLeavesOutMissingParts)
{
    const int full =
        person(QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"));
    const int noPatronymic = person(QStringLiteral("Петров"), QStringLiteral("Петр"));
    const int surnameOnly = person(QStringLiteral("Сидоров"));
    StaffListQuery q(m_db);
    // nameOf joins only the parts that are present, with single spaces and no trailing space.
    EXPECT_EQ(q.nameOf(full), QStringLiteral("Иванов Иван Иванович"));
    EXPECT_EQ(q.nameOf(noPatronymic), QStringLiteral("Петров Петр"));
    EXPECT_EQ(q.nameOf(surnameOnly), QStringLiteral("Сидоров"));
    EXPECT_EQ(names(q.rows()),
              (QStringList{QStringLiteral("Иванов Иван Иванович"), QStringLiteral("Петров Петр"),
                           QStringLiteral("Сидоров")}));
    // A person whose department row is gone stays listed.
    Sql::exec(m_db, QStringLiteral("UPDATE STAFF SET DEPART = ? WHERE STAFF_ID = ?"),
              {999999, surnameOnly});
    // The person whose DEPART points at no department still counts among the three rows, so the
    // list does not require a matching department row.
    EXPECT_EQ(q.rows().size(), 3);
}

TEST_F(StaffTest, FilterTextIsBoundAndEscaped)
{
    person(QStringLiteral("Иванов"), QStringLiteral("Иван"));
    person(QStringLiteral("Скидка 100%"), QStringLiteral("Тест"));
    person(QStringLiteral("Под_черк"));
    person(QStringLiteral("Кузнецова"), QStringLiteral("Анна"));
    using M = StaffListFilter::Match;
    struct Case
    {
        QString text;
        M match;
        QStringList expected;
    };
    // Matching ignores case, so "ИВАН" at the start finds "Иванов". End is tested on the whole
    // display name, so "ова" misses "Кузнецова Анна". "%" and "_" match only names that contain
    // them literally, not as wildcards. The quoted SQL text and "!" both find nothing.
    const QList<Case> cases{
        {QStringLiteral("иван"), M::Anywhere, {QStringLiteral("Иванов Иван")}},
        {QStringLiteral("ИВАН"), M::Start, {QStringLiteral("Иванов Иван")}},
        {QStringLiteral("анна"), M::End, {QStringLiteral("Кузнецова Анна")}},
        {QStringLiteral("ова"), M::End, {}},
        {QStringLiteral("%"), M::Anywhere, {QStringLiteral("Скидка 100% Тест")}},
        {QStringLiteral("_"), M::Anywhere, {QStringLiteral("Под_черк")}},
        {QStringLiteral("' OR 1=1 --"), M::Anywhere, {}},
        {QStringLiteral("!"), M::Anywhere, {}},
    };
    StaffListQuery q(m_db);
    for (const Case& c : cases) {
        StaffListFilter f;
        f.text = c.text;
        f.match = c.match;
        EXPECT_EQ(names(q.rows(f)), c.expected) << c.text.toStdString();
    }
    // All four people are in the fixture's department, so a match on the department's name returns
    // every one of them.
    StaffListFilter byDepart;
    byDepart.field = StaffListFilter::Field::Depart;
    byDepart.text = QStringLiteral("охрана");
    EXPECT_EQ(q.rows(byDepart).size(), 4);
    StaffListFilter otherDepart;
    // departs restricts the list to the given department ids, and an id that no person has gives
    // an empty list.
    otherDepart.departs = {m_depart + 1000};
    EXPECT_TRUE(q.rows(otherDepart).isEmpty());
}

TEST_F(StaffTest, SaveChecksAndPadsThePersonnelNumber)
{
    StaffRepository repo(m_db);
    StaffRecord r;
    r.tabNo = QStringLiteral("12");
    r.depart = m_depart;
    r.ocupate = m_ocupate;
    r.chem = m_chem;
    // A record without a surname is refused with this message before anything is written.
    try {
        repo.save(r);
        FAIL() << "saved without a surname";
    } catch (const StaffError& e) {
        EXPECT_EQ(e.text(),
                  QStringLiteral("Для сохранения формы необходимо ввести как минимум ФАМИЛИЮ"));
    }
    r.lastName = QStringLiteral("Орлов");
    // A zero m_chem id is refused as well, so a record needs the surname and every reference id.
    r.chem = 0;
    EXPECT_THROW(repo.save(r), StaffError);
    r.chem = m_chem;
    const int id = repo.save(r);
    // The number "12" is stored right-aligned in a field of 15 characters: 13 spaces followed by
    // "12".
    EXPECT_EQ(repo.find(id)->tabNo, QString(13, QLatin1Char(' ')) + QStringLiteral("12"));
    r = *repo.find(id);
    r.firstName = QStringLiteral("Олег");
    // Saving a record that already has an id updates that row: the same id is returned and STAFF
    // still holds one row.
    EXPECT_EQ(repo.save(r), id);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF")), 1);
    EXPECT_EQ(StaffListQuery(m_db).nameOf(id), QStringLiteral("Орлов Олег"));
}

TEST_F(StaffTest, SaveWithCachedChangesIsAllOrNothing)
{
    StaffRepository repo(m_db);
    StaffRecord r;
    r.lastName = QStringLiteral("Новиков");
    r.depart = m_depart;
    r.ocupate = m_ocupate;
    r.chem = m_chem;
    // Adds a right at device 7 for the given staff id.
    const auto right = [&](int id) {
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) VALUES "
                                 "(?, ?, ?, ?)"),
                  {7, id, 0, 0});
    };
    // saveWith runs the callback with the new id inside the save. The duplicate key throws
    // DbError, and the STAFF insert is undone along with it, leaving both tables empty.
    EXPECT_THROW(repo.saveWith(r,
                               [&](int id) {
                                   right(id);
                                   right(id); // the same key twice: the engine refuses
                               }),
                 DbError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF_LIST")), 0);
    const int id = repo.saveWith(r, right);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF_LIST WHERE STAFF = ?"), {id}), 1);
}

TEST_F(StaffTest, DeletingAPersonFreesHisPassesInOneStep)
{
    const int id = person(QStringLiteral("Уволенный"));
    // Inserts an owned, valid card and a right directly, so remove has both kinds of row to deal
    // with.
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, VALID) VALUES "
                             "(?, ?, ?, ?, ?)"),
              {777001, id, 10, 1, true});
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) VALUES (?, ?, "
                             "?, ?)"),
              {5, id, 0, 0});
    // remove deletes the person and his rights but keeps the card, setting its STAFF to NULL.
    StaffRepository(m_db).remove(id);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF_LIST")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CARDS WHERE STAFF IS NULL")), 1);
}

TEST_F(StaffTest, LookupIndexesAreAddedInPlace)
{
    // The dialect supplies this engine's DROP INDEX statement and its index listing.
    SqlDialect& d = DbEngine::dialect(m_db);
    for (const char* index : {"CARDS_CARD", "CARDS_STAFF", "CARD_LIST_CARD", "STAFF_LIST_STAFF"})
        Sql::exec(m_db, d.dropIndexSql(QLatin1String(index)));
    const int id = person(QStringLiteral("Двойник"));
    const QString insert = QStringLiteral(
        "INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, VALID) VALUES (?, ?, ?, ?, ?)");
    // While the unique index is gone, two cards can share the pair 10/1.
    Sql::exec(m_db, insert, {900001, id, 10, 1, false});
    Sql::exec(m_db, insert, {900002, id, 10, 1, false});
    // Two passes share a pair: the unique index cannot be made, the others are.
    QStringList problems = StaffSchema::ensureIndexes(m_db);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems.first().contains(QStringLiteral("CARDS_CARD")));
    Sql::exec(m_db, QStringLiteral("DELETE FROM CARDS WHERE CARD_ID = ?"), {900002});
    // After the duplicate is removed, a second call succeeds and reports nothing, even though some
    // of the indexes already exist.
    EXPECT_TRUE(StaffSchema::ensureIndexes(m_db).isEmpty());
    QStringList present;
    for (const QString& t :
         {QStringLiteral("CARDS"), QStringLiteral("CARD_LIST"), QStringLiteral("STAFF_LIST")})
        for (const QString& i : d.indexNames(m_db, t))
            present << i.toUpper();
    for (const char* index : {"CARDS_CARD", "CARDS_STAFF", "CARD_LIST_CARD", "STAFF_LIST_STAFF"})
        EXPECT_TRUE(present.contains(QLatin1String(index))) << index;
    // The restored CARDS_CARD index now rejects a third card with the pair 10/1.
    EXPECT_THROW(Sql::exec(m_db, insert, {900003, id, 10, 1, false}), DbError);
}

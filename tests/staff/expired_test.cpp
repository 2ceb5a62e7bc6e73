/*
 * Checks two staff rules against a database filled by direct SQL. The first is the expired-pass
 * filter of StaffListQuery, which must compare DATE1 as a date. The second is PassJobs, which
 * refuses to withdraw or delete a pass that a controller holds while the driver is disconnected.
 * Both tests create people through the StaffTest fixture's person() and m_db, then read the
 * outcome through the query, the job calls and count().
 */
#include <QDate>
#include <gtest/gtest.h>

#include "controllers/dmf.h"
#include "controllers/engine.h"
#include "database/sqlexec.h"
#include "staff/passjobs.h"
#include "staff/stafferror.h"
#include "staff/stafflistquery.h"
#include "stafffixture.h"

// The expired-pass view with bound dates, and the pass jobs' need for the controller link.
TEST_F(StaffTest, ExpiredPassViewComparesDatesNotTexts)
{
    // Setup for one person: the name, the DATE1 of his single card, the ACCS of his STAFF_LIST row
    // on device 1, and the card's VALID flag.
    struct Who
    {
        QString name;
        QDate until;
        int accs;
        bool valid;
    };
    // 05.01 sorts after 01.02 as dd.mm.yyyy text; as dates it is earlier.
    const QList<Who> people{
        {QStringLiteral("Январь"), QDate(2026, 1, 5), 0, true},
        {QStringLiteral("Февраль"), QDate(2026, 2, 1), 0, true},
        {QStringLiteral("Март"), QDate(2026, 3, 1), 0, true},
        {QStringLiteral("Запрещен"), QDate(2026, 1, 5), 1, true},
        {QStringLiteral("ЗапрещенНеЗагружен"), QDate(2026, 1, 5), 1, false},
    };
    // A braced list is evaluated left to right, so the same increment gives CARD_ID 600001 upward
    // and CARD_NO 1 upward.
    int cardId = 600000;
    for (const Who& w : people) {
        const int id = person(w.name);
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, DATE1, "
                                 "VALID) VALUES (?, ?, ?, ?, ?, ?)"),
                  {++cardId, id, cardId - 600000, 1, w.until, w.valid});
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) VALUES "
                                 "(?, ?, ?, ?)"),
                  {1, id, w.accs, 0});
    }
    StaffListFilter f;
    // With the bound 31.01.2026, the January card and the card marked not valid are listed. The
    // valid card with ACCS 1 is left out although its date is the same, and 01.02 lies past the
    // bound.
    f.expiredBy = QDate(2026, 1, 31);
    QStringList names;
    for (const StaffListRow& r : StaffListQuery(m_db).rows(f))
        names << r.staffName;
    EXPECT_EQ(names, (QStringList{QStringLiteral("ЗапрещенНеЗагружен"), QStringLiteral("Январь")}));
    f.expiredBy = QDate(2026, 2, 1);
    // The bound is inclusive: at 01.02.2026 the February card joins those two, which gives 3 rows.
    EXPECT_EQ(StaffListQuery(m_db).rows(f).size(), 3);
}

TEST_F(StaffTest, PassJobsNeedTheLinkOnlyForLoadedPasses)
{
    // Without the driver link, any pass that has a CARD_LIST row must be refused.
    DisconnectDriver();
    TDMF dmf(m_db);
    const int door = device(dmf, 2, QStringLiteral("Дверь"));
    const int id = person(QStringLiteral("Без связи"));
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, VALID) VALUES "
                             "(?, ?, ?, ?, ?)"),
              {610001, id, 1, 1, false});
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, VALID) VALUES "
                             "(?, ?, ?, ?, ?)"),
              {610002, id, 2, 1, true});
    // Only 610002 is held by a controller; 610001 has no CARD_LIST row.
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) VALUES (?, ?, ?, "
                             "?)"),
              {door, 610002, 0, 0});
    PassJobs jobs(m_db, dmf);
    try {
        jobs.withdraw(610002, nullptr);
        FAIL() << "withdrawn without the link";
    } catch (const StaffError& e) {
        EXPECT_EQ(e.text(),
                  QStringLiteral("Для изъятия пропуска необходимо подключение аппаратуры"));
    }
    try {
        jobs.remove(610002, nullptr);
        FAIL() << "deleted without the link";
    } catch (const StaffError& e) {
        EXPECT_EQ(e.text(),
                  QStringLiteral("Для удаления пропуска из контроллеров необходимо подключение "
                                 "аппаратуры"));
    }
    // Both refusals leave the person's two cards in place.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CARDS WHERE STAFF = ?"), {id}), 2);
    // A pass no controller holds goes without the link.
    EXPECT_FALSE(jobs.deletionNeedsControllers(610001));
    EXPECT_TRUE(jobs.remove(610001, nullptr));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CARDS")), 1);
}

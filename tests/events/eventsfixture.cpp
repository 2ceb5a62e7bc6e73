/*
 * Builds the database for the journal tests and supplies helpers that insert departments, people
 * with one pass, devices and events straight into the tables. SetUp creates a home and opens the
 * "events" connection, and TearDown closes every named connection. Every inserted id is taken from
 * the single counter m_nextId, which is incremented before use, so ids never repeat within a test.
 * person and event expect department and device ids that were already returned by depart and
 * device.
 */
#include "events/eventsfixture.h"

#include "database/dbengine.h"
#include "database/lists.h"
#include "database/sqlexec.h"

namespace {
// Turns 0 into a null int QVariant, so "none" is stored as SQL NULL and not as 0. Any other value,
// negative ones included, is passed on as an int.
QVariant orNull(int v)
{
    return v ? QVariant(v) : QVariant(QMetaType(QMetaType::Int));
}
} // namespace

void EventsTest::SetUp()
{
    // An empty result from createDatabase counts as failure. The fatal assertion ends SetUp, so
    // the test body never runs without a database.
    ASSERT_FALSE(m_home.createDatabase().isEmpty());
    m_db = m_home.openDatabase(QStringLiteral("events"));
    ASSERT_TRUE(m_db.isOpen());
}

void EventsTest::TearDown()
{
    // The fixture's handle is released before the connections are closed, so this copy no longer
    // holds the connection open while DbEngine::close removes it.
    m_db = QSqlDatabase();
    // Closes every connection that was opened during the test, including ones opened by the code
    // under test, so the next test starts with none.
    for (const QString& name : QSqlDatabase::connectionNames())
        DbEngine::close(name);
}

int EventsTest::depart(const QString& name)
{
    Lists lists(m_db);
    const auto head = lists.headByCode(QStringLiteral("DEPART"));
    EXPECT_TRUE(head.has_value());
    return lists.addItem(head->global, ++m_nextId, QVariant(), name, QVariant());
}

int EventsTest::person(const QString& last, const QString& first, int dep, int cardNo, int* card)
{
    // The staff row gets the next id and uses its decimal text as TAB_NO: id 1001 gives TAB_NO
    // "1001".
    const int id = ++m_nextId;
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO STAFF (STAFF_ID, TAB_NO, LAST_NAME, FIRST_NAME, "
                             "PATRONOMIC, DEPART) VALUES (?, ?, ?, ?, ?, ?)"),
              {id, QString::number(id), last, first, QString(), dep});
    // The pass takes the following id, so each person uses two ids. It is stored with series 1,
    // valid and not deleted; tests that need another series update CARD_FAM afterwards.
    const int cardId = ++m_nextId;
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, VALID, IS_DEL) "
                             "VALUES (?, ?, ?, 1, ?, ?)"),
              {cardId, id, cardNo, true, false});
    if (card)
        *card = cardId;
    return id;
}

int EventsTest::device(const QString& name)
{
    const int id = ++m_nextId;
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO DEVICES (DEVICE_ID, TYPE, CODE, NAME, READER) "
                             "VALUES (?, 0, ?, ?, 0)"),
              {id, QString::number(id), name});
    return id;
}

int EventsTest::event(const QDate& date, const QTime& time, int dev, int card, int staff, int code,
                      int ncard)
{
    // code, card and staff pass through orNull, so 0 stores NULL, while ncard and dev are stored
    // as given. For example, event(d, t, dev) stores EV_CODE 102, NULL CARD, NULL STAFF and NCARD
    // 0.
    const int id = ++m_nextId;
    Sql::exec(
        m_db,
        QStringLiteral("INSERT INTO EVENTS (EV_ID, EV_DATE, EV_TIME, EV_TYPE, EV_CODE, NCARD, "
                       "FCARD, DEVICE, CARD, STAFF) VALUES (?, ?, ?, 1, ?, ?, 1, ?, ?, ?)"),
        {id, date, time, orNull(code), ncard, dev, orNull(card), orNull(staff)});
    return id;
}

QVariant EventsTest::scalar(const QString& sql, const QVariantList& params)
{
    return Sql::scalar(m_db, sql, params);
}

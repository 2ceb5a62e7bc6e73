/*
 * Starts the driver, auto-configures its controllers into the test database, and gives tests two
 * shortcuts: one for a single control command and one for seeding cards. startDriver must run
 * before the other helpers, since they use the database and driver it prepares.
 */
#include "monitor/monitorfixture.h"


#include "configuration/autoconfig.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"
#include "database/lists.h"
#include "database/sqlexec.h"

void MonitorTest::startDriver(int delayMs)
{
    DriverDatabaseTest::startDriver(delayMs);
    // A fatal failure in the base start leaves no driver to auto-configure, so the rest is skipped
    // rather than failing again.
    if (HasFatalFailure())
        return;
    AutoConfig ac(m_db, DriverGateway::current());
    ac.MakeAutoConfig(false);
    // The auto-configuration must leave exactly five DEVICES rows. Any other count stops the test
    // here.
    ASSERT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM DEVICES")).toInt(), 5);
}

QString MonitorTest::control1(const QString& line)
{
    QString text;
    // Splitting on single spaces turns doubled spaces into empty arguments. A non-zero result is
    // reported with the line, but the text is still returned.
    EXPECT_EQ(control(line.split(QLatin1Char(' ')), &text), 0) << line.toStdString();
    return text;
}

int MonitorTest::addCards(int deviceId, int n, int firstNo)
{
    Lists lists(m_db);
    int cardId = 0;
    // All rows for all n cards go in one transaction, committed only after the loop.
    SqlTransaction t(m_db);
    for (int i = 0; i < n; ++i) {
        // Staff and card ids come from the same sequence, so they never coincide. The staff id
        // doubles as the tab number text.
        const int staff = lists.NextProductId();
        cardId = lists.NextProductId();
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO STAFF (STAFF_ID, TAB_NO, LAST_NAME, FIRST_NAME) "
                                 "VALUES (?, ?, ?, ?)"),
                  {staff, QString::number(staff), QStringLiteral("Иванов%1").arg(i),
                   QStringLiteral("Иван")});
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, VALID, "
                                 "IS_DEL) VALUES (?, ?, ?, ?, ?, ?)"),
                  {cardId, staff, firstNo + i, 12, true, false});
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) VALUES (?, "
                                 "?, ?, ?)"),
                  {deviceId, cardId, 0, 0});
    }
    t.commit();
    // The id of the last card inserted. With n of zero or less nothing is written and 0 comes
    // back.
    return cardId;
}

#include "monitor/monitorfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include "configuration/autoconfig.h"
#include "controllers/driverclient.h"
#include "controllers/drivergateway.h"
#include "controllers/driverkey.h"
#include "controllers/engine.h"
#include "database/dbengine.h"
#include "database/lists.h"
#include "database/sqlexec.h"

void MonitorTest::SetUp()
{
    ASSERT_FALSE(m_home.createDatabase().isEmpty());
    m_db = m_home.openDatabase(QStringLiteral("monitor"));
    ASSERT_TRUE(m_db.isOpen());
}

void MonitorTest::TearDown()
{
    DisconnectDriver();
    m_driver.reset();
    m_db = QSqlDatabase();
    for (const QString& name : QSqlDatabase::connectionNames())
        DbEngine::close(name);
}

void MonitorTest::startDriver(int delayMs)
{
    m_driver = std::make_unique<DriverProcess>(
        QStringList{QStringLiteral("--delay"), QString::number(delayMs)});
    ASSERT_TRUE(m_driver->started()) << m_driver->output().toStdString();
    ASSERT_EQ(ConnectDriver(m_driver->computer(), 1), 0);
    AutoConfig ac(m_db, DriverGateway::current());
    ac.MakeAutoConfig(false);
    ASSERT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM DEVICES")).toInt(), 5);
}

int MonitorTest::control(const QStringList& args, QString* text)
{
    DriverClient c;
    QByteArray key;
    if (!DriverKey::loadDefault(key, nullptr))
        return -101;
    if (c.open(QStringLiteral("127.0.0.1"), m_driver->port(), key, 5000) != 0)
        return -100;
    QString t;
    const int r = c.control(args, t);
    if (text)
        *text = t;
    return r;
}

QString MonitorTest::control1(const QString& line)
{
    QString text;
    EXPECT_EQ(control(line.split(QLatin1Char(' ')), &text), 0) << line.toStdString();
    return text;
}

QVariant MonitorTest::scalar(const QString& sql, const QVariantList& params)
{
    return Sql::scalar(m_db, sql, params);
}

int MonitorTest::deviceOfCode(int code)
{
    return scalar(QStringLiteral("SELECT DEVICE_ID FROM DEVICES WHERE CAST(CODE AS INTEGER) = ?"),
                  {code})
        .toInt();
}

int MonitorTest::addCards(int deviceId, int n, int firstNo)
{
    Lists lists(m_db);
    int cardId = 0;
    SqlTransaction t(m_db);
    for (int i = 0; i < n; ++i) {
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
    return cardId;
}

void settleMonitor(int ms)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (t.elapsed() < ms);
}

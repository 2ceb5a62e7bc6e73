/*
 * Supplies a database test fixture that can also run a driver process. SetUp creates and opens the
 * database, and startDriver launches the driver with a delay argument and connects to it. control
 * reaches it through a DriverClient on the loopback port with the default key. TearDown
 * disconnects and stops the driver before closing the connections.
 */
#include "support/driverdatabasetest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include "controllers/driverclient.h"
#include "controllers/driverkey.h"
#include "controllers/engine.h"
#include "database/dbengine.h"
#include "database/sqlexec.h"

void DriverDatabaseTest::SetUp()
{
    ASSERT_FALSE(m_home.createDatabase().isEmpty());
    m_db = m_home.openDatabase(m_connection);
    ASSERT_TRUE(m_db.isOpen());
}

void DriverDatabaseTest::TearDown()
{
    DisconnectDriver();
    m_driver.reset();
    m_db = QSqlDatabase();
    // Every open connection is closed, including ones opened by code under test.
    for (const QString& name : QSqlDatabase::connectionNames())
        DbEngine::close(name);
}

void DriverDatabaseTest::startDriver(int delayMs)
{
    m_driver = std::make_unique<DriverProcess>(
        QStringList{QStringLiteral("--delay"), QString::number(delayMs)});
    ASSERT_TRUE(m_driver->started()) << m_driver->output().toStdString();
    ASSERT_EQ(ConnectDriver(m_driver->computer(), 1), 0);
}

int DriverDatabaseTest::control(const QStringList& args, QString* text)
{
    DriverClient c;
    QByteArray key;
    // -101 means the key did not load and -100 that no connection came within 5000 ms; otherwise
    // the client's own result is returned.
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

QVariant DriverDatabaseTest::scalar(const QString& sql, const QVariantList& params)
{
    return Sql::scalar(m_db, sql, params);
}

int DriverDatabaseTest::deviceOfCode(int code)
{
    // CODE is cast so the match is numeric; no matching row gives null, and so 0.
    return scalar(QStringLiteral("SELECT DEVICE_ID FROM DEVICES WHERE CAST(CODE AS INTEGER) = ?"),
                  {code})
        .toInt();
}

void settleEvents(int ms)
{
    QElapsedTimer t;
    t.start();
    // Same loop as settle: one pass at least, 10 ms slices until ms has elapsed.
    do {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (t.elapsed() < ms);
}

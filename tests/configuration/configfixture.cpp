#include "configuration/configfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>
#include <QElapsedTimer>
#include <QEventLoop>

#include "controllers/driverclient.h"
#include "controllers/driverkey.h"
#include "controllers/engine.h"
#include "database/dbengine.h"
#include "database/lists.h"
#include "database/sqlexec.h"

void ConfigTest::SetUp()
{
    ASSERT_FALSE(m_home.createDatabase().isEmpty());
    m_db = m_home.openDatabase(QStringLiteral("config"));
    ASSERT_TRUE(m_db.isOpen());
}

void ConfigTest::TearDown()
{
    DisconnectDriver();
    m_driver.reset();
    m_db = QSqlDatabase();
    for (const QString& name : QSqlDatabase::connectionNames())
        DbEngine::close(name);
}

void ConfigTest::startDriver(int delayMs)
{
    m_driver = std::make_unique<DriverProcess>(
        QStringList{QStringLiteral("--delay"), QString::number(delayMs)});
    ASSERT_TRUE(m_driver->started()) << m_driver->output().toStdString();
    ASSERT_EQ(ConnectDriver(m_driver->computer(), 1), 0);
}

int ConfigTest::control(const QStringList& args, QString* text)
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

QString ConfigTest::heldParams(int controller)
{
    QString text;
    EXPECT_EQ(control({QStringLiteral("params"), QString::number(controller)}, &text), 0);
    return text;
}

QVariant ConfigTest::scalar(const QString& sql, const QVariantList& params)
{
    return Sql::scalar(m_db, sql, params);
}

int ConfigTest::count(const QString& sql, const QVariantList& params)
{
    return scalar(sql, params).toInt();
}

int ConfigTest::insertDevice(const QString& code, const QString& name, int type, bool absent,
                             int reader)
{
    const int id = Lists(m_db).NextProductId();
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO DEVICES (DEVICE_ID, TYPE, CODE, NAME, READER, CARDCAP, "
                             "T_OPEN, T_UNBLOCK, SOUND, TYPE_DU, ORIENT, ORIENTDU, NAMEIN, "
                             "NAMEOUT, ABSENT, CTRLTIMZONES, ANTIPASS, IMPULS_STAT) VALUES (?, ?, "
                             "?, ?, ?, ?, 15, 2, ?, 1, 0, 1, 'Вход', '0', ?, 0, 0, 0)"),
              {id, type, code, name, reader, type <= 152 ? 1000 : 2000, true, absent});
    return id;
}

int ConfigTest::deviceOfCode(int code)
{
    return scalar(QStringLiteral("SELECT DEVICE_ID FROM DEVICES WHERE CAST(CODE AS INTEGER) = ?"),
                  {code})
        .toInt();
}

int ConfigTest::yearBase()
{
    return scalar(QStringLiteral("SELECT BASE FROM LIST_EL WHERE LIST = 9 AND CODE = 'YEAR'"))
        .toInt();
}

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (t.elapsed() < ms);
}

void snap(QWidget* widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("ACS_SCREENSHOTS");
    if (dir.isEmpty() || !widget)
        return;
    QDir().mkpath(dir);
    settle(20);
    widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

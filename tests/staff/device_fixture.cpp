/*
 * Builds and dismantles the room-access area around each test. SetUp opens the main connection and
 * then creates settings, data module and context in that order, each built on the one before.
 * TearDown undoes this in reverse and restores the process-wide startup state. The helpers add
 * devices through TDMF without a driver, insert rights rows straight into STAFF_LIST, open the
 * frame, and drive an action's modal log window from a zero-delay timer. The grid helpers find a
 * row by the key held in column 0's UserRole.
 */
#include "device_fixture.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "configuration/autoconfig.h"
#include "controllers/dmf.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"
#include "controllers/ui/frmlog.h"
#include "database/dbengine.h"
#include "database/lists.h"
#include "database/sqlexec.h"

void DeviceAreaTest::SetUp()
{
    StaffTest::SetUp();
    // The operator may edit room access (right 6), which the rights service checks.
    m_savedState = StartupState::instance();
    // This is set only after the process-wide state is copied, so TearDown's restore takes it
    // back.
    StartupState::instance().SubsystemRights[TagDevice] = true;
    DbEngine::openAlias(QString::fromLatin1(TdmSCD77::MainConnection), QStringLiteral("SCD77"));
    m_settings = std::make_unique<AppSettings>();
    m_dm = std::make_unique<TdmSCD77>(*m_settings, m_state);
    // The context is built on the data module and the data module on the settings, which is why
    // TearDown resets them in the opposite order.
    m_ctx = std::make_unique<AppContext>(*m_settings, m_state, *m_dm);
}

void DeviceAreaTest::TearDown()
{
    // This mirrors open(): the frame is deactivated and finished before it is deleted.
    if (m_frame) {
        m_frame->FrameDeactivate();
        m_frame->FrameDone();
    }
    delete m_frame;
    m_frame = nullptr;
    // The driver link is cut before the driver process is destroyed.
    DisconnectDriver();
    m_driver.reset();
    m_ctx.reset();
    m_dm.reset();
    m_settings.reset();
    // The connection is closed only after every object that used it is gone.
    DbEngine::close(QString::fromLatin1(TdmSCD77::MainConnection));
    StartupState::instance() = m_savedState;
    StaffTest::TearDown();
}

void DeviceAreaTest::startDriver()
{
    m_driver = std::make_unique<DriverProcess>(
        QStringList{QStringLiteral("--delay"), QStringLiteral("5")});
    ASSERT_TRUE(m_driver->started()) << m_driver->output().toStdString();
    ASSERT_EQ(ConnectDriver(m_driver->computer(), 1), 0);
    AutoConfig ac(m_db, DriverGateway::current());
    ac.MakeAutoConfig(false);
    // Auto-configuring the demo installation is expected to add five devices.
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DEVICES")), 5);
}

QString DeviceAreaTest::control(const QString& line)
{
    QString text;
    // The line is split on single spaces, so no argument can contain a space.
    EXPECT_EQ(DriverControl(line.split(QLatin1Char(' ')), text), 0) << line.toStdString();
    return text;
}

TfrmDevice* DeviceAreaTest::open()
{
    m_frame = new TfrmDevice(*m_ctx);
    m_frame->resize(1000, 700);
    m_frame->FrameInit();
    m_frame->show();
    m_frame->FrameActivate();
    return m_frame;
}

int DeviceAreaTest::deviceOfCode(int code)
{
    return scalar(QStringLiteral("SELECT DEVICE_ID FROM DEVICES WHERE CAST(CODE AS INTEGER) = ?"),
                  {code})
        .toInt();
}

int DeviceAreaTest::addDevice(int code, const QString& name, int model)
{
    int type = 0;
    // When several types share the model, the last match wins. When none match, type stays 0 and
    // the expectation below reports it.
    for (const DeviceTypeRow& t : Lists(m_db).LoadDeviceTypes())
        if (t.model == model)
            type = t.normalGlobal;
    EXPECT_NE(type, 0);
    NewDevice d;
    d.code = QString::number(code);
    d.name = name;
    d.type = type;
    d.cardCap = 2000;
    return TDMF(m_db).AddDevice(d);
}

void DeviceAreaTest::grant(int deviceId, int staffId, int accs, int zoneNo)
{
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) VALUES (?, ?, "
                             "?, ?)"),
              {deviceId, staffId, accs, zoneNo});
}

void DeviceAreaTest::runInLogWindow(const char* actionName)
{
    m_logShown = false;
    m_logLines.clear();
    m_logExplanation.clear();
    // The timer is queued before the trigger and fires inside the modal window's event loop. If no
    // modal TfrmLog is active then, nothing is recorded and m_logShown stays false.
    QTimer::singleShot(0, [this] {
        auto* window = qobject_cast<TfrmLog*>(QApplication::activeModalWidget());
        if (!window)
            return;
        m_logShown = true;
        m_logExplanation = window->Memo2()->toPlainText();
        window->findChild<QPushButton*>(QStringLiteral("btnStart"))->click();
        // The lines are read after the job runs and before the window closes.
        m_logLines = window->lines();
        window->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
    });
    QAction* a = frameChild<QAction>(QString::fromLatin1(actionName));
    ASSERT_NE(a, nullptr) << actionName;
    ASSERT_TRUE(a->isEnabled()) << actionName;
    a->trigger();
}

QStringList DeviceAreaTest::column(QTableWidget* grid, int column)
{
    QStringList texts;
    for (int r = 0; r < grid->rowCount(); ++r)
        texts << (grid->item(r, column) ? grid->item(r, column)->text() : QString());
    return texts;
}

int DeviceAreaTest::rowOfKey(QTableWidget* grid, int key)
{
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0) && grid->item(r, 0)->data(Qt::UserRole).toInt() == key)
            return r;
    // The result is -1 when no row carries the key, including on an empty grid.
    return -1;
}

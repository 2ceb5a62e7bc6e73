#include "app/appcontext.h"

#include "app/dmscd77.h"
#include "app/passcodeofday.h"
#include "app/staffselection.h"
#include "controllers/dmf.h"
#include "controllers/drivergateway.h"
#include "database/changewatcher.h"

AppContext::AppContext(AppSettings& settings, StartupState& state, TdmSCD77& dm, QObject* parent)
    : QObject(parent), m_settings(settings), m_state(state), m_dm(dm),
      m_dmf(std::make_unique<TDMF>()), m_gateway(std::make_unique<DriverGateway>()),
      m_staffSelection(new StaffSelection(this)),
      m_watcher(new ChangeWatcher(QString::fromLatin1(TdmSCD77::MainConnection), this))
{
    DriverGateway::setCurrent(m_gateway.get());
    m_dmf->setGateway(m_gateway.get());
    // The synchronisation keeps a handle on the main connection between uses; it lets go with
    // everybody else and takes the connection of the moment at its next use.
    connect(this, &AppContext::databaseClosing, this, [this] {
        m_dmf->setDatabase(QSqlDatabase());
        m_watcher->reset();
    });
    connect(m_watcher, &ChangeWatcher::changed, this, &AppContext::dataChanged);
    // The console makes a lost driver link again by itself.
    m_gateway->setAutoReconnect(true);
}

// The gateway uninstalls itself when it goes.
AppContext::~AppContext() = default;

TDMF& AppContext::dmf() const
{
    m_dmf->setDatabase(m_dm.mainDb());
    return *m_dmf;
}

void AppContext::watchChanges(int ms)
{
    m_watcher->start(ms);
}

void AppContext::setCurrentDevice(int deviceId)
{
    if (deviceId == m_currentDevice)
        return;
    m_currentDevice = deviceId;
    Q_EMIT currentDeviceChanged(deviceId);
}

bool AppContext::driverBusy() const
{
    return DriverGateway::current().isBusy();
}

QString AppContext::PassCodeOfDay(int staffId, const QDate& date, bool last) const
{
    return ::PassCodeOfDay(m_dm.mainDb(), staffId, date, last);
}

qint64 AppContext::countRecords(const QString& table, const RecordFilter& filter) const
{
    return CountRecords(m_dm.mainDb(), table, filter);
}

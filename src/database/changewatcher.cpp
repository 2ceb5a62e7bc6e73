#include "database/changewatcher.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/sqldialect.h"

ChangeWatcher::ChangeWatcher(const QString& connectionName, QObject* parent)
    : QObject(parent), m_connection(connectionName)
{
    m_timer.setObjectName(QStringLiteral("tmChangeWatch"));
    connect(&m_timer, &QTimer::timeout, this, &ChangeWatcher::poll);
    m_flush.setSingleShot(true);
    m_flush.setInterval(200);
    connect(&m_flush, &QTimer::timeout, this, [this] {
        // Pending kinds are cleared before the emit, so kinds added by a slot during the signal go
        // to the next burst.
        const DataKinds kinds = m_pending;
        m_pending = {};
        if (kinds != DataKinds())
            Q_EMIT changed(kinds);
    });
}

ChangeWatcher::~ChangeWatcher()
{
    stop();
}

void ChangeWatcher::start(int ms)
{
    // The interval is at least 100 ms, and the first look happens at once rather than at the first
    // tick.
    m_timer.start(qMax(100, ms));
    poll();
}

void ChangeWatcher::stop()
{
    m_timer.stop();
    // A gathered burst that has not yet been emitted is discarded.
    m_flush.stop();
    m_pending = {};
    reset();
}

void ChangeWatcher::reset()
{
    unlisten();
    m_version = QVariant();
    // With the driver forgotten, the next file look only records the counter and reports no
    // change.
    m_versionDriver = nullptr;
}

bool ChangeWatcher::listening() const
{
    return m_driver && m_driver->isOpen() &&
           m_driver->subscribedToNotifications().contains(
               QString::fromLatin1(ChangeNotifier::kChannel));
}

void ChangeWatcher::poll()
{
    if (!QSqlDatabase::contains(m_connection)) {
        // A removed connection leaves no subscription or counter behind, so a connection opened
        // again under this name starts afresh.
        reset();
        return;
    }
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isOpen()) {
        reset();
        return;
    }
    try {
        if (DbEngine::isServer(db))
            pollServer(db);
        else
            pollFile(db);
    } catch (const std::exception& e) {
        // A timer's look: what went wrong is told, the next look tries again.
        qWarning("change watch: %s", e.what());
    }
}

void ChangeWatcher::pollServer(const QSqlDatabase& db)
{
    QSqlDriver* driver = db.driver();
    // A different driver object means the connection was opened anew, so the old subscription is
    // dropped.
    if (m_driver != driver)
        unlisten();
    // A statement of a transaction that failed would fail too: not a sign of a lost link.
    if (DbEngine::dialect(db).inTransaction(db))
        return;
    // A dropped link answers nothing: the notices stop until it answers again.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT 1"))) {
        // The warning is given once per lost link: unlisten() clears m_driver, so later failed
        // probes stay silent.
        if (m_driver) {
            qWarning("change watch: the database does not answer: %s",
                     qUtf8Printable(probe.lastError().text()));
            unlisten();
        }
        return;
    }
    probe.finish();
    const QString channel = QString::fromLatin1(ChangeNotifier::kChannel);
    // If the channel is already subscribed on this driver, a healthy look has nothing more to do.
    if (m_driver && driver->subscribedToNotifications().contains(channel))
        return;
    if (!driver->subscribeToNotification(channel)) {
        qWarning("change watch: cannot listen: %s", qUtf8Printable(driver->lastError().text()));
        return;
    }
    // m_driver is set only after a successful subscription, so listening() stays false until then.
    m_driver = driver;
    m_notices = connect(driver, &QSqlDriver::notification, this, &ChangeWatcher::noticeReceived);
}

void ChangeWatcher::pollFile(const QSqlDatabase& db)
{
    // The counter moves with every commit of another connection on the file, never with this
    // connection's own.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next())
        return; // busy or gone: the next look tries again
    const QVariant version = q.value(0);
    q.finish();
    // A counter is compared only with one read through the same driver. For example, 7 then 9 on
    // one driver reports all kinds, while the first look after reset() only records the counter.
    const bool same = db.driver() == m_versionDriver;
    const bool moved = same && !m_version.isNull() && version != m_version;
    m_version = version;
    m_versionDriver = db.driver();
    if (moved)
        add(ChangeNotifier::all());
}

void ChangeWatcher::noticeReceived(const QString& name, QSqlDriver::NotificationSource source,
                                   const QVariant& payload)
{
    // This connection's own writes are known to whoever made them.
    if (name != QLatin1String(ChangeNotifier::kChannel) || source == QSqlDriver::SelfSource)
        return;
    add(ChangeNotifier::parse(payload.toString()));
}

void ChangeWatcher::add(DataKinds kinds)
{
    m_pending |= kinds;
    // A running flush timer is not restarted, so a steady stream of notices is still emitted every
    // 200 ms rather than held back.
    if (!m_flush.isActive())
        m_flush.start();
}

void ChangeWatcher::unlisten()
{
    // The slot is cut off first, so no notice is handled while the subscription is being dropped.
    if (m_notices)
        disconnect(m_notices);
    m_notices = {};
    // m_driver is a QPointer, so it is null if the driver object was destroyed. The unsubscribe is
    // attempted only on a driver that is still open.
    if (m_driver && m_driver->isOpen()) {
        const QString channel = QString::fromLatin1(ChangeNotifier::kChannel);
        if (m_driver->subscribedToNotifications().contains(channel))
            m_driver->unsubscribeFromNotification(channel);
    }
    m_driver.clear();
}

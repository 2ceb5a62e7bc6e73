#pragma once

#include <QObject>
#include <QPointer>
#include <QSqlDriver>
#include <QString>
#include <QTimer>
#include <QVariant>

#include "database/changenotifier.h"

// Notices what other connections (other workstations, acsctl, the program's own jobs) commit to
// the database open on one named connection, and says which kinds of data changed. On a
// database server it listens to the writers' notices; on a database file it looks at the
// file's change counter every few seconds, which tells that something changed but not what.
// A connection that is closed, dropped or opened anew is taken as it comes at the next look:
// the watcher never throws, and it tries again at most once a look.
class ChangeWatcher : public QObject
{
    Q_OBJECT
public:
    explicit ChangeWatcher(const QString& connectionName, QObject* parent = nullptr);
    ~ChangeWatcher() override;

    // Looks every `ms` milliseconds from now on (3 s unless told).
    void start(int ms = kDefaultInterval);
    void stop();
    bool running() const { return m_timer.isActive(); }
    // Forgets the connection looked at (it is about to be closed): the next look starts afresh.
    void reset();
    // One look now.
    void poll();
    // The server's notices arrive (false on a database file and while the connection is away).
    bool listening() const;

    static constexpr int kDefaultInterval = 3000;

Q_SIGNALS:
    // Data of these kinds were changed by another connection. Several changes in a row come
    // as one signal.
    void changed(DataKinds kinds);

private:
    void noticeReceived(const QString& name, QSqlDriver::NotificationSource source,
                        const QVariant& payload);
    void pollServer(const QSqlDatabase& db);
    void pollFile(const QSqlDatabase& db);
    void unlisten();
    void add(DataKinds kinds);

    QString m_connection;
    QTimer m_timer;
    QTimer m_flush; // gathers the notices of one burst
    DataKinds m_pending;
    QPointer<QSqlDriver> m_driver; // the driver listened on
    QMetaObject::Connection m_notices;
    QVariant m_version; // the file's last change counter seen; null: none yet
    const QSqlDriver* m_versionDriver = nullptr;
};

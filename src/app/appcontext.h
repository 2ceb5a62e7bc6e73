#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <memory>

#include "app/recordcount.h"
#include "database/changenotifier.h"

class AppSettings;
struct StartupState;
class TdmSCD77;
class TDMF;
class DriverGateway;
class StaffSelection;
class ChangeWatcher;

// The run's shared objects and the typed signals through which the work areas tell each other
// what changed. The main window and every work area get the same context; an area never calls
// another by name, it emits here and the interested ones listen.
class AppContext : public QObject
{
    Q_OBJECT
public:
    // Refers to the settings, the start-up state and the data module; owns the controller
    // synchronisation and the driver gateway, which it installs as the current one and lets
    // make a lost link again by itself.
    AppContext(AppSettings& settings, StartupState& state, TdmSCD77& dm, QObject* parent = nullptr);
    ~AppContext() override;

    AppSettings& settings() const { return m_settings; }
    StartupState& state() const { return m_state; }
    TdmSCD77& dm() const { return m_dm; }
    // The controller synchronisation, always on the current main connection (it is opened
    // again after a change of database).
    TDMF& dmf() const;
    DriverGateway& gateway() const { return *m_gateway; }
    // A driver command or job is in flight: navigation, database switch and exit refuse.
    bool driverBusy() const;

    // "IN_CARD"/"OUT_CARD" of the first (last) working-time pass of the day; empty when none.
    QString PassCodeOfDay(int staffId, const QDate& date, bool last) const;
    // Rows of a counted table on the main connection (SELECT COUNT(*)).
    qint64 countRecords(const QString& table, const RecordFilter& filter = {}) const;

    // The staff register's list: listed, selected and current persons (see StaffSelection).
    StaffSelection& staffSelection() const { return *m_staffSelection; }
    // The controller current in the room-access area; 0 when none.
    int currentDevice() const { return m_currentDevice; }
    void setCurrentDevice(int deviceId);

    // Starts noticing what other workstations and programs change in the database in use
    // (dataChanged); every `ms` milliseconds on a database file.
    void watchChanges(int ms = 3000);
    ChangeWatcher& changeWatcher() const { return *m_watcher; }

    // Requests: the main window answers them.
    void requestOpenStaffAt(int staffId) { Q_EMIT openStaffAt(staffId); }

Q_SIGNALS:
    // Another workstation or program changed data of these kinds: the areas in front read
    // theirs again, keeping their current rows; the others do when they come forward.
    void dataChanged(DataKinds kinds);
    // A staff member was added, changed or removed (0: several).
    void staffChanged(int staffId);
    // The device list or a device's settings changed.
    void devicesChanged();
    // Events read from the controllers were stored in the journal.
    void eventsStored();
    // The database in use is about to be closed (a switch, a creation, a restore): every query
    // and model on the main connection is dropped now; the data come back after
    // databaseChanged, or on the next activation when the old database stays.
    void databaseClosing();
    // Another database is in use (after a switch or a creation).
    void databaseChanged();
    // The posts, departments or additional fields were edited: look-up lists are stale.
    void lookupsChanged();
    // The work schedules were edited: grids showing them reopen their data.
    void schedulesChanged();
    // Request: open the staff area positioned on this staff member (rights permitting).
    void openStaffAt(int staffId);
    // The staff area, now in front, is asked to position on this staff member.
    void positionOnStaff(int staffId);
    // The room-access area moved to another controller.
    void currentDeviceChanged(int deviceId);

private:
    AppSettings& m_settings;
    StartupState& m_state;
    TdmSCD77& m_dm;
    std::unique_ptr<TDMF> m_dmf;
    std::unique_ptr<DriverGateway> m_gateway;
    StaffSelection* m_staffSelection;
    ChangeWatcher* m_watcher;
    int m_currentDevice = 0;
};

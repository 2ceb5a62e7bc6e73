#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

class AppContext;
class IFrameHost;
class DeviceStateQuery;
class ISyncLog;
class QAction;
class QTableView;
class TDMF;
class TfrmLog;
class Tdm7;

// The dialogs the area's commands open. The rights dialogs are the area's own by default; the
// pass dialogs come from the staff register, and their commands stay disabled until set.
struct DeviceAreaHandlers
{
    // "Выдать": the issue dialog for the person; true when a pass was issued.
    std::function<bool(int staffId)> issuePass;
    // "Поиск" over the staff list shown; the STAFF_ID found.
    std::function<std::optional<int>(QTableView* staffGrid)> findStaff;
    // "Найти" over another grid of the area; nameColumn (-1: none) holds the owner's name.
    std::function<bool(QTableView* grid, int nameColumn)> findInGrid;
    // The reference date of the expired-pass view; nothing when cancelled.
    std::function<std::optional<QDate>()> expiredDate;

    // The rights dialogs; each returns true when it changed something.
    std::function<bool(int staffId)> grantRooms;                    // "Предоставить"
    std::function<bool(int staffId, int deviceId)> changeStaffAccs; // "Изменить"
    std::function<bool(int staffId)> copyStaffAccs;                 // "Копировать"
    std::function<bool(int staffId, int deviceId, int zoneNo)> setRightZone; // "График доступа"
    // The one-off release of the double-pass block for every pass of the person.
    std::function<void(int staffId, int deviceId, bool entry)> allowPass;
    std::function<bool(int deviceId)> groupAccs; // device "Предоставить"
    std::function<bool(int deviceId, int staffId)> changeDeviceAccs; // device "Изменить"
    std::function<bool(int deviceId)> copyDeviceAccs; // device "Копировать"
};

// What the two mode panels need of the room-access area: its data, its handlers, the driver
// state and the log-window runs. The area implements it; the panels never see the area itself.
class IDeviceArea
{
public:
    virtual ~IDeviceArea() = default;

    virtual AppContext& context() const = 0;
    // The main window the area is shown in; null outside it.
    virtual IFrameHost* frameHost() const = 0;
    virtual QSqlDatabase database() const = 0;
    virtual Tdm7& dm7() const = 0;
    virtual DeviceStateQuery& state() const = 0;
    virtual const DeviceAreaHandlers& handlers() const = 0;

    virtual bool driverConnected() const = 0;
    // A log-window job of the area is in flight.
    virtual bool working() const = 0;
    // The driver link is up, else the message and false.
    virtual bool requireDriver() = 0;
    // Shows the log window with the explanation; its start button runs the job on a thread
    // with a connection of its own; the area refreshes when the job ends and again afterwards.
    virtual void runLogJob(const QString& explanation,
                           const std::function<void(TDMF& dmf, ISyncLog& log)>& job) = 0;
    // The same for a window the synchronisation's own jobs prepare.
    virtual void runLogWindow(const std::function<void(TfrmLog& window, TDMF& dmf)>& prepare) = 0;

    // Whether the device mode (else the staff mode) is shown.
    virtual bool showsDevices() const = 0;
    // The line above the lower tabs: the controller's or the person's name.
    virtual void setHead(const QString& text) = 0;
    // "Перезагрузить все", on the tool bars of both modes.
    virtual QAction* reloadAllAction() const = 0;
    // Re-reads both modes keeping the current controller, person and rows.
    virtual void refresh() = 0;
};

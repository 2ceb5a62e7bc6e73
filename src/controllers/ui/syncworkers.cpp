/*
 * Sets up the log window's synchronisation jobs. Each Prepare function resets the window, writes
 * its explanation and installs a start-button worker. Pressing start calls RunJob, which runs the
 * job off the window's thread on a copy of the module. That copy opens its own connection to the
 * same database and releases it when the job ends. The window and the module are captured by
 * pointer, so both must outlive the worker.
 */
#include "controllers/ui/syncworkers.h"

#include "controllers/dmf.h"
#include "controllers/jobconnection.h"
#include "controllers/stringlistlog.h"
#include "controllers/synclog.h"
#include "controllers/ui/frmlog.h"

namespace SyncWorkers {

void RunJob(TfrmLog& window, TDMF& dmf, const std::function<void(TDMF&, ISyncLog&)>& job)
{
    // Taken here, on the window's thread; the job's module gets its connection on its own.
    const QString source = dmf.database().connectionName();
    // The copy starts with no database. The job attaches the thread's connection, and Detach's
    // destructor detaches it before JobConnection is destroyed, even when the job throws.
    std::unique_ptr<TDMF> own = dmf.withDatabase(QSqlDatabase());
    window.runThreaded([&](ISyncLog& log) {
        JobConnection connection(source);
        own->setDatabase(connection.db());
        struct Detach
        {
            TDMF& dmf;
            ~Detach() { dmf.setDatabase(QSqlDatabase()); }
        } detach{*own};
        job(*own, log);
    });
}

void PrepareZoneLoading(TfrmLog& window, TDMF& dmf, int deviceId)
{
    window.Prepare();
    window.setExplanation(
        QStringLiteral("Будет произведено обновление информации по контроллеру ") +
        dmf.DeviceNameOf(deviceId));
    TfrmLog* w = &window;
    TDMF* d = &dmf;
    // The worker captures only pointers and the id, so each press of start builds a fresh job.
    window.setWorker([w, d, deviceId] {
        RunJob(*w, *d, [deviceId](TDMF& dmf, ISyncLog& log) {
            // The zone entries are gathered first and written after the result.
            StringListLog lines;
            // The device name is the first line, so it leads the copied entries.
            lines.addLine(dmf.DeviceNameOf(deviceId));
            dmf.LoadDeviceZones(deviceId, &lines);
            for (const QString& l : lines.lines())
                log.addLine(l);
        });
    });
}

void PrepareFullReload(TfrmLog& window, TDMF& dmf)
{
    window.Prepare();
    window.setExplanation(
        QStringLiteral("Будет произведена перезагрузка карт во всех контроллерах\n"
                       "в соответствии с предоставленными правами \nдоступа"));
    TfrmLog* w = &window;
    TDMF* d = &dmf;
    window.setWorker([w, d] {
        RunJob(*w, *d, [](TDMF& dmf, ISyncLog& log) {
            dmf.ReloadAllDevices(&log);
            // Also after a cancel: the passes then show what the controllers now hold.
            dmf.CheckPasses(&log);
        });
    });
}

void PrepareDeviceReload(TfrmLog& window, TDMF& dmf, int deviceId)
{
    window.Prepare();
    window.setExplanation(QStringLiteral("Перезагрузка выбранного устройства"));
    TfrmLog* w = &window;
    TDMF* d = &dmf;
    window.setWorker([w, d, deviceId] {
        RunJob(*w, *d, [deviceId](TDMF& dmf, ISyncLog& log) {
            // The negative widths left-align the fields in 10 and 20 characters, so reload lines
            // start in the same columns.
            log.addLine(QStringLiteral("%1 %2: ")
                            .arg(QStringLiteral("Перезагрузка"), -10)
                            .arg(dmf.DeviceNameOf(deviceId), -20));
            dmf.LoadDeviceCards(deviceId, &log);
            dmf.CheckPasses(&log);
        });
    });
}

void PreparePersonTransfer(TfrmLog& window, TDMF& dmf, int staffId)
{
    window.Prepare();
    window.setExplanation(QStringLiteral(
        "Будет произведено обновление информации по сотруднику во всех контроллерах"));
    TfrmLog* w = &window;
    TDMF* d = &dmf;
    window.setWorker([w, d, staffId] {
        RunJob(*w, *d, [staffId](TDMF& dmf, ISyncLog& log) {
            dmf.SyncStaffCards(staffId, &log);
            dmf.CheckPasses(&log);
        });
    });
}

} // namespace SyncWorkers

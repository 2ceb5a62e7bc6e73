#include "controllers/ui/syncworkers.h"

#include "controllers/dmf.h"
#include "controllers/stringlistlog.h"
#include "controllers/ui/frmlog.h"
#include "controllers/ui/frmlogsynclog.h"

namespace SyncWorkers {

void PrepareZoneLoading(TfrmLog& window, TDMF& dmf, int deviceId)
{
    window.Prepare();
    window.setExplanation(
        QStringLiteral("Будет произведено обновление информации по контроллеру ") +
        dmf.DeviceNameOf(deviceId));
    TfrmLog* w = &window;
    TDMF* d = &dmf;
    window.setWorker([w, d, deviceId] {
        w->runWork([w, d, deviceId] {
            StringListLog lines;
            lines.addLine(d->DeviceNameOf(deviceId));
            d->LoadDeviceZones(deviceId, &lines);
            for (const QString& l : lines.lines())
                w->addLine(l);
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
        w->runWork([w, d] {
            FrmLogSyncLog log(w);
            d->ReloadAllDevices(&log);
            d->CheckPasses(&log);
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
        w->runWork([w, d, deviceId] {
            FrmLogSyncLog log(w);
            log.addLine(QStringLiteral("%1 %2: ")
                            .arg(QStringLiteral("Перезагрузка"), -10)
                            .arg(d->DeviceNameOf(deviceId), -20));
            d->LoadDeviceCards(deviceId, &log);
            d->CheckPasses(&log);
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
        w->runWork([w, d, staffId] {
            FrmLogSyncLog log(w);
            d->SyncStaffCards(staffId, &log);
            d->CheckPasses(&log);
        });
    });
}

} // namespace SyncWorkers

/*
 * Runs one controller's reload for the log window: a heading with the padded word and controller
 * name, the card list loaded with progress going to the log, the controller's NAMEOUT handed to
 * the writer, then the pass check.
 */
#include "access/devicejobs.h"

#include "controllers/dmf.h"
#include "controllers/synclog.h"
#include "controllers/synclogwriter.h"
#include "database/sqlexec.h"

namespace DeviceJobs {

QString reloadIntro()
{
    return QStringLiteral("Перезагрузка выбранного устройства");
}

void reloadDevice(TDMF& dmf, int deviceId, ISyncLog& log)
{
    SyncLogWriter out(&log);
    out.add(SyncLogWriter::pad(QStringLiteral("Перезагрузка"), 10) + QLatin1Char(' ') +
            SyncLogWriter::pad(dmf.DeviceNameOf(deviceId), 20) + QStringLiteral(": "));
    dmf.LoadDeviceCards(deviceId, &log);
    // NAMEOUT is read only after LoadDeviceCards returns, so the value given to the writer is the
    // one stored once the cards are loaded.
    const QVariant nameOut =
        Sql::scalar(dmf.database(),
                    QStringLiteral("SELECT NAMEOUT FROM DEVICES WHERE DEVICE_ID = ?"), {deviceId});
    out.nameOut(nameOut);
    dmf.CheckPasses(&log);
}

} // namespace DeviceJobs

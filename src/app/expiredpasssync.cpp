/*
 * Forwards both review requests to TDMF, handing it the optional sync log.
 */
#include "app/expiredpasssync.h"

#include "controllers/dmf.h"
#include "database/dberror.h"

void ExpiredPassSync::fullDevicePass()
{
    m_dmf.ReloadAllDevices(m_log);
}

void ExpiredPassSync::checkPasses(const QList<int>&)
{
    m_dmf.CheckPasses(m_log);
}

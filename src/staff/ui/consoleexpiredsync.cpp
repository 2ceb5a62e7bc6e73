/*
 * Runs the expired-pass controller work through SyncWorkers in one log window that is made on
 * first use and kept for the object's life. Each entry point first points the controller module at
 * the main database, then gives the job a fresh ExpiredPassSync over the TDMF and the log the job
 * receives.
 */
#include "staff/ui/consoleexpiredsync.h"

#include "controllers/dmf.h"
#include "app/expiredpasssync.h"
#include "controllers/ui/frmlog.h"
#include "controllers/ui/syncworkers.h"
#include "app/dmscd77.h"

ConsoleExpiredSync::ConsoleExpiredSync(TDMF& dmf, TdmSCD77& dm, QWidget* parent)
    : m_dmf(dmf), m_dm(dm), m_parent(parent)
{
}

ConsoleExpiredSync::~ConsoleExpiredSync()
{
    delete m_window;
}

TfrmLog* ConsoleExpiredSync::window()
{
    // The window is made lazily and shown and raised on each call, so a repeated run reuses it.
    if (!m_window) {
        m_window = new TfrmLog(m_parent);
        m_window->Prepare();
        m_window->setExplanation(QStringLiteral("Пересылка изменений пропусков в аппаратуру"));
    }
    m_window->show();
    m_window->raise();
    return m_window;
}

void ConsoleExpiredSync::fullDevicePass()
{
    m_dmf.setDatabase(m_dm.mainDb());
    SyncWorkers::RunJob(*window(), m_dmf, [](TDMF& own, ISyncLog& log) {
        ExpiredPassSync(own, &log).fullDevicePass();
    });
}

void ConsoleExpiredSync::checkPasses(const QList<int>& staffIds)
{
    m_dmf.setDatabase(m_dm.mainDb());
    SyncWorkers::RunJob(*window(), m_dmf, [staffIds](TDMF& own, ISyncLog& log) {
        ExpiredPassSync(own, &log).checkPasses(staffIds);
    });
}

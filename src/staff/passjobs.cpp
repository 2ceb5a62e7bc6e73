/*
 * Wraps PassRepository for the log window: the opening texts, the link checks, and the two jobs. A
 * link check throws StaffError when DriverIsConnected reports no link. Withdrawal always needs the
 * link; deletion needs it only when some device still holds the pass.
 */
#include "staff/passjobs.h"

#include "controllers/engine.h"
#include "staff/passrepository.h"
#include "staff/stafferror.h"

QString PassJobs::withdrawIntro()
{
    return QStringLiteral("Будет произведено изъятие пропуска сотрудника из аппаратуры");
}

QString PassJobs::deleteIntro()
{
    return QStringLiteral(
        "Будет произведено удаление пропуска сотрудника из аппаратуры и базы данных");
}

void PassJobs::requireLinkForWithdrawal()
{
    if (!DriverIsConnected())
        throw StaffError(QStringLiteral("Для изъятия пропуска необходимо подключение аппаратуры"));
}

void PassJobs::requireLinkForDeletion()
{
    if (!DriverIsConnected())
        throw StaffError(QStringLiteral(
            "Для удаления пропуска из контроллеров необходимо подключение аппаратуры"));
}

bool PassJobs::deletionNeedsControllers(int cardId) const
{
    return !PassRepository(m_db).holders(cardId).isEmpty();
}

bool PassJobs::withdraw(int cardId, ISyncLog* log)
{
    requireLinkForWithdrawal();
    // True only when no device is left owing the ban.
    return PassRepository(m_db).withdraw(cardId, m_dmf, log).failedDevices.isEmpty();
}

bool PassJobs::remove(int cardId, ISyncLog* log)
{
    PassRepository passes(m_db);
    if (!deletionNeedsControllers(cardId))
        return passes.removeUnloaded(cardId) || passes.remove(cardId, m_dmf, log).deleted;
    requireLinkForDeletion();
    return passes.remove(cardId, m_dmf, log).deleted;
}

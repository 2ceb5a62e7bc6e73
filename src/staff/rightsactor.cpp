#include "staff/rightsactor.h"

#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

#include "app/startupstate.h"
#include "staff/stafferror.h"

RightsActor RightsActor::current()
{
    const StartupState& s = StartupState::instance();
    return {s.OperatorName, s.right(TagDevice)};
}

RightsActor RightsActor::tool(const QString& toolName)
{
    // The account the system knows the process by, not what the environment claims, and the
    // computer: on a server every workstation's account may reach the database.
    QString user;
    if (const passwd* pw = ::getpwuid(::geteuid()))
        user = QString::fromLocal8Bit(pw->pw_name);
    if (user.isEmpty())
        user = QString::number(::geteuid());
    return {toolName + QLatin1Char(':') + user + QLatin1Char('@') + QSysInfo::machineHostName(),
            true};
}

void RightsActor::require() const
{
    if (!mayEdit)
        throw StaffError(QStringLiteral("У Вас Недостаточно ПРАВ для работы!"));
}

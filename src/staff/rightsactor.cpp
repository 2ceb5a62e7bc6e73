#include "staff/rightsactor.h"

#include "app/startupstate.h"
#include "staff/stafferror.h"

RightsActor RightsActor::current()
{
    const StartupState& s = StartupState::instance();
    return {s.OperatorName, s.right(TagDevice)};
}

RightsActor RightsActor::tool(const QString& toolName)
{
    const QString user = qEnvironmentVariable("USER");
    return {user.isEmpty() ? toolName : toolName + QLatin1Char(':') + user, true};
}

void RightsActor::require() const
{
    if (!mayEdit)
        throw StaffError(QStringLiteral("У Вас Недостаточно ПРАВ для работы!"));
}

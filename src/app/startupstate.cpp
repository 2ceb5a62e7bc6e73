/*
 * Makes the single start-up state on first use; IsBlank counts only spaces as blank, not tabs.
 */
#include "app/startupstate.h"

StartupState& StartupState::instance()
{
    static StartupState state;
    return state;
}

bool IsBlank(const QString& text)
{
    for (QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

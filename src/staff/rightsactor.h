#pragma once

#include <QString>

// Who changes rights and passes: the name the audit trail records and whether he may edit
// room access at all. Every write of the rights service checks it, not only the buttons.
struct RightsActor
{
    QString name;
    bool mayEdit = false;

    // The operator logged into the console (right 6, "Доступ в помещения").
    static RightsActor current();
    // A tool run by the administrator (acsctl): always allowed, named after the tool and user.
    static RightsActor tool(const QString& toolName);
    // Throws StaffError "У Вас Недостаточно ПРАВ для работы!" when the actor may not edit.
    void require() const;
};

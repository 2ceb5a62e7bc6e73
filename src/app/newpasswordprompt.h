#pragma once

#include <QString>

// Asks an operator who logged in with an empty password for a new one (the widget lives in
// app/ui). The password is entered twice and is never empty.
class INewPasswordPrompt
{
public:
    virtual ~INewPasswordPrompt() = default;
    // False when cancelled; the login is then refused.
    virtual bool ask(const QString& operatorName, QString& password) = 0;
};

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The login dialog as the login logic sees it (the widget lives in shell/ui).
class ILoginPrompt
{
public:
    virtual ~ILoginPrompt() = default;
    // Shows the dialog modally with the current name and password; false when cancelled.
    virtual bool ask(QString& name, QString& password) = 0;
    // After a refused name or password: the name field gets the focus at the next ask().
    virtual void focusName() = 0;
};

// The expired-pass review's question: 0 leave as is, 1 forbid access and send to the
// controllers, 2 prolong everyone's access by `days` from today.
class IExpiredPassPrompt
{
public:
    virtual ~IExpiredPassPrompt() = default;
    // The persons the question is about (name and personnel number), shown with it.
    virtual void setStaff(const QStringList& people) { Q_UNUSED(people); }
    virtual void ask(int& mode, int& days) = 0;
};

// What the expired-pass review asks of the controller synchronisation.
class IExpiredPassSync
{
public:
    virtual ~IExpiredPassSync() = default;
    virtual void fullDevicePass() = 0;
    virtual void checkPasses(const QList<int>& staffIds) = 0;
};

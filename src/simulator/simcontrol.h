#pragma once

#include <QString>
#include <QStringList>

class SimInstallation;

// The control set of the simulated installation as text commands ("present 1 1 12 345",
// "fault 2 on", ...): how tests, demos and the service's control channel make things happen
// at the controllers and look at what they hold.
class SimControl
{
public:
    explicit SimControl(SimInstallation& installation) : m_installation(installation) {}

    // A result code; text gets the answer or the reason of a failure.
    int run(const QStringList& args, QString& text);
    static QString help();
    // Whether the command only looks (allowed without the service's --allow-control).
    static bool isReadOnly(const QString& verb);

private:
    SimInstallation& m_installation;
};

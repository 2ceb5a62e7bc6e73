#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// One acsctl sub-command. Each file of tools/acsctl registers its commands with a static
// CommandRegistration, so adding a command never touches main.cpp.
struct AcsctlCommand
{
    QString name;     // "create-db", "driver", ...
    QString synopsis; // one line for --help
    // Arguments after the command name; returns the process exit code.
    std::function<int(const QStringList& args)> run;
};

class CommandRegistration
{
public:
    explicit CommandRegistration(AcsctlCommand command);
    static const QList<AcsctlCommand>& all();
};

// Terminal output in UTF-8.
void out(const QString& line);
void err(const QString& line);

// A command that paints (a report written to PDF) runs under a QGuiApplication, on the offscreen
// platform unless another is asked for; every other command stays a console program.
class GuiCommandRegistration
{
public:
    explicit GuiCommandRegistration(const QString& name);
    static bool contains(const QString& name);
};

#pragma once

#include <QList>
#include <QString>
#include <functional>

class QWidget;
class Tframe0;

// The work areas the main window can open, each registered once by the file that defines it:
//   static const FrameRegistration reg{1, "TfrAdminMain", "frAdminMain",
//                                      [](QWidget* p) { return new TfrAdminMain(p); }};
struct FrameInfo
{
    int subsystem = 0; // side-button tag opening it (0: opened by a service only)
    QString className;
    QString frameName;
    std::function<Tframe0*(QWidget* parent)> create;
};

class FrameRegistry
{
public:
    static void add(const FrameInfo& info);
    // Removes a registration (tests register frames of their own).
    static void remove(const QString& frameName);
    static const FrameInfo* byName(const QString& frameName); // case-insensitive
    static const FrameInfo* bySubsystem(int tag);
    static QList<FrameInfo> all();
};

struct FrameRegistration
{
    FrameRegistration(int subsystem, const char* className, const char* frameName,
                      std::function<Tframe0*(QWidget*)> create)
    {
        FrameRegistry::add({subsystem, QString::fromLatin1(className),
                            QString::fromLatin1(frameName), std::move(create)});
    }
};

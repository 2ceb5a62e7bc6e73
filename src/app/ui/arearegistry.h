#pragma once

#include <QString>
#include <vector>

#include "app/ui/areadescriptor.h"

// The work areas the main window can open, each registered once by the file that defines it:
//   const AreaRegistration reg{[] { AreaDescriptor d; d.tag = 1; ...; return d; }()};
// Entries live until the process ends, so a pointer from a look-up never dangles; a later
// registration of the same frame name (or, without one, the same tag) replaces the earlier
// one for every later look-up, and one of the same tag shadows an earlier one.
class AreaRegistry
{
public:
    static const AreaDescriptor* add(AreaDescriptor descriptor);
    // Withdraws the entry of that frame name (tests register areas of their own).
    static void remove(const QString& frameName);
    static void removeTag(int tag); // an area without a frame name

    static const AreaDescriptor* byFrameName(const QString& frameName); // case-insensitive
    // The latest installed-or-not area of the side-button tag.
    static const AreaDescriptor* byTag(int tag);
    // The side-button area whose frame carries this tag (0 when none).
    static int buttonTagOfFrame(int frameTag);
    // Every live entry, in registration order.
    static std::vector<const AreaDescriptor*> all();
    // The latest offering of a host command by any live area; null when nobody offers it.
    static const StaffAction* staffAction(ActionSlot slot);
    static const ControllerAction* controllerAction(ActionSlot slot);
};

struct AreaRegistration
{
    explicit AreaRegistration(AreaDescriptor descriptor)
    {
        AreaRegistry::add(std::move(descriptor));
    }
};

/*
 * Keeps the registered areas in one process-wide list that only grows: add appends, and removal
 * only marks an entry dead. Look-ups by frame name, tag, frame tag and offered action scan from
 * the newest entry back, so the latest live registration wins; all returns the live entries oldest
 * first.
 */
#include "app/ui/arearegistry.h"

#include <memory>

namespace {
// The descriptor is held on the heap, so its address survives the vector's growth.
struct Entry
{
    std::unique_ptr<AreaDescriptor> descriptor;
    bool live = true;
};

// Withdrawn entries stay allocated: a pointer handed out earlier stays valid.
std::vector<Entry>& entries()
{
    static std::vector<Entry> list;
    return list;
}

// An empty name never matches, so nameless areas are neither found nor removed by name.
bool sameName(const AreaDescriptor& d, const QString& frameName)
{
    return !frameName.isEmpty() && d.frameName.compare(frameName, Qt::CaseInsensitive) == 0;
}
} // namespace

const AreaDescriptor* AreaRegistry::add(AreaDescriptor descriptor)
{
    // A frame name retires earlier entries of that name. A nameless area with a tag retires
    // nameless entries of that tag. A nameless area with tag 0 replaces nothing.
    if (!descriptor.frameName.isEmpty())
        remove(descriptor.frameName);
    else if (descriptor.tag != 0)
        removeTag(descriptor.tag);
    entries().push_back({std::make_unique<AreaDescriptor>(std::move(descriptor)), true});
    return entries().back().descriptor.get();
}

void AreaRegistry::remove(const QString& frameName)
{
    for (Entry& e : entries())
        if (e.live && sameName(*e.descriptor, frameName))
            e.live = false;
}

void AreaRegistry::removeTag(int tag)
{
    for (Entry& e : entries())
        if (e.live && e.descriptor->frameName.isEmpty() && e.descriptor->tag == tag)
            e.live = false;
}

const AreaDescriptor* AreaRegistry::byFrameName(const QString& frameName)
{
    const auto& list = entries();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->live && sameName(*it->descriptor, frameName))
            return it->descriptor.get();
    return nullptr;
}

const AreaDescriptor* AreaRegistry::byTag(int tag)
{
    if (tag == 0)
        return nullptr;
    const auto& list = entries();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->live && it->descriptor->tag == tag)
            return it->descriptor.get();
    return nullptr;
}

int AreaRegistry::buttonTagOfFrame(int frameTag)
{
    if (frameTag == 0)
        return 0;
    const auto& list = entries();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const AreaDescriptor& d = *it->descriptor;
        // Only named areas with a side-button tag count. For example, an area with tag 8 and
        // frameTag 7 answers frame tag 7 with 8.
        if (it->live && d.tag != 0 && !d.frameName.isEmpty() && d.effectiveFrameTag() == frameTag)
            return d.tag;
    }
    return 0;
}

std::vector<const AreaDescriptor*> AreaRegistry::all()
{
    std::vector<const AreaDescriptor*> r;
    for (const Entry& e : entries())
        if (e.live)
            r.push_back(e.descriptor.get());
    return r;
}

const StaffAction* AreaRegistry::staffAction(ActionSlot slot)
{
    const auto& list = entries();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->live)
            for (const StaffAction& a : it->descriptor->staffActions)
                if (a.slot == slot && a.run)
                    return &a;
    return nullptr;
}

const ControllerAction* AreaRegistry::controllerAction(ActionSlot slot)
{
    const auto& list = entries();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->live)
            for (const ControllerAction& a : it->descriptor->controllerActions)
                if (a.slot == slot && a.run)
                    return &a;
    return nullptr;
}

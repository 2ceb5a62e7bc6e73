/*
 * Keeps one list of frame registrations for the whole run, newest first. Names compare without
 * case, so registering a name again replaces its entry. Lookup by subsystem tag returns the newest
 * match.
 */
#include "common/ui/frameregistry.h"

namespace {
QList<FrameInfo>& registry()
{
    // A function-local static is built on its first call, so registrations made by static objects
    // in other files find the list ready, whatever order they run in.
    static QList<FrameInfo> list;
    return list;
}
} // namespace

void FrameRegistry::add(const FrameInfo& info)
{
    remove(info.frameName);
    registry().prepend(info); // a later registration shadows an earlier one of the same tag
}

void FrameRegistry::remove(const QString& frameName)
{
    registry().removeIf([&](const FrameInfo& f) {
        return f.frameName.compare(frameName, Qt::CaseInsensitive) == 0;
    });
}

const FrameInfo* FrameRegistry::byName(const QString& frameName)
{
    for (const FrameInfo& f : registry())
        if (f.frameName.compare(frameName, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

const FrameInfo* FrameRegistry::bySubsystem(int tag)
{
    if (tag == 0)
        return nullptr;
    for (const FrameInfo& f : registry())
        if (f.subsystem == tag)
            return &f;
    return nullptr;
}

QList<FrameInfo> FrameRegistry::all()
{
    return registry();
}

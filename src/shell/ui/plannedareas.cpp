// The work areas not built in this version: their side buttons, task items and menus are in
// place, and opening one says it is not installed. An area that lands registers its own
// descriptor in its own files and its entry here goes.
#include "app/startupstate.h"
#include "app/ui/arearegistry.h"

namespace {

AreaDescriptor planned(int tag, const char* className, const char* frameName,
                       const char* buttonName, const char* label, QStyle::StandardPixmap icon,
                       int sideOrder, const char* task)
{
    AreaDescriptor d;
    d.tag = tag;
    d.className = QString::fromLatin1(className);
    d.frameName = QString::fromLatin1(frameName);
    d.buttonName = QString::fromLatin1(buttonName);
    d.buttonLabel = QString::fromUtf8(label);
    d.icon = icon;
    d.sideOrder = sideOrder;
    d.taskText = QString::fromUtf8(task);
    d.needsHealthyDatabase = true;
    return d;
}

// The pass-template frame carries tag 7; its button and right carry 8.
const AreaRegistration passes{[] {
    AreaDescriptor d =
        planned(TagPasses, "TfrMakeProp", "frMakeProp", "sbPropusk", "Шаблоны пропусков.",
                QStyle::SP_FileDialogContentsView, 70, "Создание шаблонов пропусков");
    d.frameTag = 7;
    return d;
}()};

} // namespace

#pragma once

#include <functional>

class TfrmDevice;
class TfrmStaff;

// What the areas built on the register (selections, reports, statistics) add to its work areas.
// The register cannot know them: each providing area sets its hook once at start-up, and an
// action whose hook is unset stays hidden (or disabled with a hint).
struct StaffAreaHooks
{
    enum class Selection {
        Build,        // "Настроить выборку": the selection builder
        Apply,        // "Применить выборку": on and off
        ByDepartment, // "Фильтр по подразделениям"
    };

    // Staff register "Печатать": the report choice for the staff list.
    static inline std::function<void(TfrmStaff&)> printStaff;
    // Staff register selections.
    static inline std::function<void(TfrmStaff&, Selection)> staffSelection;
    // Room-access area, device mode "Печать": the report choice for the loaded passes.
    static inline std::function<void(TfrmDevice&)> printDevices;
    // Room-access area, device mode "Статистика": the statistics of the current controller.
    static inline std::function<void(TfrmDevice&)> deviceStatistics;
};

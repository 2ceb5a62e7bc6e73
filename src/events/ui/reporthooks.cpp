// The staff areas' print commands lead to the report menus.
#include "events/ui/eventreports.h"
#include "staff/ui/staffareahooks.h"

namespace {
const bool registered = [] {
    StaffAreaHooks::printStaff = &EventReports::printStaff;
    StaffAreaHooks::printDevices = &EventReports::printDevices;
    return true;
}();
} // namespace

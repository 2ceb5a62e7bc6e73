// The statistics join the room-access area: its device mode's "Статистика" opens the
// controller statistics on the current controller.
#include "common/ui/framehost.h"
#include "events/ui/frmstat1.h"
#include "staff/ui/devicemodepanel.h"
#include "staff/ui/frmdevice.h"
#include "staff/ui/staffareahooks.h"

namespace {
const bool registered = [] {
    StaffAreaHooks::deviceStatistics = [](TfrmDevice& area) {
        if (area.host())
            TfrmStat1::open(*area.host(), area.devicePanel().currentDeviceId());
    };
    return true;
}();
} // namespace

// What the staff register answers for the main window: the request to open the register on a
// staff member, and the expired-pass review it lends the data module.
#include <QWidget>

#include "app/appcontext.h"
#include "app/startupstate.h"
#include "app/ui/arearegistry.h"
#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "common/ui/framehost.h"
#include "staff/ui/expiredpasshookup.h"

namespace {

void openStaffAt(AppContext& context, IFrameHost& host, int staffId)
{
    if (!context.state().right(TagStaff)) {
        Msg::information(QStringLiteral("Доступ закрыт"));
        return;
    }
    const AreaDescriptor* area = AreaRegistry::byTag(TagStaff);
    if (!area || !area->create) {
        host.openSubsystem(TagStaff); // says the work area is not installed
        return;
    }
    if (host.ShowFrame(area->frameName))
        Q_EMIT context.positionOnStaff(staffId);
}

const AreaRegistration requests{[] {
    AreaDescriptor d;
    d.className = QStringLiteral("StaffRequests");
    d.attach = [](AppContext& context, IFrameHost& host, QWidget* window) {
        new ExpiredPassHookup(context, window);
        QObject::connect(&context, &AppContext::openStaffAt, window,
                         [&context, &host](int staffId) {
                             RunGuarded([&] { openStaffAt(context, host, staffId); });
                         });
    };
    return d;
}()};

} // namespace

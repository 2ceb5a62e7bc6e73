/*
 * Sends the time through the gateway and decides whether the result goes to a message box, to the
 * warning log, or nowhere. A file-level flag keeps at most one of these boxes open at a time.
 */
#include "monitor/sendtimeenv.h"

#include <QScopeGuard>

#include "common/messageservice.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"

namespace {
bool s_boxOpen = false; // a time box waits for the operator
} // namespace

int SendTimeEnv(DriverGateway& gateway, TimeSendCause cause, bool boxAllowed)
{
    if (gateway.isBusy())
        return DriverBusyResult;
    const int r = gateway.sendTime();
    // A send refused as busy returns before any reporting, so nothing is shown for it.
    if (r == DriverBusyResult)
        return r;
    const bool fromButton = cause == TimeSendCause::Button;
    if (r == 0 && !fromButton)
        return r;
    // With a box already open, or with boxes not allowed for a non-button send, only a failure is
    // reported, and only to the warning log.
    if (s_boxOpen || (!boxAllowed && !fromButton)) {
        if (r != 0)
            qWarning("time send: %s", qUtf8Printable(DriverErrorText(r)));
        return r;
    }
    s_boxOpen = true;
    // The guard clears the flag when the box returns, also when showing it throws.
    const auto closed = qScopeGuard([] { s_boxOpen = false; });
    if (r != 0)
        Msg::error(DriverErrorText(r));
    else
        Msg::information(QStringLiteral("Текущее время передано в аппаратуру"));
    return r;
}

#pragma once

#include "controllers/driverwire.h"
#include "controllers/idriver.h"

// The service side of a driver call: runs a decoded call on a driver and builds the reply
// with every argument as the driver left it.
namespace DriverDispatch {
DriverWire::Reply dispatch(IDriver& driver, const DriverWire::Call& call);
// The same on the call's own arguments (decoded, so of the method's types), without copying
// them: they are left as the driver left them, arrays at their sent sizes. The result.
// A method that issued a command also asks for its state at once (state: a command that
// finishes at once is answered in one exchange).
// A fetch marked thenDelete deletes its command right after it.
qint32 dispatchInPlace(IDriver& driver, quint16 method, QList<DriverWire::Value>& args,
                       qint32* state = nullptr, bool thenDelete = false);
} // namespace DriverDispatch

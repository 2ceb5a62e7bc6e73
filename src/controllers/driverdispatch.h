#pragma once

#include "controllers/driverwire.h"
#include "controllers/idriver.h"

// The service side of a driver call: runs a decoded call on a driver and builds the reply
// with every argument as the driver left it.
namespace DriverDispatch {
DriverWire::Reply dispatch(IDriver& driver, const DriverWire::Call& call);
// The same on the call's own arguments (decoded, so of the method's types), without copying
// them: they are left as the driver left them, arrays at their sent sizes. The result.
qint32 dispatchInPlace(IDriver& driver, quint16 method, QList<DriverWire::Value>& args);
} // namespace DriverDispatch

#pragma once

#include "controllers/driverwire.h"
#include "controllers/idriver.h"

// The service side of a driver call: runs a decoded call on a driver and builds the reply
// with every argument as the driver left it.
namespace DriverDispatch {
DriverWire::Reply dispatch(IDriver& driver, const DriverWire::Call& call);
}

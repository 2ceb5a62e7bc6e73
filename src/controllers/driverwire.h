#pragma once

// The driver link's wire format: framed messages over one TCP connection. Pure code, so that
// every rule can be tested from bytes. The layout is described in docs/driver-protocol.md.
#include "controllers/drivercalls.h"  // the calls: methods and their argument types
#include "controllers/framereader.h"  // cutting frames out of received bytes
#include "controllers/wirecall.h"     // call and reply payloads
#include "controllers/wirecontrol.h"  // the control set's payloads
#include "controllers/wireformat.h"   // constants and frame kinds
#include "controllers/wireframe.h"    // frames and their checksum
#include "controllers/wiregreeting.h" // versions, nonces, proofs and keys
#include "controllers/wireseal.h"     // sealed frames
#include "controllers/wirevalue.h"    // argument values

#pragma once

#include <QtGlobal>

// The driver link's wire format: framed messages over one TCP connection. The layout is
// described in docs/driver-protocol.md; driverwire.h gathers its parts.
namespace DriverWire {

constexpr quint16 ProtocolVersion = 4;
constexpr quint16 DefaultPort = 47770;
constexpr int HeaderSize = 13;  // magic 4, kind 1, seq 4, length 4
constexpr int ChecksumSize = 4; // trails the greeting's frames only
constexpr int MaxPayload = 1 << 20;
constexpr int MaxArray = 1 << 18;
constexpr int MaxRow = 32; // values in a row of an integer array (see Value::row)
constexpr int NonceSize = 32;
constexpr int ProofSize = 32; // HMAC-SHA512-256
constexpr int SealSize = 16;  // the AEAD tag every sealed payload carries

enum class Kind : quint8 {
    Hello = 1,
    HelloReply = 2,
    Auth = 3,
    AuthOk = 4,
    Call = 5,
    Reply = 6,
    Control = 7,
    ControlReply = 8,
    Error = 9,
};

} // namespace DriverWire

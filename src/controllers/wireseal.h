#pragma once

#include <QByteArray>

#include "controllers/wireframe.h"

// Frames after the greeting: the payload is sealed with XChaCha20-Poly1305 under the
// direction's key, the header (kind, sequence number, length) as associated data and the
// sequence number as the nonce, so that no frame can be altered, forged, replayed or moved.
namespace DriverWire {

// libsodium ready for use; throws std::runtime_error when it cannot be.
void needSodium();

// The whole frame (Layout::Sealed).
QByteArray sealFrame(const QByteArray& frameKey, const Frame& plain);
// Opens a sealed frame in place; false when the tag does not match.
bool openFrame(const QByteArray& frameKey, Frame& frame);
// The same without copies. frame holds HeaderSize bytes of room followed by the payload; the
// header, the sealed payload and its tag are written over and after it.
void sealFrameInPlace(QByteArray& frame, const QByteArray& frameKey, Kind kind, quint32 seq);
bool openFrameInPlace(const QByteArray& frameKey, FrameView& frame);

} // namespace DriverWire

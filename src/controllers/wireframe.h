#pragma once

#include <QByteArray>

#include "controllers/wireformat.h"

namespace DriverWire {

// Every frame starts with these four bytes.
extern const char Magic[4];

struct Frame
{
    Kind kind = Kind::Error;
    quint32 seq = 0;
    QByteArray payload;
};

// How frames end: the greeting's frames carry a CRC-32 (they have no tag; every version reads
// them alike, so a peer of another version still learns ours). Sealed frames end with their
// tag alone: it already catches any change.
enum class Layout : quint8 { Checked, Sealed };

// A frame still inside its reader's buffer: valid until the reader is fed or asked again.
// Opening it in place turns the payload into the plain text.
struct FrameView
{
    Kind kind = Kind::Error;
    quint32 seq = 0;
    char* payload = nullptr;
    qsizetype size = 0;
};

quint32 crc32(const QByteArray& data);
bool validKind(quint8 kind);
// The HeaderSize bytes of a frame's header.
void writeHeader(char* out, Kind kind, quint32 seq, qsizetype length);
// The frame as it travels; a Sealed frame's payload must already be sealed.
QByteArray encodeFrame(const Frame& frame, Layout layout = Layout::Checked);
// An unsealed frame built in place, with its checksum (the greeting): frame holds HeaderSize
// bytes of room followed by the payload.
void finishFrameInPlace(QByteArray& frame, Kind kind, quint32 seq);

} // namespace DriverWire

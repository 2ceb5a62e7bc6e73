/*
 * Builds frame headers and frames, and computes the CRC-32 that ends unsealed frames. A header is
 * the four magic bytes, the kind byte, then the sequence number and payload length as
 * little-endian 32-bit words, 13 bytes in all.
 */
#include "controllers/wireframe.h"

#include <QtEndian>
#include <array>
#include <cstring>

namespace DriverWire {

const char Magic[4] = {'A', 'C', 'S', 'D'};

quint32 crc32(const QByteArray& data)
{
    // Slicing by 8: frames carry whole journals, so the checksum must keep up with loopback.
    static const auto tables = [] {
        // t[0] is the usual byte-at-a-time table; t[s] carries a byte's effect s bytes further, so
        // the main loop folds eight bytes with eight lookups.
        std::array<std::array<quint32, 256>, 8> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (quint32 i = 0; i < 256; ++i)
            for (int s = 1; s < 8; ++s)
                t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    const uchar* p = reinterpret_cast<const uchar*>(data.constData());
    qsizetype n = data.size();
    while (n >= 8) {
        const quint32 lo = qFromLittleEndian<quint32>(p) ^ c;
        const quint32 hi = qFromLittleEndian<quint32>(p + 4);
        c = tables[7][lo & 0xFF] ^ tables[6][(lo >> 8) & 0xFF] ^ tables[5][(lo >> 16) & 0xFF] ^
            tables[4][lo >> 24] ^ tables[3][hi & 0xFF] ^ tables[2][(hi >> 8) & 0xFF] ^
            tables[1][(hi >> 16) & 0xFF] ^ tables[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    // Handles the last n % 8 bytes one at a time.
    while (n-- > 0)
        c = tables[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

bool validKind(quint8 k)
{
    // Kinds are numbered consecutively from Hello to Error.
    return k >= quint8(Kind::Hello) && k <= quint8(Kind::Error);
}

void writeHeader(char* out, Kind kind, quint32 seq, qsizetype length)
{
    std::memcpy(out, Magic, 4);
    out[4] = char(kind);
    qToLittleEndian(seq, out + 5);
    qToLittleEndian(quint32(length), out + 9);
}

QByteArray encodeFrame(const Frame& frame, Layout layout)
{
    QByteArray out(HeaderSize, Qt::Uninitialized);
    writeHeader(out.data(), frame.kind, frame.seq, frame.payload.size());
    out.append(frame.payload);
    // The checksum covers both the header and the payload.
    if (layout == Layout::Checked) {
        const quint32 sum = crc32(out);
        char b[ChecksumSize];
        qToLittleEndian(sum, b);
        out.append(b, ChecksumSize);
    }
    return out;
}

void finishFrameInPlace(QByteArray& frame, Kind kind, quint32 seq)
{
    // The length is everything after the header room. The checksum is computed after the header is
    // written, so it covers the header too.
    writeHeader(frame.data(), kind, seq, frame.size() - HeaderSize);
    char b[ChecksumSize];
    qToLittleEndian(crc32(frame), b);
    frame.append(b, ChecksumSize);
}

} // namespace DriverWire

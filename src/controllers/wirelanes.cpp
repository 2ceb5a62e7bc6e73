/*
 * Packs integer arrays lane by lane and unpacks them. of picks each lane's width from the OR and
 * AND of its values. put writes each value as a 4-byte store at its lane's offset, and get reads
 * values back with masked 4-byte loads; both walk rows of rowBytes bytes.
 */
#include "controllers/wirelanes.h"

#include <QtEndian>

namespace DriverWire {

Lanes Lanes::of(const qint32* v, qsizetype n, int row)
{
    Lanes l;
    l.row = row;
    // Blocks of whole rows ORed and ANDed value by value (a loop the compiler vectorises),
    // then folded into the lanes: a lane whose OR equals its AND holds one value only.
    constexpr int BlockRows = 16;
    std::array<quint32, MaxRow * BlockRows> any{}, every;
    every.fill(~0u);
    const qsizetype block = qsizetype(row) * BlockRows;
    qsizetype k = 0;
    // block is a multiple of row, so position i in a block always belongs to lane i % row, and the
    // tail loop keeps the same mapping.
    for (; k + block <= n; k += block)
        for (qsizetype i = 0; i < block; ++i) {
            any[i] |= quint32(v[k + i]);
            every[i] &= quint32(v[k + i]);
        }
    for (; k < n; ++k) {
        any[k % block] |= quint32(v[k]);
        every[k % block] &= quint32(v[k]);
    }
    std::array<quint32, MaxRow> all{}, same;
    same.fill(~0u);
    for (qsizetype i = 0; i < block; ++i) {
        all[i % row] |= any[i];
        same[i % row] &= every[i];
    }
    for (int j = 0; j < row; ++j) {
        // Counts the values in lane j; for example, n = 10, row = 3, j = 1 gives (10 - 1 + 2) / 3
        // = 3, the indices 1, 4 and 7.
        const qsizetype count = n > j ? (n - j + row - 1) / row : 0;
        if (count >= MinConstantLane && all[j] == same[j]) {
            l.width[j] = 0;
            l.constant[j] = all[j];
        } else {
            // Negative values set the top bit, so their lane takes 4 bytes.
            l.width[j] = all[j] <= 0xFF ? 1 : all[j] <= 0xFFFF ? 2 : 4;
        }
    }
    l.layOut();
    return l;
}

void Lanes::put(uchar* out, const qint32* in, qsizetype n) const
{
    const Lanes& l = *this;
    const qsizetype rows = n / l.row;
    for (qsizetype r = 0; r < rows; ++r, in += l.row, out += l.rowBytes)
        for (int j = 0; j < l.row; ++j)
            qToLittleEndian(quint32(in[j]), out + l.offset[j]);
    for (int j = 0; j < n % l.row; ++j)
        qToLittleEndian(quint32(in[j]), out + l.offset[j]);
}

void Lanes::get(qint32* out, const uchar* in, qsizetype n, qsizetype avail) const
{
    const Lanes& l = *this;
    std::array<quint32, MaxRow> mask{};
    for (int j = 0; j < l.row; ++j)
        mask[j] = l.width[j] == 4 ? 0xFFFFFFFFu : (1u << (8 * l.width[j])) - 1;
    const qsizetype rows = n / l.row;
    // Stops one row and 4 bytes short of avail, so each 4-byte load stays inside the payload; the
    // remaining values are read byte by byte.
    const qsizetype fast =
        l.rowBytes == 0 ? 0 : qBound(qsizetype(0), (avail - 4) / l.rowBytes - 1, rows);
    for (qsizetype r = 0; r < fast; ++r, out += l.row, in += l.rowBytes)
        for (int j = 0; j < l.row; ++j)
            out[j] =
                qint32((qFromLittleEndian<quint32>(in + l.offset[j]) & mask[j]) | l.constant[j]);
    for (qsizetype k = fast * l.row; k < n; ++k) {
        const int j = int(k % l.row);
        const uchar* p = in + l.offset[j];
        quint32 v = 0;
        for (int b = 0; b < l.width[j]; ++b)
            v |= quint32(p[b]) << (8 * b);
        *out++ = qint32(v | l.constant[j]);
        if (j == l.row - 1)
            in += l.rowBytes;
    }
}

} // namespace DriverWire

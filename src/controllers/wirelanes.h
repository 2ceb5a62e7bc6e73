#pragma once

#include <QtGlobal>
#include <array>

#include "controllers/wireformat.h"

namespace DriverWire {

// Integer arrays travel lane by lane: value k belongs to lane k % row, and each lane has the
// width (1, 2 or 4 bytes, little-endian; 1 and 2 unsigned) that holds all its values; a lane
// of at least MinConstantLane values that are all the same has width 0 and its value travels
// once. A journal's dates, codes and card numbers so travel in 13 bytes an event or fewer
// instead of 44.
struct Lanes
{
    static constexpr qsizetype MinConstantLane = 8;

    int row = 1;
    std::array<quint8, MaxRow> width{};
    std::array<quint32, MaxRow> constant{}; // the value of a lane of width 0
    std::array<qsizetype, MaxRow> offset{}; // of the lane within a row
    qsizetype rowBytes = 0;

    // The lanes that hold these n values best.
    static Lanes of(const qint32* v, qsizetype n, int row);
    void layOut()
    {
        rowBytes = 0;
        for (int j = 0; j < row; ++j) {
            offset[j] = rowBytes;
            rowBytes += width[j];
        }
    }
    // Bytes of the first n values.
    qsizetype bytesOf(qsizetype n) const
    {
        qsizetype b = (n / row) * rowBytes;
        for (int j = 0; j < n % row; ++j)
            b += width[j];
        return b;
    }
    // Values row by row, branch-free: each is stored as 4 little-endian bytes at its lane's
    // offset, and the next lane overwrites what lies past its width (a lane of width 0 is
    // overwritten whole). out needs 4 bytes of room past the last value.
    void put(uchar* out, const qint32* in, qsizetype n) const;
    // The reverse: each value is read as 4 bytes, masked to its lane's width and ORed with its
    // lane's constant, while those 4 bytes lie inside the payload (avail counts the bytes from
    // in on); the last few byte by byte.
    void get(qint32* out, const uchar* in, qsizetype n, qsizetype avail) const;
};

// The length without the trailing zeros. Whole blocks are ORed first (a loop the compiler
// vectorises): the journal's request array is all zeros, 44001 values of them.
template <typename T> qsizetype sentLength(const T* v, qsizetype n)
{
    constexpr qsizetype Block = 64 / sizeof(T);
    while (n >= Block) {
        T any = 0;
        for (qsizetype i = n - Block; i < n; ++i)
            any |= v[i];
        if (any != 0)
            break;
        n -= Block;
    }
    while (n > 0 && v[n - 1] == 0)
        --n;
    return n;
}

} // namespace DriverWire

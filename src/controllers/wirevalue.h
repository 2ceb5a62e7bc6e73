#pragma once

#include <QByteArray>
#include <QVector>

namespace DriverWire {

// Argument values of a driver call. Arrays travel without their trailing zeros: the full
// length is sent, and the receiver pads.
struct Value
{
    enum Type : quint8 { Int = 1, Byte = 2, Bytes = 3, Ints = 4 };
    Type type = Int;
    qint32 i = 0; // Int and Byte
    QByteArray bytes;
    QVector<qint32> ints;
    // Ints made of rows of this many fields (a journal's events): each field travels in as few
    // bytes as its values need. It travels with the array, so a reply keeps the call's.
    quint8 row = 1;

    static Value ofInt(qint32 v) { return {Int, v, {}, {}}; }
    static Value ofByte(quint8 v) { return {Byte, v, {}, {}}; }
    static Value ofBytes(const QByteArray& v) { return {Bytes, 0, v, {}}; }
    static Value ofInts(const QVector<qint32>& v, quint8 row = 1) { return {Ints, 0, {}, v, row}; }
};

} // namespace DriverWire

/*
 * Serializes little-endian fields and driver-call argument values onto a payload buffer. Each
 * Value starts with its type byte. Byte and byte-array values then carry their full length and the
 * count actually sent. Integer arrays add a row width, a byte width per field, and a constant for
 * each zero-width field, all ahead of the data packed by Lanes.
 */
#include "controllers/wirewriter.h"

#include <QtEndian>

#include "controllers/wirelanes.h"

namespace DriverWire {

void Writer::u16(quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    m_out.append(b, 2);
}

void Writer::u32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    m_out.append(b, 4);
}

void Writer::string(const QString& s)
{
    const QByteArray u = s.toUtf8();
    u32(quint32(u.size()));
    raw(u);
}

void Writer::value(const Value& v)
{
    u8(v.type);
    switch (v.type) {
    case Value::Int:
        u32(quint32(v.i));
        break;
    case Value::Byte:
        u8(quint8(v.i));
        break;
    case Value::Bytes: {
        // The full size goes first and the sent count second, so the receiver can pad the array
        // back with zeros.
        const qsizetype sent = sentLength(v.bytes.constData(), v.bytes.size());
        u32(quint32(v.bytes.size()));
        u32(quint32(sent));
        m_out.append(v.bytes.constData(), sent);
        break;
    }
    case Value::Ints: {
        const qsizetype sent = sentLength(v.ints.constData(), v.ints.size());
        const qint32* in = v.ints.constData();
        // A row of 0 is sent as 1, and a row above MaxRow is sent as MaxRow.
        const int row = qBound(1, int(v.row), MaxRow);
        const Lanes l = Lanes::of(in, sent, row);
        u32(quint32(v.ints.size()));
        u32(quint32(sent));
        u8(quint8(row));
        for (int j = 0; j < row; ++j)
            u8(l.width[j]);
        for (int j = 0; j < row; ++j)
            if (l.width[j] == 0)
                u32(l.constant[j]);
        const qsizetype at = m_out.size();
        const qsizetype bytes = l.bytesOf(sent);
        // Four spare bytes are added so put() can overrun; the second resize trims them, so they
        // never become payload.
        m_out.resize(at + bytes + 4); // put() writes up to 4 bytes past the end
        l.put(reinterpret_cast<uchar*>(m_out.data() + at), in, sent);
        m_out.resize(at + bytes);
        break;
    }
    }
}

qsizetype Writer::encodedSize(const QList<Value>& args)
{
    // This is an upper bound rather than an exact size. For example, one Bytes value of 5 bytes
    // reserves 12 + 10 + MaxRow + 5.
    qsizetype n = 12;
    for (const Value& v : args)
        n += 10 + MaxRow + v.bytes.size() + v.ints.size() * 4;
    return n;
}

} // namespace DriverWire

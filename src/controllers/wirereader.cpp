/*
 * Reads strings, raw byte runs and typed argument values from a payload, each read checked against
 * the bytes left. Arrays are rebuilt at full length from only their sent prefix, with the rest set
 * to zero.
 */
#include "controllers/wirereader.h"

#include <cstring>

#include "controllers/wirelanes.h"

namespace DriverWire {

QByteArray Reader::raw(qsizetype n)
{
    if (!has(n))
        return {};
    const QByteArray b = m_in.mid(m_pos, n);
    m_pos += n;
    return b;
}

QString Reader::string()
{
    const quint32 n = u32();
    // Caps the length before calling raw, which also fails if fewer bytes remain.
    if (n > quint32(MaxPayload)) {
        m_ok = false;
        return {};
    }
    return QString::fromUtf8(raw(n));
}

void Reader::valueInto(Value& v, Value::Type expected)
{
    const quint8 t = u8();
    // The type tag must match the signature's type exactly.
    if (!m_ok || t != expected) {
        m_ok = false;
        return;
    }
    v.type = expected;
    switch (expected) {
    case Value::Int:
        v.i = qint32(u32());
        break;
    case Value::Byte:
        v.i = u8();
        break;
    case Value::Bytes: {
        const quint32 full = u32(), sent = u32();
        if (full > quint32(MaxArray) || sent > full || !has(sent)) {
            m_ok = false;
            break;
        }
        // Reuses the caller's array only when it has this size and is not shared; otherwise a
        // fresh one is made.
        if (v.bytes.size() != qsizetype(full) || !v.bytes.isDetached())
            v.bytes = QByteArray(qsizetype(full), Qt::Uninitialized);
        char* out = v.bytes.data();
        std::memcpy(out, m_in.constData() + m_pos, sent);
        std::memset(out + sent, 0, full - sent);
        m_pos += sent;
        break;
    }
    case Value::Ints: {
        const quint32 full = u32(), sent = u32();
        Lanes l;
        l.row = u8();
        if (!m_ok || full > quint32(MaxArray) || sent > full || l.row < 1 || l.row > MaxRow) {
            m_ok = false;
            break;
        }
        // Each lane's width must be 0, 1, 2 or 4, and each width-0 lane is then followed by its
        // 32-bit constant.
        for (int j = 0; j < l.row; ++j) {
            l.width[j] = u8();
            if (l.width[j] != 0 && l.width[j] != 1 && l.width[j] != 2 && l.width[j] != 4)
                m_ok = false;
        }
        for (int j = 0; j < l.row; ++j)
            if (l.width[j] == 0)
                l.constant[j] = u32();
        l.layOut();
        if (!m_ok || !has(l.bytesOf(sent))) {
            m_ok = false;
            break;
        }
        v.row = quint8(l.row);
        if (v.ints.size() != qsizetype(full) || !v.ints.isDetached()) {
            v.ints = QVector<qint32>();
            v.ints.resize(full); // fresh storage comes zeroed
        } else {
            // Reused storage still holds old values, so the unsent tail is zeroed by hand.
            std::fill(v.ints.begin() + sent, v.ints.end(), 0);
        }
        const uchar* in = reinterpret_cast<const uchar*>(m_in.constData() + m_pos);
        l.get(v.ints.data(), in, sent, m_in.size() - m_pos);
        m_pos += l.bytesOf(sent);
        break;
    }
    }
    // Frees the array storage that the chosen type does not use, so a reused Value never keeps
    // stale arrays.
    if (expected != Value::Bytes)
        v.bytes = QByteArray();
    if (expected != Value::Ints)
        v.ints = QVector<qint32>();
}

} // namespace DriverWire

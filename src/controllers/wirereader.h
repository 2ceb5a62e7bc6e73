#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include "controllers/wirevalue.h"

namespace DriverWire {

// Reads little-endian fields and argument values from a payload; any read past its end or of
// a malformed value leaves it not ok() for good.
class Reader
{
public:
    // in must outlive the reader.
    explicit Reader(const QByteArray& in) : m_in(in) {}
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos == m_in.size(); }
    bool has(qsizetype n)
    {
        if (n < 0 || m_in.size() - m_pos < n)
            m_ok = false;
        return m_ok;
    }
    quint8 u8()
    {
        if (!has(1))
            return 0;
        return quint8(m_in[m_pos++]);
    }
    quint16 u16()
    {
        if (!has(2))
            return 0;
        const quint16 v = qFromLittleEndian<quint16>(m_in.constData() + m_pos);
        m_pos += 2;
        return v;
    }
    quint32 u32()
    {
        if (!has(4))
            return 0;
        const quint32 v = qFromLittleEndian<quint32>(m_in.constData() + m_pos);
        m_pos += 4;
        return v;
    }
    QByteArray raw(qsizetype n);
    QString string();
    // Into v's own storage when it has the right size and nobody shares it.
    void valueInto(Value& v, Value::Type expected);

private:
    const QByteArray& m_in;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

} // namespace DriverWire

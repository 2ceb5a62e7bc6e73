#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "controllers/wirevalue.h"

namespace DriverWire {

// Appends little-endian fields and argument values to a payload: its own, or the caller's
// buffer, whose storage is reused.
class Writer
{
public:
    Writer() : m_out(m_own) {}
    explicit Writer(QByteArray& out) : m_out(out) {}
    void u8(quint8 v) { m_out.append(char(v)); }
    void u16(quint16 v);
    void u32(quint32 v);
    void raw(const QByteArray& b) { m_out.append(b); }
    void string(const QString& s);
    void value(const Value& v);
    QByteArray take() { return std::move(m_out); }

    // Room enough for the payload of these arguments, so that encoding never reallocates.
    static qsizetype encodedSize(const QList<Value>& args);

private:
    QByteArray m_own;
    QByteArray& m_out;
};

} // namespace DriverWire

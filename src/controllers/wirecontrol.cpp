/*
 * Encodes the service's control payloads: a string list as a 16-bit count followed by that many
 * strings, and a reply as a 32-bit result followed by one string.
 */
#include "controllers/wirecontrol.h"

#include "controllers/wirereader.h"
#include "controllers/wirewriter.h"

namespace DriverWire {

QByteArray encodeStrings(const QStringList& list)
{
    Writer w;
    w.u16(quint16(list.size()));
    for (const QString& s : list)
        w.string(s);
    return w.take();
}

bool decodeStrings(const QByteArray& payload, QStringList& list)
{
    Reader r(payload);
    const quint16 n = r.u16();
    list.clear();
    // Stops at the first failed read; a count larger than the strings present, or any trailing
    // bytes, makes it return false.
    for (int i = 0; r.ok() && i < n; ++i)
        list.append(r.string());
    return r.ok() && r.atEnd();
}

QByteArray encodeControlReply(qint32 result, const QString& text)
{
    Writer w;
    w.u32(quint32(result));
    w.string(text);
    return w.take();
}

bool decodeControlReply(const QByteArray& payload, qint32& result, QString& text)
{
    Reader r(payload);
    result = qint32(r.u32());
    text = r.string();
    return r.ok() && r.atEnd();
}

} // namespace DriverWire

/*
 * Turns driver calls and their replies into payloads and back, on top of Reader and Writer. A call
 * is a method word (a flag bit marks thenDelete), an argument count and the values. A reply adds a
 * 32-bit result after the method word and, for methods that issue a command, a trailing state.
 * Decoding checks each argument against the method's signature and rejects a payload with bytes
 * left over. The journal reply marked thenDelete carries one more section: a byte saying whether a
 * list follows, then that fetch's result and arguments.
 */
#include "controllers/wirecall.h"

#include "controllers/wirereader.h"
#include "controllers/wirewriter.h"

namespace DriverWire {

namespace {
// True only for the same count and the same type at each position; two empty lists match.
bool matches(const QList<Value>& args, const QList<Value::Type>& sig)
{
    if (args.size() != sig.size())
        return false;
    for (int i = 0; i < sig.size(); ++i)
        if (args[i].type != sig[i])
            return false;
    return true;
}

// The count on the wire must equal the signature's length, and an unknown method fails before any
// value is read. Each value must carry its expected type tag, or valueInto marks the reader bad
// and the loop stops.
bool readArgs(Reader& r, quint16 method, QList<Value>& args)
{
    bool known = false;
    const QList<Value::Type> sig = signature(method, &known);
    const quint16 argc = r.u16();
    if (!known || !r.ok() || argc != sig.size())
        return false;
    args.resize(sig.size());
    for (int i = 0; i < sig.size() && r.ok(); ++i)
        r.valueInto(args[i], sig[i]);
    return r.ok();
}
} // namespace

QByteArray encodeCall(const Call& call)
{
    QByteArray out;
    appendCall(out, call.method, call.args, call.thenDelete);
    return out;
}

bool decodeCall(const QByteArray& payload, Call& call)
{
    // Starts from an empty list, so no storage from an earlier call is reused; decodeCallInto
    // keeps the caller's arrays for reuse.
    call.args.clear();
    return decodeCallInto(payload.constData(), payload.size(), call);
}

bool decodeCallInto(const char* data, qsizetype size, Call& call)
{
    // Wraps the bytes without copying, so data must stay valid while decoding.
    const QByteArray payload = QByteArray::fromRawData(data, size);
    Reader r(payload);
    const quint16 word = r.u16();
    call.method = word & ~ThenDeleteFlag;
    call.thenDelete = (word & ThenDeleteFlag) != 0;
    // Only methods for which mayCarryDelete holds accept the flag.
    if (call.thenDelete && !mayCarryDelete(call.method))
        return false;
    return r.ok() && readArgs(r, call.method, call.args) && r.atEnd();
}

void appendCall(QByteArray& out, quint16 method, const QList<Value>& args, bool thenDelete)
{
    // Leaves room for the tag as well, so sealFrameInPlace can append it without growing the
    // array.
    out.reserve(out.size() + Writer::encodedSize(args) + SealSize);
    Writer w(out);
    w.u16(thenDelete ? quint16(method | ThenDeleteFlag) : method);
    w.u16(quint16(args.size()));
    for (const Value& v : args)
        w.value(v);
}

void appendReply(QByteArray& out, quint16 method, qint32 result, const QList<Value>& args,
                 qint32 state)
{
    out.reserve(out.size() + Writer::encodedSize(args) + SealSize);
    Writer w(out);
    w.u16(method);
    w.u32(quint32(result));
    w.u16(quint16(args.size()));
    for (const Value& v : args)
        w.value(v);
    // The flag is masked off before asking, so the journal reply, whose word carries the flag,
    // still gets its state.
    if (commandArgument(method & ~ThenDeleteFlag) >= 0)
        w.u32(quint32(state));
}

void appendJournalReply(QByteArray& out, qint32 result, const QList<Value>& args, qint32 state,
                        const QList<Value>* list, qint32 listResult)
{
    const quint16 method = quint16(Method::GetRegJornal);
    appendReply(out, method | ThenDeleteFlag, result, args, state);
    Writer w(out);
    w.u8(list ? 1 : 0);
    if (!list)
        return;
    out.reserve(out.size() + Writer::encodedSize(*list) + SealSize);
    w.u32(quint32(listResult));
    w.u16(quint16(list->size()));
    for (const Value& v : *list)
        w.value(v);
}

QByteArray encodeReply(const Reply& reply)
{
    QByteArray out;
    if (reply.thenDelete && reply.method == quint16(Method::GetRegJornal))
        appendJournalReply(out, reply.result, reply.args, reply.state,
                           reply.listed ? &reply.list : nullptr, reply.listResult);
    else
        appendReply(out, reply.method, reply.result, reply.args, reply.state);
    return out;
}

bool decodeReply(const QByteArray& payload, Reply& reply)
{
    reply.args.clear();
    return decodeReplyInto(payload.constData(), payload.size(), reply);
}

bool decodeReplyInto(const char* data, qsizetype size, Reply& reply)
{
    const QByteArray payload = QByteArray::fromRawData(data, size);
    Reader r(payload);
    const quint16 word = r.u16();
    reply.method = word & ~ThenDeleteFlag;
    reply.thenDelete = (word & ThenDeleteFlag) != 0;
    reply.listed = false;
    reply.result = qint32(r.u32());
    // Only the journal issue may come back with the flag set.
    if (reply.thenDelete && reply.method != quint16(Method::GetRegJornal))
        return false;
    if (!r.ok() || !readArgs(r, reply.method, reply.args) ||
        !matches(reply.args, signature(reply.method)))
        return false;
    reply.state = commandArgument(reply.method) >= 0 ? qint32(r.u32()) : -1;
    if (reply.thenDelete) {
        const quint8 listed = r.u8();
        // Any value other than 0 or 1 is malformed.
        if (!r.ok() || listed > 1)
            return false;
        reply.listed = listed == 1;
        if (reply.listed) {
            const quint16 fetch = quint16(Method::GetEventList);
            reply.listResult = qint32(r.u32());
            if (!r.ok() || !readArgs(r, fetch, reply.list) ||
                !matches(reply.list, signature(fetch)))
                return false;
        }
    }
    return r.ok() && r.atEnd();
}

} // namespace DriverWire

#pragma once

#include <QByteArray>
#include <QList>

#include "controllers/drivercalls.h"
#include "controllers/wireformat.h"
#include "controllers/wirevalue.h"

// The payloads of driver calls and their replies.
namespace DriverWire {

struct Call
{
    quint16 method = 0;
    QList<Value> args;
    // A list fetch (d77_GetDriverList of a command, d77_GetEventList) after which the service
    // deletes the command at once: the delete rides with the fetch. Sent as the method
    // number's top bit.
    bool thenDelete = false;
};

struct Reply
{
    quint16 method = 0;
    qint32 result = 0;
    QList<Value> args; // every argument after the call, by-value ones included
    // Methods that issue a command: its state right after the issue (as d77_GetCommandState
    // gives it; negative while it runs, and when nothing was issued). Other methods: unused.
    qint32 state = -1;
    // The answer to a journal issue marked thenDelete (the method word repeats the flag).
    bool thenDelete = false;
    // ... whose command finished at once: the service fetched its list at once and deleted the
    // command after it, as a fetch marked thenDelete does. The fetch's result and arguments
    // (cmd, events, count).
    bool listed = false;
    qint32 listResult = 0;
    QList<Value> list;
};

QByteArray encodeCall(const Call& call);
// Appends the payload to out (reusing its storage), for sealFrameInPlace.
void appendCall(QByteArray& out, quint16 method, const QList<Value>& args, bool thenDelete = false);
void appendReply(QByteArray& out, quint16 method, qint32 result, const QList<Value>& args,
                 qint32 state = -1);
// The answer to a journal issue marked thenDelete: as above, then whether the list follows,
// and (list not null) the fetch's result and arguments.
void appendJournalReply(QByteArray& out, qint32 result, const QList<Value>& args, qint32 state,
                        const QList<Value>* list, qint32 listResult);
// Decode into the caller's values: an array of the right size that nobody else shares is
// overwritten, not reallocated. false as decodeCall / decodeReply.
bool decodeCallInto(const char* data, qsizetype size, Call& call);
bool decodeReplyInto(const char* data, qsizetype size, Reply& reply);
// false when the payload does not hold the method's arguments exactly.
bool decodeCall(const QByteArray& payload, Call& call);
QByteArray encodeReply(const Reply& reply);
bool decodeReply(const QByteArray& payload, Reply& reply);

} // namespace DriverWire

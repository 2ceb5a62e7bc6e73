#pragma once

#include <QByteArray>

#include "controllers/wireformat.h"

// The greeting: both sides tell their version and a nonce, then prove the shared key; the
// keys of the connection come from the key and both nonces.
namespace DriverWire {

struct Hello
{
    quint16 version = ProtocolVersion;
    QByteArray nonce; // NonceSize bytes
};
struct HelloReply
{
    quint16 version = ProtocolVersion;
    QByteArray nonce; // NonceSize bytes
};
QByteArray encodeHello(const Hello& h);
bool decodeHello(const QByteArray& payload, Hello& h);
QByteArray encodeHelloReply(const HelloReply& h);
// true with only the version filled when the service speaks another version.
bool decodeHelloReply(const QByteArray& payload, HelloReply& h);

// Keys of one connection, derived from the shared key and both nonces: a proof key for each
// side and a frame key for each direction.
struct LinkKeys
{
    QByteArray clientProof, serviceProof, toService, toClient;
};
LinkKeys deriveLinkKeys(const QByteArray& key, const QByteArray& clientNonce,
                        const QByteArray& serverNonce);
// The proofs of the greeting (HMAC-SHA512-256 over the version and both nonces). The client
// proves first; the service answers with its proof only to a client that proved.
QByteArray clientProof(const LinkKeys& keys, const QByteArray& clientNonce,
                       const QByteArray& serverNonce);
QByteArray serviceProof(const LinkKeys& keys, const QByteArray& clientNonce,
                        const QByteArray& serverNonce);
bool sameProof(const QByteArray& a, const QByteArray& b); // constant time
QByteArray randomNonce();

} // namespace DriverWire

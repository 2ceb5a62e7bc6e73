/*
 * Encodes the greeting's hello payloads, derives each connection's keys, and computes the proofs
 * both sides exchange. A hello is the 16-bit version followed by a nonce of NonceSize bytes.
 * deriveLinkKeys turns the shared key and both nonces into two proof keys and two frame keys.
 * clientProof and serviceProof are then compared with the peer's proof through sameProof.
 */
#include "controllers/wiregreeting.h"

#include <sodium.h>

#include "controllers/wirereader.h"
#include "controllers/wireseal.h"
#include "controllers/wirewriter.h"

namespace DriverWire {

namespace {
const uchar* u(const QByteArray& b)
{
    return reinterpret_cast<const uchar*>(b.constData());
}

// The message is the role text, the version and both nonces. The role and the separate keys make
// the client's and the service's proofs differ for the same nonces.
QByteArray proof(const char* role, const QByteArray& proofKey, const QByteArray& clientNonce,
                 const QByteArray& serverNonce)
{
    needSodium();
    Writer w;
    w.raw(QByteArray(role));
    w.u16(ProtocolVersion);
    w.raw(clientNonce);
    w.raw(serverNonce);
    const QByteArray msg = w.take();
    QByteArray out(crypto_auth_BYTES, '\0');
    crypto_auth(reinterpret_cast<uchar*>(out.data()), u(msg), quint64(msg.size()), u(proofKey));
    return out;
}
} // namespace

QByteArray encodeHello(const Hello& h)
{
    Writer w;
    w.u16(h.version);
    // A shorter nonce is padded with zeros and a longer one is cut, so the payload is always 34
    // bytes.
    w.raw(h.nonce.leftJustified(NonceSize, '\0', true));
    return w.take();
}

bool decodeHello(const QByteArray& payload, Hello& h)
{
    Reader r(payload);
    h.version = r.u16();
    h.nonce = r.raw(NonceSize);
    return r.ok() && r.atEnd();
}

QByteArray encodeHelloReply(const HelloReply& h)
{
    Writer w;
    w.u16(h.version);
    w.raw(h.nonce.leftJustified(NonceSize, '\0', true));
    return w.take();
}

bool decodeHelloReply(const QByteArray& payload, HelloReply& h)
{
    Reader r(payload);
    h.version = r.u16();
    // Only the version is sure to be readable across versions.
    if (!r.ok())
        return false;
    // Stops before the nonce, whose layout may differ in another version; the caller compares the
    // version.
    if (h.version != ProtocolVersion)
        return true;
    h.nonce = r.raw(NonceSize);
    return r.ok() && r.atEnd();
}

LinkKeys deriveLinkKeys(const QByteArray& key, const QByteArray& clientNonce,
                        const QByteArray& serverNonce)
{
    needSodium();
    // A key of any length is first brought to 32 bytes, then keyed over both nonces: every
    // connection gets its own master key.
    uchar k0[32], master[crypto_kdf_KEYBYTES];
    // Unkeyed BLAKE2b (libsodium's generichash) brings the key to 32 bytes; the second hash then
    // uses those bytes as its key over the nonces.
    crypto_generichash(k0, sizeof k0, u(key), quint64(key.size()), nullptr, 0);
    Writer w;
    w.raw(QByteArrayLiteral("acsdriverd link"));
    w.u16(ProtocolVersion);
    w.raw(clientNonce);
    w.raw(serverNonce);
    const QByteArray msg = w.take();
    crypto_generichash(master, sizeof master, u(msg), quint64(msg.size()), k0, sizeof k0);
    auto sub = [&](quint64 id, size_t size) {
        QByteArray out(qsizetype(size), '\0');
        // Subkeys 1 to 4 of the master key, all under one context, so the same inputs give the
        // same four keys on both sides.
        crypto_kdf_derive_from_key(reinterpret_cast<uchar*>(out.data()), size, id, "acsdlink",
                                   master);
        return out;
    };
    LinkKeys keys;
    keys.clientProof = sub(1, crypto_auth_KEYBYTES);
    keys.serviceProof = sub(2, crypto_auth_KEYBYTES);
    keys.toService = sub(3, crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
    keys.toClient = sub(4, crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
    // Wipes the intermediate keys once the four subkeys exist.
    sodium_memzero(k0, sizeof k0);
    sodium_memzero(master, sizeof master);
    return keys;
}

QByteArray clientProof(const LinkKeys& keys, const QByteArray& clientNonce,
                       const QByteArray& serverNonce)
{
    return proof("acsdriverd-client", keys.clientProof, clientNonce, serverNonce);
}

QByteArray serviceProof(const LinkKeys& keys, const QByteArray& clientNonce,
                        const QByteArray& serverNonce)
{
    return proof("acsdriverd-server", keys.serviceProof, clientNonce, serverNonce);
}

bool sameProof(const QByteArray& a, const QByteArray& b)
{
    needSodium();
    // Two empty proofs never count as the same.
    return a.size() == b.size() && a.size() > 0 &&
           sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QByteArray randomNonce()
{
    needSodium();
    QByteArray n(NonceSize, '\0');
    randombytes_buf(n.data(), size_t(n.size()));
    return n;
}

} // namespace DriverWire

/*
 * Seals and opens frames with XChaCha20-Poly1305 under a per-direction frame key, either as copies
 * (sealFrame, openFrame) or in place inside the frame buffer. The frame's header, with a length
 * that includes the 16-byte tag, is the associated data, so the kind, sequence number and length
 * are authenticated together with the payload. The nonce is built from the sequence number alone,
 * so each sequence number must be used at most once per frame key.
 */
#include "controllers/wireseal.h"

#include <QtEndian>
#include <sodium.h>
#include <stdexcept>

namespace DriverWire {

namespace {
const uchar* u(const QByteArray& b)
{
    return reinterpret_cast<const uchar*>(b.constData());
}

QByteArray header(Kind kind, quint32 seq, qsizetype length)
{
    QByteArray h(HeaderSize, Qt::Uninitialized);
    writeHeader(h.data(), kind, seq, length);
    return h;
}

QByteArray sealNonce(quint32 seq)
{
    QByteArray n(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, '\0');
    qToLittleEndian(seq, n.data());
    return n;
}
} // namespace

void needSodium()
{
    // sodium_init runs once, on the first call; a failure is remembered, and every later call
    // throws again.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw std::runtime_error("libsodium initialisation failed");
}

QByteArray sealFrame(const QByteArray& frameKey, const Frame& plain)
{
    needSodium();
    // The header states the sealed length, payload plus tag, which openFrame rebuilds from the
    // received payload size.
    const qsizetype length = plain.payload.size() + SealSize;
    const QByteArray ad = header(plain.kind, plain.seq, length);
    QByteArray out = ad;
    out.resize(HeaderSize + length);
    unsigned long long sealed = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<uchar*>(out.data()) + HeaderSize, &sealed, u(plain.payload),
        quint64(plain.payload.size()), u(ad), quint64(ad.size()), nullptr, u(sealNonce(plain.seq)),
        u(frameKey));
    return out;
}

bool openFrame(const QByteArray& frameKey, Frame& frame)
{
    needSodium();
    // A payload shorter than the tag cannot have been sealed. On any failure, frame is left as it
    // was.
    if (frame.payload.size() < SealSize)
        return false;
    const QByteArray ad = header(frame.kind, frame.seq, frame.payload.size());
    QByteArray plain(frame.payload.size() - SealSize, '\0');
    unsigned long long opened = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<uchar*>(plain.data()), &opened, nullptr, u(frame.payload),
            quint64(frame.payload.size()), u(ad), quint64(ad.size()), u(sealNonce(frame.seq)),
            u(frameKey)) != 0)
        return false;
    frame.payload = plain;
    return true;
}

void sealFrameInPlace(QByteArray& frame, const QByteArray& frameKey, Kind kind, quint32 seq)
{
    needSodium();
    const qsizetype plain = frame.size() - HeaderSize;
    frame.reserve(frame.size() + SealSize);
    // The header is written before encrypting because it is the associated data.
    writeHeader(frame.data(), kind, seq, plain + SealSize);
    uchar nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES] = {};
    qToLittleEndian(seq, nonce);
    uchar tag[SealSize];
    uchar* p = reinterpret_cast<uchar*>(frame.data());
    // Encrypts the payload over itself and returns the tag separately; the reserve above lets the
    // tag be appended without growing the array.
    crypto_aead_xchacha20poly1305_ietf_encrypt_detached(p + HeaderSize, tag, nullptr,
                                                        p + HeaderSize, quint64(plain), p,
                                                        HeaderSize, nullptr, nonce, u(frameKey));
    frame.append(reinterpret_cast<const char*>(tag), SealSize);
}

bool openFrameInPlace(const QByteArray& frameKey, FrameView& frame)
{
    needSodium();
    if (frame.size < SealSize)
        return false;
    char ad[HeaderSize];
    writeHeader(ad, frame.kind, frame.seq, frame.size);
    uchar nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES] = {};
    qToLittleEndian(frame.seq, nonce);
    const qsizetype plain = frame.size - SealSize;
    uchar* p = reinterpret_cast<uchar*>(frame.payload);
    if (crypto_aead_xchacha20poly1305_ietf_decrypt_detached(
            p, nullptr, p, quint64(plain), p + plain, reinterpret_cast<const uchar*>(ad),
            HeaderSize, nonce, u(frameKey)) != 0)
        return false;
    // The tag's bytes stay in the buffer but fall outside the view.
    frame.size = plain;
    return true;
}

} // namespace DriverWire

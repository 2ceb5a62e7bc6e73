/*
 * Hashes and checks operator passwords with libsodium's password-hash strings. Both hash and
 * verify first case-fold the password and encode it as UTF-8, so one password typed in any letter
 * case gives the same bytes, and both initialise libsodium before any call.
 */
#include "app/passwordhash.h"

#include <sodium.h>
#include <stdexcept>

namespace {
QByteArray folded(const QString& password)
{
    return password.toCaseFolded().toUtf8();
}

void ensureInit()
{
    // The static is set once, by the first call; if initialisation failed, this and every later
    // call throws.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw std::runtime_error("libsodium initialisation failed");
}
} // namespace

namespace PasswordHash {

QString hash(const QString& password)
{
    ensureInit();
    const QByteArray pw = folded(password);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool verify(const QString& storedHash, const QString& password)
{
    ensureInit();
    const QByteArray h = storedHash.toLatin1();
    // An empty stored text, or one too long for libsodium's terminated string buffer, is refused
    // without hashing.
    if (h.isEmpty() || h.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray pw = folded(password);
    return crypto_pwhash_str_verify(h.constData(), pw.constData(),
                                    static_cast<unsigned long long>(pw.size())) == 0;
}

bool looksLikeHash(const QString& stored)
{
    return stored.startsWith(QLatin1String("$argon2"));
}

} // namespace PasswordHash

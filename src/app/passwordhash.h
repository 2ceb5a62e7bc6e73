#pragma once

#include <QString>

// Operator passwords are kept as salted slow hashes of the case-folded password, so a password
// typed in another letter case still matches, and no stored value reveals the password.
namespace PasswordHash {
QString hash(const QString& password);
bool verify(const QString& storedHash, const QString& password);
bool looksLikeHash(const QString& stored);
} // namespace PasswordHash

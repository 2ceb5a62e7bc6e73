#pragma once

#include <QByteArray>
#include <QString>

// The shared key of the driver link: random bytes in a file only its owner can read. The
// console, acsctl and an acsdriverd started on this computer share the one in the program home.
namespace DriverKey {

constexpr int MinSize = 16;       // shorter keys are refused: they can be guessed
constexpr int GeneratedSize = 32; // what --generate-key writes
constexpr int MaxSize = 4096;     // a longer file is not a key file

// <home>/driver.key
QString defaultPath();
// Reads a key file; a typed (printable) key has whitespace at either end ignored, random bytes
// are taken whole.
// false with a reason in Russian when it is missing, not a regular file, unreadable, too short
// or too long.
bool load(const QString& path, QByteArray& key, QString* why);
// Writes a fresh random key with mode 0600; never replaces an existing file.
bool generate(const QString& path, QString* why);
// The default key, generated on first use.
bool loadDefault(QByteArray& key, QString* why);

} // namespace DriverKey

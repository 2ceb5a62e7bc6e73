#include "controllers/driverkey.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/apphome.h"

namespace DriverKey {

QString defaultPath()
{
    return AppHome::filePath(QStringLiteral("driver.key"));
}

bool load(const QString& path, QByteArray& key, QString* why)
{
    // A device or a pipe named here would be read without end.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        if (why)
            *why = QStringLiteral("Файл ключа %1 не является обычным файлом").arg(path);
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (why)
            *why =
                QStringLiteral("Не удаётся прочитать файл ключа %1: %2").arg(path, f.errorString());
        return false;
    }
    QByteArray k = f.read(MaxSize + 1);
    if (k.size() > MaxSize) {
        if (why)
            *why = QStringLiteral("Файл ключа %1 длиннее %2 байт: это не файл ключа")
                       .arg(path)
                       .arg(MaxSize);
        sodium_memzero(k.data(), size_t(k.size()));
        return false;
    }
    // A typed key may end with a newline; a generated one is random bytes and taken whole
    // (trimming it would cut any whitespace byte at its ends).
    const bool typed = std::all_of(k.cbegin(), k.cend(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 0x20 && u < 0x7f) || c == '\n' || c == '\r' || c == '\t';
    });
    if (typed)
        k = k.trimmed();
    if (k.size() < MinSize) {
        if (why)
            *why =
                QStringLiteral("Ключ в файле %1 короче %2 байт: создайте случайный ключ командой "
                               "acsdriverd --generate-key ФАЙЛ")
                    .arg(path)
                    .arg(MinSize);
        sodium_memzero(k.data(), size_t(k.size()));
        return false;
    }
    key = k;
    return true;
}

bool generate(const QString& path, QString* why)
{
    if (sodium_init() < 0) {
        if (why)
            *why = QStringLiteral("Не удалось подготовить генератор случайных чисел");
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    if (QFileInfo::exists(path)) {
        if (why)
            *why = QStringLiteral("Файл ключа %1 уже есть: он не заменяется").arg(path);
        return false;
    }
    // Written in full beside the target, then linked into place: a reader never sees half a
    // key, an existing key is never replaced, and of two processes racing on first use one wins.
    QByteArray tmp = name + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        if (why)
            *why = QStringLiteral("Не удаётся создать файл ключа %1: %2")
                       .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    unsigned char k[GeneratedSize];
    randombytes_buf(k, sizeof k);
    bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, k, sizeof k) == ssize_t(sizeof k);
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    sodium_memzero(k, sizeof k);
    int linkErr = 0;
    if (ok && ::link(tmp.constData(), name.constData()) != 0) {
        linkErr = errno;
        ok = false;
    }
    ::unlink(tmp.constData());
    if (!ok && why)
        *why = QStringLiteral("Не удаётся записать файл ключа %1%2")
                   .arg(path, linkErr ? QStringLiteral(": ") +
                                            QString::fromLocal8Bit(std::strerror(linkErr))
                                      : QString());
    return ok;
}

bool loadDefault(QByteArray& key, QString* why)
{
    const QString path = defaultPath();
    if (!QFileInfo::exists(path)) {
        QString genWhy;
        // Another process may have created it meanwhile: then read that one.
        if (!generate(path, &genWhy) && !QFileInfo::exists(path)) {
            if (why)
                *why = genWhy;
            return false;
        }
    }
    return load(path, key, why);
}

} // namespace DriverKey

#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// Makes a directory and what it holds unwritable for this process until destroyed. Permission
// bits do not stop root, so as root the directory becomes a read-only bind mount of itself;
// otherwise its permission bits are taken away. ok() says whether writing is really refused.
class ReadOnlyDir
{
public:
    explicit ReadOnlyDir(const QString& dir) : m_dir(QDir(dir).absolutePath())
    {
        const QByteArray d = QFile::encodeName(m_dir);
        if (::geteuid() == 0) {
            if (::mount(d.constData(), d.constData(), nullptr, MS_BIND, nullptr) == 0) {
                m_mounted = true;
                ::mount(nullptr, d.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr);
            }
        } else {
            for (const QString& f : QDir(m_dir).entryList(QDir::Files | QDir::Hidden))
                ::chmod(QFile::encodeName(QDir(m_dir).filePath(f)).constData(), 0444);
            ::chmod(d.constData(), 0555);
            m_chmodded = true;
        }
    }
    ~ReadOnlyDir()
    {
        const QByteArray d = QFile::encodeName(m_dir);
        if (m_mounted)
            ::umount2(d.constData(), MNT_DETACH);
        if (m_chmodded) {
            ::chmod(d.constData(), 0755);
            for (const QString& f : QDir(m_dir).entryList(QDir::Files | QDir::Hidden))
                ::chmod(QFile::encodeName(QDir(m_dir).filePath(f)).constData(), 0644);
        }
    }
    ReadOnlyDir(const ReadOnlyDir&) = delete;
    ReadOnlyDir& operator=(const ReadOnlyDir&) = delete;

    bool ok() const { return ::access(QFile::encodeName(m_dir).constData(), W_OK) != 0; }
    const QString& dir() const { return m_dir; }

private:
    QString m_dir;
    bool m_mounted = false;
    bool m_chmodded = false;
};

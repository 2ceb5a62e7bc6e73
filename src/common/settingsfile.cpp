/*
 * Gives one mutex-guarded owner for an INI file and reloads it when the file on disk changes. A
 * stamp of inode, size and nanosecond modification time is taken at construction and compared
 * before each read, write or removal. main() caches one shared owner for the program home's file,
 * and forPath() hands that owner back for the same file.
 */
#include "common/settingsfile.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <sys/stat.h>

#include "common/apphome.h"

SettingsFile::SettingsFile(const QString& path) : m_ini(path), m_stamp(stampOnDisk()) {}

SettingsFile::Stamp SettingsFile::stampOnDisk() const
{
    struct stat st;
    // A failed stat yields a default stamp, so the file appearing later counts as a change.
    if (::stat(QFile::encodeName(m_ini.path()).constData(), &st) != 0)
        return {};
    return {true, quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void SettingsFile::refreshIfChanged() const
{
    const Stamp now = stampOnDisk();
    if (now == m_stamp)
        return;
    m_ini.reload();
    m_stamp = now;
}

namespace {
QString canonical(const QString& path)
{
    const QFileInfo fi(path);
    // A file not yet created has no canonical path, so its absolute path is used.
    return fi.exists() ? fi.canonicalFilePath() : fi.absoluteFilePath();
}
} // namespace

std::shared_ptr<SettingsFile> SettingsFile::main()
{
    static QMutex guard;
    static std::shared_ptr<SettingsFile> file;
    const QString path = AppHome::filePath(QString::fromLatin1(FileName));
    QMutexLocker lock(&guard);
    // A changed program home replaces the cached owner; earlier holders keep the old one.
    if (!file || file->path() != path)
        file = std::make_shared<SettingsFile>(path);
    return file;
}

std::shared_ptr<SettingsFile> SettingsFile::forPath(const QString& path)
{
    std::shared_ptr<SettingsFile> m = main();
    if (path.isEmpty() || canonical(path) == canonical(m->path()))
        return m;
    return std::make_shared<SettingsFile>(path);
}

std::optional<QString> SettingsFile::value(const QString& section, const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    refreshIfChanged();
    if (!m_ini.valueExists(section, key))
        return std::nullopt;
    return m_ini.readString(section, key);
}

bool SettingsFile::setValue(const QString& section, const QString& key, const QString& text)
{
    QMutexLocker lock(&m_mutex);
    refreshIfChanged();
    const bool saved = m_ini.writeString(section, key, text);
    // Restamping after our own write keeps the next access from reloading what was just saved.
    m_stamp = stampOnDisk();
    return saved;
}

bool SettingsFile::remove(const QString& section, const QString& key)
{
    QMutexLocker lock(&m_mutex);
    refreshIfChanged();
    const bool saved = m_ini.deleteKey(section, key);
    m_stamp = stampOnDisk();
    return saved;
}

bool SettingsFile::reload()
{
    QMutexLocker lock(&m_mutex);
    m_stamp = stampOnDisk();
    return m_ini.reload();
}

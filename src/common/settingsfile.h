#pragma once

#include <QMutex>
#include <QString>
#include <memory>
#include <optional>

#include "common/inifile.h"

// The one owner of a settings file in this process. ACSMAIN.INI of the program home is shared by
// every layer through main(); the typed keys (SettingValue) read and write through it. Access is
// serialised, so the driver worker may read while the user-interface thread writes. Before each
// read or write the file is read again when it changed on disk since (another program, a
// library, acsctl): a write never puts back what someone else replaced.
class SettingsFile
{
public:
    static constexpr const char* FileName = "ACSMAIN.INI";

    explicit SettingsFile(const QString& path);
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    // ACSMAIN.INI of the current program home, opened on first use (and afresh when the home has
    // changed since: tests and acsctl --home).
    static std::shared_ptr<SettingsFile> main();
    // main() when path is empty or names the same file; otherwise an owner of its own.
    static std::shared_ptr<SettingsFile> forPath(const QString& path);

    QString path() const { return m_ini.path(); }
    // The raw text of a key; nullopt when the key is missing.
    std::optional<QString> value(const QString& section, const QString& key) const;
    // Saved at once; false when the file could not be written (the value stays in memory).
    bool setValue(const QString& section, const QString& key, const QString& text);
    bool remove(const QString& section, const QString& key);
    // Reads the file again, dropping what memory holds: another program or a library may have
    // written it since.
    bool reload();

    // Direct access for code not yet on typed keys; not serialised, user-interface thread only.
    IniFile& ini() { return m_ini; }

private:
    // What identifies one version of the file on disk.
    struct Stamp
    {
        bool exists = false;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 mtimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stampOnDisk() const;
    void refreshIfChanged() const; // m_mutex held

    mutable QMutex m_mutex;
    mutable IniFile m_ini;
    mutable Stamp m_stamp;
};

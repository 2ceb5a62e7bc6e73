#pragma once

#include <QDate>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>

#include "common/acsmain.h"
#include "common/inifile.h"
#include "common/settingsfile.h"

// ACSMAIN.INI as the console sees it: the typed keys of AcsMain (each with its one default) read
// and written through the process's one owner of the file. A missing or malformed value gives the
// default; it never stops the program.
class AppSettings
{
public:
    static constexpr const char* FileName = SettingsFile::FileName;

    // default: the program home's ACSMAIN.INI, shared with every other reader in the process.
    explicit AppSettings(const QString& path = {});
    // For keys without a method here: prefer get(AcsMain::Key) and set(AcsMain::Key, value).
    IniFile& ini() { return m_file->ini(); }
    QString path() const { return m_file->path(); }
    SettingsFile& file() { return *m_file; }

    template <typename T> T get(const SettingValue<T>& key) const { return key.get(*m_file); }
    template <typename T> bool set(const SettingValue<T>& key, const T& value)
    {
        return key.set(value, *m_file);
    }

    // Reads the file again: a library called in this process, or another program, may have
    // written it. Without this the next save would write back what memory held before.
    bool reload();

    // [FORMS] MAIN: "MAX", or left, top, width, height.
    bool mainMaximized() const;
    QRect mainGeometry() const; // null when "MAX" or malformed
    void setMainPlacement(bool maximized, const QRect& geometry);

    bool statusBarVisible() const; // [VIEW] STATUSBAR, true
    void setStatusBarVisible(bool on);

    QString aliasName(); // [DATA] AliasName; blank -> "SCD77", written back
    void setAliasName(const QString& name);

    QString nameNetComp() const; // [DComConnect] NameNetComp
    void setNameNetComp(const QString& name);
    int comPortNum() const; // [DComConnect] ComPortNum 0..255; else 0
    // The text of [DComConnect] ComPortNum when it is there but no port number 0..255 (it then
    // reads as 0); empty otherwise.
    QString comPortNumMalformed() const;
    void setComPortNum(int port);
    int timeUpdate(); // [DComConnect] TimeUpdate; blank or malformed -> 60, written back

    bool sendTime() const;            // [MONITOR] SendTime "True"/"False"
    void setSynchronizeTime(bool on); // [MONITOR] SynchronizeTime

    QDate date1() const; // [PARAM] DATE1, today - 30
    QDate date2() const; // [PARAM] DATE2, today

    // [CONFIG] SORTDEV, only when every key is one of the device list's sort keys (optionally
    // DESC); anything else is ignored and gives an empty order.
    QString sortDev() const;
    static bool isValidSortDev(const QString& value);

    bool reviewExpiredPasses() const; // [Options] Expired, false
    int deskReaderPort() const;       // [OPTIONS] PORTNUM, 1
    void setDeskReaderPort(int port);
    QStringList recentComputers() const; // [DComConnect] RecentComputers, ";"-separated
    void setRecentComputers(const QStringList& names);
    QString ownerName() const; // [OWNER] NAME
    bool setOwnerName(const QString& name);

    // The password a new administrator record gets ([SECURITY] InitialAdminPassword, empty).
    QString initialAdminPassword() const;
    // Whether an operator with an empty password must set one at login ([SECURITY]
    // RequirePassword, true).
    bool requirePassword() const;

private:
    std::shared_ptr<SettingsFile> m_file;
};

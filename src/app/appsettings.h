#pragma once

#include <QDate>
#include <QRect>
#include <QString>
#include <memory>

#include "common/inifile.h"

// ACSMAIN.INI: every key the console reads and writes, with its default. A missing or malformed
// value gives the default; it never stops the program.
class AppSettings
{
public:
    static constexpr const char* FileName = "ACSMAIN.INI";

    explicit AppSettings(const QString& path = {}); // default: the program home's ACSMAIN.INI
    IniFile& ini() { return *m_ini; }
    const QString& path() const { return m_ini->path(); }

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
    QString ownerName() const;        // [OWNER] NAME
    bool setOwnerName(const QString& name);

    // The password a new administrator record gets ([SECURITY] InitialAdminPassword, empty).
    QString initialAdminPassword() const;

private:
    std::unique_ptr<IniFile> m_ini;
};

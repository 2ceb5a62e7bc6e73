#pragma once

#include <QDate>
#include <QString>

#include "common/settingvalue.h"

// The keys of ACSMAIN.INI, each with its one default. Read and write them only through these:
// AcsMain::ComPortNum.get(), AcsMain::DeskReaderPort.set(3). A missing or malformed value gives
// the default; nothing here ever stops the program.
namespace AcsMain {
extern const SettingValue<QString> FormsMain;       // [FORMS] MAIN: "MAX" or l,t,w,h; "MAX"
extern const SettingValue<QString> FormsStat1;      // [FORMS] STAT1 "height,width", ""
extern const SettingValue<QString> FormsStat2;      // [FORMS] STAT2 "height,width", ""
extern const SettingValue<QString> FormsStaff1; // [FORMS] STAFF1 "card h,photo w,left w", ""
// [FORMS] DEVICE: height of the lower panels; not set: half the area (isSet tells).
extern const SettingValue<int> FormsDevice;
extern const SettingValue<bool> StatusBar;          // [VIEW] STATUSBAR, true
extern const SettingValue<QString> AliasName;       // [DATA] AliasName, blank: "SCD77"
extern const SettingValue<QString> NameNetComp;     // [DComConnect] NameNetComp, trimmed, ""
extern const SettingValue<int> ComPortNum;          // [DComConnect] ComPortNum 0..255, else 0
extern const SettingValue<int> TimeUpdate;          // [DComConnect] TimeUpdate > 0, else 60
extern const SettingValue<QString> RecentComputers; // [DComConnect] RecentComputers, "a;b;c"
extern const SettingValue<QString> DriverKeyFile;   // [DComConnect] DriverKeyFile, trimmed, ""
extern const SettingValue<int> CallTimeout; // [DComConnect] CallTimeout ms, 10000, 500..600000
extern const SettingValue<int>
    CommandTimeout;                       // [DComConnect] CommandTimeout ms, 60000, 200..3600000
extern const SettingValue<bool> SendTime; // [MONITOR] SendTime "True"/"False", false
extern const SettingValue<bool> SynchronizeTime; // [MONITOR] SynchronizeTime "True"/"False"
extern const SettingValue<bool> ReadEvents;       // [MONITOR] ReadEvents "True"/"False", true
extern const SettingValue<bool> RestoreDev;       // [MONITOR] RestoreDev "True"/"False", true
extern const SettingValue<bool> MonitorCondition; // [MONITOR] Condition, true
extern const SettingValue<QDate> Date1;          // [PARAM] DATE1, today - 30
extern const SettingValue<QDate> Date2;          // [PARAM] DATE2, today
extern const SettingValue<QString> SortDev;      // [CONFIG] SORTDEV, trimmed, "" (unchecked)
extern const SettingValue<bool> ReviewExpired;   // [Options] Expired, false
extern const SettingValue<int> DeskReaderPort;   // [OPTIONS] PORTNUM, 1 (0: no desk reader)
extern const SettingValue<QString> OwnerName;    // [OWNER] NAME, ""
extern const SettingValue<QString> InitialAdminPassword; // [SECURITY] InitialAdminPassword, ""
extern const SettingValue<bool> RequirePassword; // [SECURITY] RequirePassword, true
extern const SettingValue<QString> HelpHomePage;         // [HELP] HomePage, an http(s) page
extern const SettingValue<QString> HelpMail;             // [HELP] Mail, a mailto address

// [SerialPorts] COM<n>: the device of serial port n, trimmed, "" (not set).
SettingValue<QString> SerialPort(int n);
} // namespace AcsMain

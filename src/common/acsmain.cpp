/*
 * Defines the ACSMAIN.INI keys as SettingValue objects, each with a section, a key and a default.
 * Some also have a reader that validates or normalises the stored text, and a writer that formats
 * it. A reader returns nothing for unusable text, and the header says that gives the default. The
 * two time-out readers instead pull an out-of-range number into range. The dates take a function
 * as their default, and serial ports are built per port number on request.
 */
#include "common/acsmain.h"

#include <QUrl>

namespace {
// Keeps any text, blank included, and only trims it; with notBlank, blank text means the default
// instead.
std::optional<QString> trimmed(const QString& text)
{
    return text.trimmed();
}

std::optional<QString> notBlank(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// Accepts 0 to 255 inclusive; 256 or -1 give nothing, so the default 0 is used.
std::optional<int> portNumber(const QString& text)
{
    const std::optional<int> v = SettingCodec<int>::decode(text);
    return v && *v >= 0 && *v <= 255 ? v : std::nullopt;
}

// Zero is rejected as well, so TimeUpdate=0 reads as 60.
std::optional<int> positive(const QString& text)
{
    const std::optional<int> v = SettingCodec<int>::decode(text);
    return v && *v > 0 ? v : std::nullopt;
}

// An out-of-range number is clamped here, not rejected: 100 reads as 500 and 900000 as 600000.
// Only text that is not a number gives the default.
std::optional<int> callTimeout(const QString& text)
{
    const std::optional<int> v = SettingCodec<int>::decode(text);
    if (!v)
        return std::nullopt;
    return qBound(500, *v, 600000);
}

// How long a driver command may run before the console gives up on the controller.
std::optional<int> commandTimeout(const QString& text)
{
    const std::optional<int> v = SettingCodec<int>::decode(text);
    if (!v)
        return std::nullopt;
    // Clamped the same way: 50 becomes 200 and 5000000 becomes 3600000.
    return qBound(200, *v, 3600000);
}

// Written as "True"/"False"; older files and hand edits may hold "1"/"0" (or yes/no), which
// read the same. Anything else gives the key's default.
std::optional<bool> trueText(const QString& text)
{
    return SettingCodec<bool>::decode(text);
}

QString trueFalse(const bool& v)
{
    return v ? QStringLiteral("True") : QStringLiteral("False");
}

// A function default: thirty days before the day it is called, so a call on 31 March gives 1
// March.
QDate monthAgo()
{
    return QDate::currentDate().addDays(-30);
}

QDate today()
{
    return QDate::currentDate();
}

// The maker's addresses go to the desktop's handlers: only a web page with a host or a mail
// address with someone to write to.
std::optional<QString> webPage(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return std::nullopt;
    return url.toString();
}

std::optional<QString> mailAddress(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // A mailto URL keeps the address in its path, so "mailto:" alone is rejected.
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("mailto") || url.path().isEmpty())
        return std::nullopt;
    return url.toString();
}

QString plain(const QString& v)
{
    return v;
}
} // namespace

namespace AcsMain {
const SettingValue<QString> FormsMain("FORMS", "MAIN", QStringLiteral("MAX"));
const SettingValue<QString> FormsStat1("FORMS", "STAT1", QString());
const SettingValue<QString> FormsStat2("FORMS", "STAT2", QString());
const SettingValue<QString> FormsStaff1("FORMS", "STAFF1", QString());
const SettingValue<int> FormsDevice("FORMS", "DEVICE", 0);
const SettingValue<bool> StatusBar("VIEW", "STATUSBAR", true);
// A blank alias reads as "SCD77" because notBlank rejects it.
const SettingValue<QString> AliasName("DATA", "AliasName", QStringLiteral("SCD77"), notBlank,
                                      plain);
const SettingValue<QString> NameNetComp("DComConnect", "NameNetComp", QString(), trimmed, plain);
const SettingValue<int> ComPortNum("DComConnect", "ComPortNum", 0, portNumber);
const SettingValue<int> TimeUpdate("DComConnect", "TimeUpdate", 60, positive);
const SettingValue<QString> RecentComputers("DComConnect", "RecentComputers", QString());
const SettingValue<QString> DriverKeyFile("DComConnect", "DriverKeyFile", QString(), trimmed,
                                          plain);
const SettingValue<int> CallTimeout("DComConnect", "CallTimeout", 10000, callTimeout);
const SettingValue<int> CommandTimeout("DComConnect", "CommandTimeout", 60000, commandTimeout);
const SettingValue<bool> SendTime("MONITOR", "SendTime", false, trueText, trueFalse);
const SettingValue<bool> SynchronizeTime("MONITOR", "SynchronizeTime", false, trueText, trueFalse);
const SettingValue<bool> ReadEvents("MONITOR", "ReadEvents", true, trueText, trueFalse);
const SettingValue<bool> RestoreDev("MONITOR", "RestoreDev", true, trueText, trueFalse);
const SettingValue<bool> MonitorCondition("MONITOR", "Condition", true, trueText, trueFalse);
const SettingValue<QDate> Date1("PARAM", "DATE1", monthAgo);
const SettingValue<QDate> Date2("PARAM", "DATE2", today);
const SettingValue<QString> SortDev("CONFIG", "SORTDEV", QString(), trimmed, plain);
const SettingValue<bool> ReviewExpired("Options", "Expired", false);
const SettingValue<int> DeskReaderPort("OPTIONS", "PORTNUM", 1);
const SettingValue<QString> OwnerName("OWNER", "NAME", QString());
const SettingValue<QString> InitialAdminPassword("SECURITY", "InitialAdminPassword", QString());
const SettingValue<bool> RequirePassword("SECURITY", "RequirePassword", true);
const SettingValue<QString> HelpHomePage("HELP", "HomePage", QString(), webPage, plain);
const SettingValue<QString> HelpMail("HELP", "Mail", QString(), mailAddress, plain);

// Builds a new setting on each call, keyed by n: n = 3 gives [SerialPorts] COM3 with an empty
// default.
SettingValue<QString> SerialPort(int n)
{
    return SettingValue<QString>(QStringLiteral("SerialPorts"), QStringLiteral("COM%1").arg(n),
                                 QString());
}
} // namespace AcsMain

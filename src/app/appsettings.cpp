/*
 * Typed accessors over the shared settings file: get and set pass each AcsMain key and the file to
 * the key's own conversion. The main window's placement is kept as text, either "MAX" or four
 * comma-separated integers, and is parsed here. The alias name and the time-update interval write
 * their default back when unset, so the file holds it afterwards. The device sort order is
 * returned only when every comma-separated part is an allowed sort key.
 */
#include "app/appsettings.h"

#include <QRegularExpression>

#include "app/startupstate.h"

AppSettings::AppSettings(const QString& path) : m_file(SettingsFile::forPath(path)) {}

bool AppSettings::reload()
{
    return m_file->reload();
}

namespace {
// Needs exactly four integers and a positive width and height: " 10, 20, 800, 600" gives
// QRect(10,20,800,600), while "10,20,0,600" or "10,20,800" fails and leaves r untouched.
bool parsePlacement(const QString& text, QRect* r)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    if (v[2] <= 0 || v[3] <= 0)
        return false;
    *r = QRect(v[0], v[1], v[2], v[3]);
    return true;
}
} // namespace

// A null geometry means maximised, so a malformed placement also reads as maximised.
bool AppSettings::mainMaximized() const
{
    return mainGeometry().isNull();
}

QRect AppSettings::mainGeometry() const
{
    const QString v = get(AcsMain::FormsMain);
    QRect r;
    // The "MAX" test ignores case and surrounding blanks; text that is neither MAX nor parseable
    // gives the same null rect.
    if (v.trimmed().compare(QLatin1String("MAX"), Qt::CaseInsensitive) == 0 ||
        !parsePlacement(v, &r))
        return QRect();
    return r;
}

void AppSettings::setMainPlacement(bool maximized, const QRect& g)
{
    set(AcsMain::FormsMain, maximized ? QStringLiteral("MAX")
                                      : QStringLiteral("%1,%2,%3,%4")
                                            .arg(g.left())
                                            .arg(g.top())
                                            .arg(g.width())
                                            .arg(g.height()));
}

bool AppSettings::statusBarVisible() const
{
    return get(AcsMain::StatusBar);
}

void AppSettings::setStatusBarVisible(bool on)
{
    set(AcsMain::StatusBar, on);
}

QString AppSettings::aliasName()
{
    // An unset alias gets its default written to the file before it is read, which is why this
    // method is not const.
    if (!AcsMain::AliasName.isSet(*m_file))
        setAliasName(AcsMain::AliasName.defaultValue());
    return get(AcsMain::AliasName);
}

void AppSettings::setAliasName(const QString& name)
{
    set(AcsMain::AliasName, name);
}

QString AppSettings::nameNetComp() const
{
    return get(AcsMain::NameNetComp);
}

void AppSettings::setNameNetComp(const QString& name)
{
    set(AcsMain::NameNetComp, name);
}

int AppSettings::comPortNum() const
{
    return get(AcsMain::ComPortNum);
}

QString AppSettings::comPortNumMalformed() const
{
    const std::optional<QString> text =
        m_file->value(AcsMain::ComPortNum.section(), AcsMain::ComPortNum.key());
    // Reports only text that is present and not blank but is still not accepted as set by the key;
    // a valid port or an absent key gives an empty string.
    if (!text || text->trimmed().isEmpty() || AcsMain::ComPortNum.isSet(*m_file))
        return {};
    return text->trimmed();
}

void AppSettings::setComPortNum(int port)
{
    set(AcsMain::ComPortNum, port);
}

int AppSettings::timeUpdate()
{
    if (!AcsMain::TimeUpdate.isSet(*m_file))
        set(AcsMain::TimeUpdate, AcsMain::TimeUpdate.defaultValue());
    return get(AcsMain::TimeUpdate);
}

bool AppSettings::sendTime() const
{
    return get(AcsMain::SendTime);
}

void AppSettings::setSynchronizeTime(bool on)
{
    set(AcsMain::SynchronizeTime, on);
}

QDate AppSettings::date1() const
{
    return get(AcsMain::Date1);
}

QDate AppSettings::date2() const
{
    return get(AcsMain::Date2);
}

bool AppSettings::isValidSortDev(const QString& value)
{
    // Each part must be d.NAME, d.CODEInt or NAMETYPE with an optional ASC/DESC, in any case:
    // "d.NAME desc, NAMETYPE" passes, "d.NAME,," fails on its empty parts. The expression is built
    // only once.
    static const QRegularExpression key(
        QStringLiteral("^\\s*(d\\.NAME|d\\.CODEInt|NAMETYPE)(\\s+(DESC|ASC))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    if (IsBlank(value))
        return false;
    const QStringList parts = value.split(QLatin1Char(','));
    for (const QString& p : parts)
        if (!key.match(p).hasMatch())
            return false;
    return true;
}

QString AppSettings::sortDev() const
{
    const QString v = get(AcsMain::SortDev);
    // An invalid stored order reads as empty; the file keeps its text.
    return isValidSortDev(v) ? v : QString();
}

bool AppSettings::reviewExpiredPasses() const
{
    return get(AcsMain::ReviewExpired);
}

int AppSettings::deskReaderPort() const
{
    return get(AcsMain::DeskReaderPort);
}

void AppSettings::setDeskReaderPort(int port)
{
    set(AcsMain::DeskReaderPort, port);
}

QStringList AppSettings::recentComputers() const
{
    // Empty entries are dropped, so "a;;b;" gives two names.
    return get(AcsMain::RecentComputers).split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

void AppSettings::setRecentComputers(const QStringList& names)
{
    set(AcsMain::RecentComputers, names.join(QLatin1Char(';')));
}

QString AppSettings::ownerName() const
{
    return get(AcsMain::OwnerName);
}

bool AppSettings::setOwnerName(const QString& name)
{
    return set(AcsMain::OwnerName, name);
}

QString AppSettings::initialAdminPassword() const
{
    return get(AcsMain::InitialAdminPassword);
}

bool AppSettings::requirePassword() const
{
    return get(AcsMain::RequirePassword);
}

#include "app/appsettings.h"

#include <QRegularExpression>

#include "common/apphome.h"
#include "app/startupstate.h"

AppSettings::AppSettings(const QString& path)
    : m_ini(std::make_unique<IniFile>(
          path.isEmpty() ? AppHome::filePath(QString::fromLatin1(FileName)) : path))
{
}

namespace {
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

bool AppSettings::mainMaximized() const
{
    return mainGeometry().isNull();
}

QRect AppSettings::mainGeometry() const
{
    const QString v =
        m_ini->readString(QStringLiteral("FORMS"), QStringLiteral("MAIN"), QStringLiteral("MAX"));
    QRect r;
    if (v.trimmed().compare(QLatin1String("MAX"), Qt::CaseInsensitive) == 0 ||
        !parsePlacement(v, &r))
        return QRect();
    return r;
}

void AppSettings::setMainPlacement(bool maximized, const QRect& g)
{
    m_ini->writeString(QStringLiteral("FORMS"), QStringLiteral("MAIN"),
                       maximized ? QStringLiteral("MAX")
                                 : QStringLiteral("%1,%2,%3,%4")
                                       .arg(g.left())
                                       .arg(g.top())
                                       .arg(g.width())
                                       .arg(g.height()));
}

bool AppSettings::statusBarVisible() const
{
    return m_ini->readBool(QStringLiteral("VIEW"), QStringLiteral("STATUSBAR"), true);
}

void AppSettings::setStatusBarVisible(bool on)
{
    m_ini->writeBool(QStringLiteral("VIEW"), QStringLiteral("STATUSBAR"), on);
}

QString AppSettings::aliasName()
{
    const QString v = m_ini->readString(QStringLiteral("DATA"), QStringLiteral("AliasName"));
    if (!IsBlank(v))
        return v.trimmed();
    setAliasName(QStringLiteral("SCD77"));
    return QStringLiteral("SCD77");
}

void AppSettings::setAliasName(const QString& name)
{
    m_ini->writeString(QStringLiteral("DATA"), QStringLiteral("AliasName"), name);
}

QString AppSettings::nameNetComp() const
{
    return m_ini->readString(QStringLiteral("DComConnect"), QStringLiteral("NameNetComp"))
        .trimmed();
}

void AppSettings::setNameNetComp(const QString& name)
{
    m_ini->writeString(QStringLiteral("DComConnect"), QStringLiteral("NameNetComp"), name);
}

int AppSettings::comPortNum() const
{
    const int v =
        m_ini->readInteger(QStringLiteral("DComConnect"), QStringLiteral("ComPortNum"), 0);
    return (v < 0 || v > 255) ? 0 : v;
}

void AppSettings::setComPortNum(int port)
{
    m_ini->writeInteger(QStringLiteral("DComConnect"), QStringLiteral("ComPortNum"), port);
}

int AppSettings::timeUpdate()
{
    const int v =
        m_ini->readInteger(QStringLiteral("DComConnect"), QStringLiteral("TimeUpdate"), -1);
    if (v > 0)
        return v;
    m_ini->writeInteger(QStringLiteral("DComConnect"), QStringLiteral("TimeUpdate"), 60);
    return 60;
}

bool AppSettings::sendTime() const
{
    return m_ini
               ->readString(QStringLiteral("MONITOR"), QStringLiteral("SendTime"),
                            QStringLiteral("False"))
               .trimmed()
               .compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

void AppSettings::setSynchronizeTime(bool on)
{
    m_ini->writeString(QStringLiteral("MONITOR"), QStringLiteral("SynchronizeTime"),
                       on ? QStringLiteral("True") : QStringLiteral("False"));
}

QDate AppSettings::date1() const
{
    return m_ini->readDate(QStringLiteral("PARAM"), QStringLiteral("DATE1"),
                           QDate::currentDate().addDays(-30));
}

QDate AppSettings::date2() const
{
    return m_ini->readDate(QStringLiteral("PARAM"), QStringLiteral("DATE2"), QDate::currentDate());
}

bool AppSettings::isValidSortDev(const QString& value)
{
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
    const QString v =
        m_ini->readString(QStringLiteral("CONFIG"), QStringLiteral("SORTDEV")).trimmed();
    return isValidSortDev(v) ? v : QString();
}

bool AppSettings::reviewExpiredPasses() const
{
    return m_ini->readBool(QStringLiteral("Options"), QStringLiteral("Expired"), false);
}

int AppSettings::deskReaderPort() const
{
    return m_ini->readInteger(QStringLiteral("OPTIONS"), QStringLiteral("PORTNUM"), 1);
}

QString AppSettings::ownerName() const
{
    return m_ini->readString(QStringLiteral("OWNER"), QStringLiteral("NAME"));
}

bool AppSettings::setOwnerName(const QString& name)
{
    return m_ini->writeString(QStringLiteral("OWNER"), QStringLiteral("NAME"), name);
}

QString AppSettings::initialAdminPassword() const
{
    return m_ini->readString(QStringLiteral("SECURITY"), QStringLiteral("InitialAdminPassword"));
}

#include "database/aliasregistry.h"

#include <QDir>
#include <QFileInfo>

#include "common/apphome.h"
#include "common/inifile.h"

AliasRegistry::AliasRegistry() : m_path(AppHome::filePath(QStringLiteral("aliases.ini"))) {}

AliasRegistry::AliasRegistry(const QString& iniPath) : m_path(iniPath) {}

bool AliasRegistry::exists(const QString& name) const
{
    return !name.trimmed().isEmpty() && IniFile(m_path).sectionExists(name.trimmed());
}

AliasDef AliasRegistry::alias(const QString& name) const
{
    const IniFile ini(m_path);
    AliasDef a;
    const QString s = name.trimmed();
    if (s.isEmpty() || !ini.sectionExists(s))
        return a;
    a.name = s;
    a.driver = ini.readString(s, QStringLiteral("DRIVER"), QStringLiteral("SQLITE")).toUpper();
    a.path = ini.readString(s, QStringLiteral("PATH"));
    // A relative directory is the home's (where aliases.ini lies), never the working
    // directory of whichever program reads it.
    if (!a.path.isEmpty() && QDir::isRelativePath(a.path))
        a.path = QDir::cleanPath(QFileInfo(m_path).absoluteDir().absoluteFilePath(a.path));
    a.host = ini.readString(s, QStringLiteral("HOST"));
    a.port = ini.readInteger(s, QStringLiteral("PORT"), 0);
    a.database = ini.readString(s, QStringLiteral("DATABASE"));
    a.user = ini.readString(s, QStringLiteral("USER"));
    return a;
}

bool AliasRegistry::createStandard(const QString& name, const QString& path)
{
    const QString s = name.trimmed();
    if (s.isEmpty())
        return false;
    IniFile ini(m_path);
    ini.setAutoSave(false);
    ini.eraseSection(s);
    ini.writeString(s, QStringLiteral("DRIVER"), QStringLiteral("SQLITE"));
    ini.writeString(s, QStringLiteral("PATH"), path);
    return ini.save();
}

bool AliasRegistry::setPath(const QString& name, const QString& path)
{
    const QString s = name.trimmed();
    IniFile ini(m_path);
    if (s.isEmpty() || !ini.sectionExists(s))
        return false;
    return ini.writeString(s, QStringLiteral("PATH"), path);
}

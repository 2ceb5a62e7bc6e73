/*
 * Reads and writes database aliases kept as sections of an INI file. Each call opens the file anew
 * through IniFile, and alias names are trimmed before use. createStandard and setServer erase the
 * alias's section and write all of its keys with one save. setPath changes only the PATH key of an
 * existing section. fromConnectionString parses a libpq-style string into a POSTGRES AliasDef, and
 * location() renders either kind of alias for messages.
 */
#include "database/aliasregistry.h"

#include <QDir>
#include <QFileInfo>

#include "common/apphome.h"
#include "common/inifile.h"

AliasRegistry::AliasRegistry() : m_path(AppHome::filePath(QStringLiteral("aliases.ini"))) {}

AliasRegistry::AliasRegistry(const QString& iniPath) : m_path(iniPath) {}

bool AliasRegistry::exists(const QString& name) const
{
    // A blank name is rejected before the file is read.
    return !name.trimmed().isEmpty() && IniFile(m_path).sectionExists(name.trimmed());
}

AliasDef AliasRegistry::alias(const QString& name) const
{
    const IniFile ini(m_path);
    AliasDef a;
    const QString s = name.trimmed();
    // A missing alias yields a default AliasDef whose name, driver and path are all empty.
    if (s.isEmpty() || !ini.sectionExists(s))
        return a;
    a.name = s;
    // DRIVER defaults to SQLITE and is upper-cased, so "postgres" in the file still makes
    // isServer() true.
    a.driver = ini.readString(s, QStringLiteral("DRIVER"), QStringLiteral("SQLITE")).toUpper();
    a.path = ini.readString(s, QStringLiteral("PATH"));
    // A relative directory is the home's (where aliases.ini lies), never the working
    // directory of whichever program reads it.
    if (!a.path.isEmpty() && QDir::isRelativePath(a.path))
        a.path = QDir::cleanPath(QFileInfo(m_path).absoluteDir().absoluteFilePath(a.path));
    a.host = ini.readString(s, QStringLiteral("HOST"));
    // PORT is 0 when absent; location() then shows 5432.
    a.port = ini.readInteger(s, QStringLiteral("PORT"), 0);
    a.database = ini.readString(s, QStringLiteral("DATABASE"));
    a.user = ini.readString(s, QStringLiteral("USER"));
    a.sslMode = ini.readString(s, QStringLiteral("SSLMODE"));
    return a;
}

bool AliasRegistry::createStandard(const QString& name, const QString& path)
{
    // Any keys the section held before, server keys included, are dropped.
    return replaceSection(name, {{QStringLiteral("DRIVER"), QStringLiteral("SQLITE")},
                                 {QStringLiteral("PATH"), path}});
}

bool AliasRegistry::setPath(const QString& name, const QString& path)
{
    const QString s = name.trimmed();
    IniFile ini(m_path);
    // Unlike the section writers, setPath never creates an alias.
    if (s.isEmpty() || !ini.sectionExists(s))
        return false;
    return ini.writeString(s, QStringLiteral("PATH"), path);
}

bool AliasRegistry::setServer(const QString& name, const AliasDef& server)
{
    QList<QPair<QString, QString>> keys{{QStringLiteral("DRIVER"), QStringLiteral("POSTGRES")},
                                        {QStringLiteral("HOST"), server.host}};
    // Port and SSL mode are written only when set, so rewriting an alias without them removes the
    // old values.
    if (server.port > 0)
        keys.append({QStringLiteral("PORT"), QString::number(server.port)});
    keys.append({QStringLiteral("DATABASE"), server.database});
    keys.append({QStringLiteral("USER"), server.user});
    if (!server.sslMode.isEmpty())
        keys.append({QStringLiteral("SSLMODE"), server.sslMode});
    return replaceSection(name, keys);
}

bool AliasRegistry::replaceSection(const QString& name, const QList<QPair<QString, QString>>& keys)
{
    const QString s = name.trimmed();
    if (s.isEmpty())
        return false;
    IniFile ini(m_path);
    // With autosave off, the erase and the writes reach the file together at save(). Only the
    // result of save() is returned.
    ini.setAutoSave(false);
    ini.eraseSection(s);
    for (const auto& [key, value] : keys)
        ini.writeString(s, key, value);
    return ini.save();
}

bool AliasDef::fromConnectionString(const QString& text, AliasDef* out, QString* error)
{
    AliasDef a;
    a.driver = QStringLiteral("POSTGRES");
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Parameters are separated by spaces, and repeated spaces yield empty parts, which are
    // skipped.
    for (const QString& part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(QLatin1Char('='));
        // A part with no '=' or with an empty key fails here; for example "host" gives -1 and "=5"
        // gives 0.
        if (eq <= 0)
            return fail(QStringLiteral("Неверный параметр подключения: %1").arg(part));
        // Keys are matched case-insensitively, so "DBNAME" is accepted.
        const QString key = part.left(eq).trimmed().toLower();
        const QString value = part.mid(eq + 1).trimmed();
        if (key == QLatin1String("host"))
            a.host = value;
        else if (key == QLatin1String("port")) {
            bool ok = false;
            a.port = value.toInt(&ok);
            // This rejects "abc", "0" and "70000".
            if (!ok || a.port <= 0 || a.port > 65535)
                return fail(QStringLiteral("Неверный номер порта: %1").arg(value));
        } else if (key == QLatin1String("dbname"))
            a.database = value;
        else if (key == QLatin1String("user"))
            a.user = value;
        else if (key == QLatin1String("sslmode"))
            a.sslMode = value;
        else if (key == QLatin1String("password"))
            return fail(QStringLiteral("Пароль не хранится в псевдонимах: укажите его в ~/.pgpass "
                                       "или в переменной PGPASSWORD"));
        else
            return fail(QStringLiteral("Неизвестный параметр подключения: %1").arg(key));
    }
    // Only dbname is required; an empty host or port is filled in by location().
    if (a.database.isEmpty())
        return fail(QStringLiteral("Не указано имя базы данных (dbname)"));
    // *out is written only on success, so a failed parse leaves the caller's alias as it was.
    if (out)
        *out = a;
    return true;
}

QString AliasDef::location() const
{
    if (!isServer())
        return path;
    // For example, an empty host, port 0 and database "acs" give "localhost:5432/acs".
    return QStringLiteral("%1:%2/%3")
        .arg(host.isEmpty() ? QStringLiteral("localhost") : host)
        .arg(port > 0 ? port : 5432)
        .arg(database);
}

#include "common/apphome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <grp.h>
#include <mutex>
#include <sys/stat.h>

#include "common/inifile.h"

namespace {
QString g_override;

// The home is asked for on every settings read (each driver command reads its time-out):
// the directory is made and resolved once per distinct source, not on every call.
QMutex g_cacheMutex;
QString g_cachedSource;
QString g_cachedDir;

// The register and the operators' password hashes are in the files the programs make: they are
// made for the owner only, or for the owner and the group named by [SECURITY] DataGroup (several
// operators' accounts on one computer sharing one database). Set once, before the home itself
// is made, for every program of the installation.
void restrictFileModes(const QString& home)
{
    static std::once_flag once;
    std::call_once(once, [&home] {
        mode_t mask = 0077;
        const QString group = IniFile(QDir(home).filePath(QStringLiteral("ACSMAIN.INI")))
                                  .readString(QStringLiteral("SECURITY"),
                                              QStringLiteral("DataGroup"))
                                  .trimmed();
        if (!group.isEmpty()) {
            if (::getgrnam(group.toLocal8Bit().constData()))
                mask = 0007;
            else
                qWarning("[SECURITY] DataGroup: no group \"%s\"; data files stay private",
                         qPrintable(group));
        }
        ::umask(mask);
    });
}

QString resolved(const QString& home)
{
    restrictFileModes(home);
    // A relative home is read against the current directory, which may change.
    const QString source =
        QDir::isAbsolutePath(home) ? home : QDir::currentPath() + QLatin1Char('\n') + home;
    QMutexLocker lock(&g_cacheMutex);
    if (source == g_cachedSource && !g_cachedDir.isEmpty())
        return g_cachedDir;
    QDir().mkpath(home);
    g_cachedSource = source;
    g_cachedDir = QDir(home).absolutePath();
    return g_cachedDir;
}
} // namespace

namespace AppHome {

QString programDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString dir()
{
    QString home;
    if (!g_override.isEmpty()) {
        home = g_override;
    } else if (qEnvironmentVariableIsSet("ACS_HOME") &&
               !qEnvironmentVariable("ACS_HOME").isEmpty()) {
        home = qEnvironmentVariable("ACS_HOME");
    } else {
        const QFileInfo exeDir(programDir());
        if (exeDir.isDir() && exeDir.isWritable())
            home = exeDir.absoluteFilePath();
        else
            home = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    return resolved(home);
}

QString filePath(const QString& name)
{
    return QDir(dir()).filePath(name);
}

void setOverride(const QString& d)
{
    g_override = d;
}

} // namespace AppHome

#include "common/apphome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString g_override;
}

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
    } else if (qEnvironmentVariableIsSet("ACS_HOME") && !qEnvironmentVariable("ACS_HOME").isEmpty()) {
        home = qEnvironmentVariable("ACS_HOME");
    } else {
        const QFileInfo exeDir(programDir());
        if (exeDir.isDir() && exeDir.isWritable())
            home = exeDir.absoluteFilePath();
        else
            home = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    QDir().mkpath(home);
    return QDir(home).absolutePath();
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

#include "support/temphome.h"

#include <QDir>

#include "common/apphome.h"

TempHome::TempHome()
{
    m_hadHome = qEnvironmentVariableIsSet("ACS_HOME");
    m_oldHome = qgetenv("ACS_HOME");
    qputenv("ACS_HOME", m_dir.path().toUtf8());
    AppHome::setOverride(QString());
}

TempHome::~TempHome()
{
    if (m_hadHome)
        qputenv("ACS_HOME", m_oldHome);
    else
        qunsetenv("ACS_HOME");
}

QString TempHome::file(const QString& name) const
{
    return QDir(m_dir.path()).filePath(name);
}

QString TempHome::makeDir(const QString& name) const
{
    QDir(m_dir.path()).mkpath(name);
    return file(name);
}

QString TempHome::binDir()
{
    return QStringLiteral(ACS_BIN_DIR);
}

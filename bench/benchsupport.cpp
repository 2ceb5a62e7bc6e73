#include "benchsupport.h"

#include <QDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "database/dbcreator.h"
#include "database/dbengine.h"

namespace Bench {

double secondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

double median(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Home::Home()
{
    qputenv("ACS_HOME", m_dir.path().toUtf8());
    Msg::install(&m_console);
}

Home::~Home()
{
    Msg::install(nullptr);
}

QSqlDatabase Home::newDatabase(const QString& name) const
{
    const QString dir = m_dir.path() + QLatin1Char('/') + name;
    QDir().mkpath(dir);
    if (!CreateDatabaseFiles(name, dir)) {
        std::fprintf(stderr, "cannot create the database %s\n", qPrintable(dir));
        std::exit(2);
    }
    return DbEngine::openDirectory(name, dir);
}

} // namespace Bench

#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <chrono>

#include "common/messageservice.h"

// What every benchmark needs: a clock, the median of a few rounds, and a temporary home with
// the console's message service and fresh databases in it.
namespace Bench {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t);
double median(QList<double> v);

class Home
{
public:
    Home();
    ~Home();
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    // A new SQLite database in its own folder under the home; the run stops if it cannot be made.
    QSqlDatabase newDatabase(const QString& name) const;

private:
    QTemporaryDir m_dir;
    ConsoleMessageService m_console;
};

} // namespace Bench

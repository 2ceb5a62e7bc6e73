#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVector>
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

// The installation the journal benchmarks store into: controllers 1..`controllers` (DEVICE_ID
// 1000 + code) and `cards` persons with one pass each, the event counter moved out of the way.
void fillJournalInstallation(const QSqlDatabase& db, int controllers, int cards);
// One raw driver journal per controller (11 values per event, as the driver delivers them), the
// same on every run; some events name cards beyond `cards` (unknown passes).
QVector<QVector<qint32>> makeJournals(int controllers, int eventsPerJournal, int cards);

} // namespace Bench

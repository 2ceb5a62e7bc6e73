#pragma once

#include <QCoreApplication>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVector>
#include <chrono>
#include <functional>
#include <limits>

#include "common/messageservice.h"

// What every benchmark needs: a clock, the median of a few rounds, the application with a
// temporary home, the console's message service and fresh databases in it, and the staff.
namespace Bench {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t);
double median(QList<double> v);

// What a benchmark's main() opens with: the application and the temporary home (ACS_HOME).
class Home
{
public:
    Home(int& argc, char** argv);
    ~Home();
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    // A new SQLite database in its own folder under the home; the run stops if it cannot be made.
    QSqlDatabase newDatabase(const QString& name) const;

private:
    QCoreApplication m_app;
    QTemporaryDir m_dir;
    ConsoleMessageService m_console;
};

// The first command-line argument as a number, bounded to [least, most]; fallback without one.
qint64 countArgument(int argc, char** argv, qint64 fallback, qint64 least,
                     qint64 most = std::numeric_limits<qint64>::max());
// The large journal's size from ACS_BENCH_LARGE_EVENTS; fallback when unset or below least.
qint64 largeEvents(qint64 fallback, qint64 least);

// A person of a benchmark's staff. A field left null is written as NULL (no column has a
// default); no pass is written for cardId 0.
struct Person
{
    int staffId = 0;
    QVariant tabNo, lastName, firstName, patronymic, depart, ocupate, chem;
    int cardId = 0;
    QVariant cardNo, cardFam, date0, date1, valid, isDel;
};
// Writes person(i) for i in 0..count-1 into STAFF and CARDS, inside the caller's transaction;
// the run stops if a row is refused.
void fillStaff(const QSqlDatabase& db, int count, const std::function<Person(int)>& person);

// The installation the journal benchmarks store into: controllers 1..`controllers` (DEVICE_ID
// 1000 + code) and `cards` persons with one pass each, the event counter moved out of the way.
void fillJournalInstallation(const QSqlDatabase& db, int controllers, int cards);
// One raw driver journal per controller (11 values per event, as the driver delivers them), the
// same on every run; some events name cards beyond `cards` (unknown passes).
QVector<QVector<qint32>> makeJournals(int controllers, int eventsPerJournal, int cards);

} // namespace Bench

/*
 * Provides the helpers the benchmarks share: timing, the median, a temporary home, fresh
 * databases, sizes taken from arguments or the environment, and filled installations. Home must
 * live for all of main, because it owns the application object, the temporary folder that ACS_HOME
 * names and the console message service installed for its lifetime. The fill helpers write through
 * prepared statements and end the process on a refused row. makeJournals uses a fixed seed, so
 * every run gets the same journals.
 */
#include "benchsupport.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "database/dbcreator.h"
#include "database/dbengine.h"
#include "database/sqlexec.h"

namespace Bench {

double secondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Sorts a copy. For an even count it takes the upper middle value: {1, 2, 3, 4} gives 3. An empty
// list gives 0.
double median(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// m_app is declared before m_dir, so the application exists before the temporary folder is made.
// ACS_HOME is set only in the body, after both members are built.
Home::Home(int& argc, char** argv) : m_app(argc, argv)
{
    qputenv("ACS_HOME", m_dir.path().toUtf8());
    Msg::install(&m_console);
}

// The destructor body runs before the members are destroyed, so the message service is uninstalled
// while m_console still exists.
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
        // Exit code 2 sets a failure to create a database apart from the fill failures, which exit
        // with 1.
        std::exit(2);
    }
    return DbEngine::openDirectory(name, dir);
}

// Only argv[1] is read. A value that is not a number converts to 0 and is then raised to least, so
// "abc" with least 1 gives 1.
qint64 countArgument(int argc, char** argv, qint64 fallback, qint64 least, qint64 most)
{
    if (argc < 2)
        return fallback;
    return qBound(least, QByteArray(argv[1]).toLongLong(), most);
}

qint64 largeEvents(qint64 fallback, qint64 least)
{
    bool ok = false;
    const qint64 n = qEnvironmentVariable("ACS_BENCH_LARGE_EVENTS").toLongLong(&ok);
    // An unset or non-numeric variable, or one below least, gives fallback instead of being
    // clamped.
    return ok && n >= least ? n : fallback;
}

// Each QVariant is bound by position, and a null one becomes NULL. The card row is written only
// after its staff row succeeded.
void fillStaff(const QSqlDatabase& db, int count, const std::function<Person(int)>& person)
{
    QSqlQuery staff(db), card(db);
    staff.prepare(
        QStringLiteral("INSERT INTO STAFF (STAFF_ID, TAB_NO, LAST_NAME, FIRST_NAME, "
                       "PATRONOMIC, DEPART, OCUPATE, CHEM) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    card.prepare(QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, DATE0, "
                                "DATE1, VALID, IS_DEL) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < count; ++i) {
        const Person p = person(i);
        const QVariant staffValues[] = {p.staffId,    p.tabNo,  p.lastName, p.firstName,
                                        p.patronymic, p.depart, p.ocupate,  p.chem};
        for (int k = 0; k < 8; ++k)
            staff.bindValue(k, staffValues[k]);
        bool ok = staff.exec();
        if (ok && p.cardId != 0) {
            const QVariant cardValues[] = {p.cardId, p.staffId, p.cardNo, p.cardFam,
                                           p.date0,  p.date1,   p.valid,  p.isDel};
            for (int k = 0; k < 8; ++k)
                card.bindValue(k, cardValues[k]);
            ok = card.exec();
        }
        if (!ok) {
            std::fprintf(stderr, "filling the staff failed\n");
            std::exit(1);
        }
    }
}

// Every controller gets TYPE 151, and its READER alternates between 123 for odd codes and 124 for
// even ones.
void fillJournalInstallation(const QSqlDatabase& db, int controllers, int cards)
{
    SqlTransaction tx(db);
    for (int code = 1; code <= controllers; ++code)
        Sql::exec(db,
                  QStringLiteral("INSERT INTO DEVICES (DEVICE_ID, TYPE, CODE, NAME, READER, "
                                 "CARDCAP) VALUES (?, 151, ?, ?, ?, 2000)"),
                  {1000 + code, QString::number(code), QStringLiteral("Дверь %1").arg(code),
                   code % 2 ? 123 : 124});
    fillStaff(db, cards, [](int i) {
        Person p;
        p.staffId = 100000 + i;
        p.lastName = QStringLiteral("Сотрудник %1").arg(i);
        p.cardId = 200000 + i;
        // Card numbers cycle through 1..60000 and the family steps up every 60,000 people: i =
        // 60000 gives number 1 in family 2.
        p.cardNo = 1 + i % 60000;
        p.cardFam = 1 + i / 60000;
        return p;
    });
    Sql::exec(db, QStringLiteral("UPDATE LIST_EL SET BASE = 1000000 WHERE LIST = 4 AND EL = 2"));
    tx.commit();
}

QVector<QVector<qint32>> makeJournals(int controllers, int eventsPerJournal, int cards)
{
    // Fixed seed 77, so the journals are identical on every run.
    QRandomGenerator rnd(77);
    QVector<QVector<qint32>> journals;
    for (int code = 1; code <= controllers; ++code) {
        QVector<qint32> raw;
        raw.reserve(eventsPerJournal * 11);
        for (int i = 0; i < eventsPerJournal; ++i) {
            const int s = i * 7;
            // Both random draws happen for every event, so the sequence of values does not depend
            // on earlier outcomes. About nine events in ten are card events.
            const bool card = rnd.bounded(10) != 0;
            const int n = int(rnd.bounded(cards + 2000));
            // Event i lies 7·i seconds into the day: i = 600 gives s = 4200, which is 0 s, 10 min
            // and hour 1. Card events have type 0, code 65 or 97 alternately, fcard 1 and ncard 1
            // + n % 60000. Other events have type 1, code 7 and zero cards. n reaches up to cards
            // + 1999, so some ncards lie past the filled passes.
            raw << s % 60 << (s / 60) % 60 << (s / 3600) % 24 << 1 + i % 28 << 1 + code % 12 << 2024
                << code << (card ? 0 : 1) << (card ? (i % 2 ? 65 : 97) : 7) << (card ? 1 : 0)
                << (card ? 1 + n % 60000 : 0);
        }
        journals << raw;
    }
    return journals;
}

} // namespace Bench

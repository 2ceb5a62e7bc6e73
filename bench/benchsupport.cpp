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

void fillJournalInstallation(const QSqlDatabase& db, int controllers, int cards)
{
    SqlTransaction tx(db);
    for (int code = 1; code <= controllers; ++code)
        Sql::exec(db,
                  QStringLiteral("INSERT INTO DEVICES (DEVICE_ID, TYPE, CODE, NAME, READER, "
                                 "CARDCAP) VALUES (?, 151, ?, ?, ?, 2000)"),
                  {1000 + code, QString::number(code), QStringLiteral("Дверь %1").arg(code),
                   code % 2 ? 123 : 124});
    QSqlQuery staff(db), passes(db);
    staff.prepare(QStringLiteral("INSERT INTO STAFF (STAFF_ID, LAST_NAME) VALUES (?, ?)"));
    passes.prepare(QStringLiteral(
        "INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM) VALUES (?, ?, ?, ?)"));
    for (int i = 0; i < cards; ++i) {
        staff.bindValue(0, 100000 + i);
        staff.bindValue(1, QStringLiteral("Сотрудник %1").arg(i));
        passes.bindValue(0, 200000 + i);
        passes.bindValue(1, 100000 + i);
        passes.bindValue(2, 1 + i % 60000);
        passes.bindValue(3, 1 + i / 60000);
        if (!staff.exec() || !passes.exec()) {
            std::fprintf(stderr, "filling the installation failed\n");
            std::exit(1);
        }
    }
    Sql::exec(db, QStringLiteral("UPDATE LIST_EL SET BASE = 1000000 WHERE LIST = 4 AND EL = 2"));
    tx.commit();
}

QVector<QVector<qint32>> makeJournals(int controllers, int eventsPerJournal, int cards)
{
    QRandomGenerator rnd(77);
    QVector<QVector<qint32>> journals;
    for (int code = 1; code <= controllers; ++code) {
        QVector<qint32> raw;
        raw.reserve(eventsPerJournal * 11);
        for (int i = 0; i < eventsPerJournal; ++i) {
            const int s = i * 7;
            const bool card = rnd.bounded(10) != 0;
            const int n = int(rnd.bounded(cards + 2000));
            raw << s % 60 << (s / 60) % 60 << (s / 3600) % 24 << 1 + i % 28 << 1 + code % 12 << 2024
                << code << (card ? 0 : 1) << (card ? (i % 2 ? 65 : 97) : 7) << (card ? 1 : 0)
                << (card ? 1 + n % 60000 : 0);
        }
        journals << raw;
    }
    return journals;
}

} // namespace Bench

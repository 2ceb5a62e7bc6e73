#include <QCoreApplication>
#include <QSqlQuery>
#include <cstdio>

#include "benchsupport.h"
#include "common/reportengine.h"
#include "database/lists.h"
#include "database/sqlexec.h"
#include "events/qrrep24.h"
#include "events/reportdata.h"
#include "events/reportlayout.h"

// Preparing the staff-by-departments report (its query, the rows and the page layout) for
// 50,000 persons against 5,000: the pagination must stay linear in the rows. Prints the median
// of three rounds of each and the ratio (target: within 12x).
namespace {

using Bench::Clock;
using Bench::median;
using Bench::secondsSince;
constexpr int Small = 5000;
constexpr int Large = 50000;
constexpr int Rounds = 3;

void fill(const QSqlDatabase& db, int people)
{
    Lists lists(db);
    const int departHead = lists.headByCode(QStringLiteral("DEPART"))->global;
    QList<int> departs;
    for (int i = 0; i < 40; ++i)
        departs << lists.addItem(departHead, i + 1, QVariant(), QStringLiteral("Цех %1").arg(i),
                                 QVariant());
    SqlTransaction tx(db);
    QSqlQuery staff(db), card(db);
    staff.prepare(QStringLiteral("INSERT INTO STAFF (STAFF_ID, TAB_NO, LAST_NAME, FIRST_NAME, "
                                 "PATRONOMIC, DEPART) VALUES (?, ?, ?, ?, ?, ?)"));
    card.prepare(QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, VALID, "
                                "IS_DEL) VALUES (?, ?, ?, 1, ?, ?)"));
    for (int p = 0; p < people; ++p) {
        const int id = 100000 + p;
        staff.bindValue(0, id);
        staff.bindValue(1, QString::number(p + 1));
        staff.bindValue(2, QStringLiteral("Сотрудник%1").arg(p));
        staff.bindValue(3, QStringLiteral("Иван"));
        staff.bindValue(4, QStringLiteral("Петрович"));
        staff.bindValue(5, departs[p % departs.size()]);
        staff.exec();
        if (p % 10 != 0) { // every tenth without a pass
            card.bindValue(0, 1000000 + p);
            card.bindValue(1, id);
            card.bindValue(2, p + 1);
            card.bindValue(3, true);
            card.bindValue(4, false);
            card.exec();
        }
    }
    tx.commit();
}

// Seconds to fill and lay the report out; the page count comes in *pages.
double prepare(const QSqlDatabase& db, int* pages)
{
    QList<double> times;
    for (int r = 0; r < Rounds; ++r) {
        ReportEngine report;
        ReportRequest request;
        request.title = QStringLiteral("Список сотрудников по отделам");
        const auto t = Clock::now();
        TqrRep24::fill(report, ReportData(db), request);
        *pages = report.prepare();
        times << secondsSince(t);
    }
    return median(times);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Bench::Home home;
    const QSqlDatabase small = home.newDatabase(QStringLiteral("small"));
    const QSqlDatabase large = home.newDatabase(QStringLiteral("large"));
    fill(small, Small);
    fill(large, Large);
    int smallPages = 0, largePages = 0;
    const double s = prepare(small, &smallPages);
    const double l = prepare(large, &largePages);
    std::printf("report of %d rows: %.3f s, %d pages\n", Small, s, smallPages);
    std::printf("report of %d rows: %.3f s, %d pages\n", Large, l, largePages);
    std::printf("ratio %d / %d rows: %.2f (target <= 12)\n", Large, Small, l / s);
    return 0;
}

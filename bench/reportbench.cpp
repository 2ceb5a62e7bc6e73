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
    Bench::fillStaff(db, people, [&](int p) {
        Bench::Person person;
        person.staffId = 100000 + p;
        person.tabNo = QString::number(p + 1);
        person.lastName = QStringLiteral("Сотрудник%1").arg(p);
        person.firstName = QStringLiteral("Иван");
        person.patronymic = QStringLiteral("Петрович");
        person.depart = departs[p % departs.size()];
        if (p % 10 != 0) { // every tenth without a pass
            person.cardId = 1000000 + p;
            person.cardNo = p + 1;
            person.cardFam = 1;
            person.valid = true;
            person.isDel = false;
        }
        return person;
    });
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
    Bench::Home home(argc, argv);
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

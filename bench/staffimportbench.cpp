/*
 * Each round makes two new databases. One gets the STAFF and CARDS rows through two prepared
 * inserts; the other gets them through the staff exchange's import of text rows. The baseline's
 * list items and CHEM_ID, and the import's register, are set up before each timer starts, so only
 * the writes are measured. The input rows are built once and reused by every round. The medians of
 * the three rounds are printed with their ratio, and an import that stores fewer than every row
 * exits with 2.
 */
#include <QCoreApplication>
#include <QSqlQuery>
#include <cstdio>

#include "benchsupport.h"
#include "database/lists.h"
#include "database/sqlexec.h"
#include "staff/staffexchange.h"
#include "staff/tdm7.h"

// Importing 10,000 staff with a pass each (acsctl staff import: every row checked, departments
// and positions looked up, one identifier block, the rows and an audit entry per pass written
// in bulk) against raw prepared inserts of the same STAFF and CARDS rows in one transaction.
// Prints the median of three rounds and the ratio.
namespace {

using Bench::Clock;
using Bench::median;
using Bench::secondsSince;
constexpr int People = 10000;
constexpr int Rounds = 3;

// Each row holds the name parts, the tab number p + 1, one of 20 department names, the position,
// then family and number derived from p, and two validity strings. With 10,000 people the family
// is always 1 and the number p + 1.
QList<QStringList> rows()
{
    QList<QStringList> out;
    for (int p = 0; p < People; ++p)
        out << QStringList{QStringLiteral("Сотрудник%1").arg(p), QStringLiteral("Иван"),
                           QStringLiteral("Петрович"),           QString::number(p + 1),
                           QStringLiteral("Цех %1").arg(p % 20), QStringLiteral("Слесарь"),
                           QString::number(p / 65535 + 1),       QString::number(p % 65535 + 1),
                           QStringLiteral("01.01.2026"),         QStringLiteral("31.12.2027")};
    return out;
}

double raw(const QSqlDatabase& db)
{
    Lists lists(db);
    // Twenty departments and one position are added, so the baseline's STAFF rows point at real
    // list items.
    const int departHead = lists.headByCode(QStringLiteral("DEPART"))->global;
    const int ocupate = lists.addItem(lists.headByCode(QStringLiteral("OCUPATES"))->global, 1,
                                      QVariant(), QStringLiteral("Слесарь"), QVariant());
    QList<int> departs;
    for (int i = 0; i < 20; ++i)
        departs << lists.addItem(departHead, i + 1, QVariant(), QStringLiteral("Цех %1").arg(i),
                                 QVariant());
    // The lowest CHEM_ID present, bound to every STAFF row.
    const QVariant chem = Sql::scalar(db, QStringLiteral("SELECT MIN(CHEM_ID) FROM CHEMS"));
    const auto t = Clock::now();
    SqlTransaction tx(db);
    QSqlQuery staff(db), card(db);
    staff.prepare(
        QStringLiteral("INSERT INTO STAFF (STAFF_ID, TAB_NO, LAST_NAME, FIRST_NAME, "
                       "PATRONOMIC, DEPART, OCUPATE, CHEM) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    card.prepare(QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, DATE0, "
                                "DATE1, VALID, IS_DEL) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int p = 0; p < People; ++p) {
        const int id = 100000 + p;
        staff.bindValue(0, id);
        // Tab numbers are padded on the left to 15 characters: p = 0 gives 14 spaces followed by
        // 1.
        staff.bindValue(1, QString::number(p + 1).rightJustified(15, QLatin1Char(' ')));
        staff.bindValue(2, QStringLiteral("Сотрудник%1").arg(p));
        staff.bindValue(3, QStringLiteral("Иван"));
        staff.bindValue(4, QStringLiteral("Петрович"));
        staff.bindValue(5, departs[p % 20]);
        staff.bindValue(6, ocupate);
        staff.bindValue(7, chem);
        staff.exec();
        // The card id equals the staff id, and the card points at its person through STAFF.
        card.bindValue(0, id);
        card.bindValue(1, id);
        card.bindValue(2, p % 65535 + 1);
        card.bindValue(3, p / 65535 + 1);
        card.bindValue(4, Sql::toDb(QDate(2026, 1, 1)));
        card.bindValue(5, Sql::toDb(QDate(2027, 12, 31)));
        card.bindValue(6, false);
        card.bindValue(7, false);
        card.exec();
    }
    tx.commit();
    return secondsSince(t);
}

double ours(const QSqlDatabase& db, const QList<QStringList>& input)
{
    Tdm7 dm(db); // the register's look-up indexes, as the command has them
    dm.setDatabase(db);
    const auto t = Clock::now();
    const StaffExchange::ImportResult r = StaffExchange(db).importRows(input, 2);
    const double s = secondsSince(t);
    // Checked after the timer stops, so the check adds nothing to the measured time.
    if (r.stored != People || !r.refused.isEmpty()) {
        std::fprintf(stderr, "import stored %d of %d\n", r.stored, People);
        std::exit(2);
    }
    return s;
}

} // namespace

int main(int argc, char* argv[])
{
    Bench::Home home(argc, argv);
    const QList<QStringList> input = rows();
    QList<double> base, imported;
    // Each round gets new databases named by the round, with the baseline run first.
    for (int r = 0; r < Rounds; ++r) {
        base << raw(home.newDatabase(QStringLiteral("BASE%1").arg(r)));
        imported << ours(home.newDatabase(QStringLiteral("OURS%1").arg(r)), input);
    }
    const double tb = median(base), to = median(imported);
    std::printf("Import of %d staff with a pass each (median of %d rounds):\n", People, Rounds);
    std::printf("  baseline (raw prepared inserts, one transaction): %.3f s\n", tb);
    std::printf("  acsctl staff import's work:                       %.3f s\n", to);
    std::printf("  ratio: %.2f (target <= 3)\n", to / tb);
    return 0;
}

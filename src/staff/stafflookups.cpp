/*
 * Supplies the register card's choice lists: departments and positions from named lists sorted by
 * caption, schemes by id, and the owner's display name for a pass number.
 */
#include "staff/stafflookups.h"

#include <QCollator>
#include <algorithm>

#include "database/lists.h"
#include "database/sqlexec.h"
#include "staff/stafflistquery.h"

QList<LookupItem> StaffLookups::listByName(const QString& code) const
{
    QList<LookupItem> out;
    for (const ListItem& i : Lists(m_db).itemsByCode(code))
        out.append({i.global, i.name});
    // Sorting happens here with a case-insensitive collator instead of in SQL. The stable sort
    // keeps items with equal captions in the order the list returned them.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(out.begin(), out.end(), [&](const LookupItem& a, const LookupItem& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return out;
}

QList<LookupItem> StaffLookups::departs() const
{
    return listByName(QStringLiteral("DEPART"));
}

QList<LookupItem> StaffLookups::ocupates() const
{
    return listByName(QStringLiteral("OCUPATES"));
}

QList<LookupItem> StaffLookups::chems() const
{
    QList<LookupItem> out;
    QSqlQuery q =
        Sql::exec(m_db, QStringLiteral("SELECT CHEM_ID, NAME FROM CHEMS ORDER BY CHEM_ID"));
    while (Sql::next(q))
        out.append({q.value(0).toInt(), q.value(1).toString()});
    return out;
}

QString StaffLookups::ownerOfCardNumber(int cardNo) const
{
    // The inner join drops a pass without a STAFF row. Reading only the first row ordered by
    // CARD_ID makes the lowest CARD_ID win when several series share the number.
    QSqlQuery q = Sql::exec(
        m_db,
        QStringLiteral("SELECT %1 FROM CARDS C INNER JOIN STAFF S ON (S.STAFF_ID = C.STAFF) "
                       "WHERE C.CARD_NO = ? ORDER BY C.CARD_ID")
            .arg(StaffListQuery::nameSql(QStringLiteral("S"))),
        {cardNo});
    return Sql::next(q) ? q.value(0).toString() : QString();
}

/*
 * Reads the passes loaded into one controller from CARD_LIST, joined with their CARDS row and the
 * holder's STAFF row when there is one, into LoadedCard values. The SQL is built from a
 * display-name expression and an ORDER BY clause picked by the requested order.
 */
#include "controllers/loadedcards.h"

#include <QSqlQuery>
#include <QVariant>

#include "database/sqlexec.h"

namespace {

// Gives the column with a blank in front, or an empty string when the column is NULL or empty, so
// a missing part adds no stray blank: a value 'A' gives ' A'.
QString part(const QString& column)
{
    return QStringLiteral("CASE WHEN %1 IS NULL OR %1 = '' THEN '' ELSE ' ' || %1 END").arg(column);
}

QString orderSql(LoadedCards::Order order)
{
    switch (order) {
    case LoadedCards::Order::Number:
        return QStringLiteral("C.CARD_NO, C.CARD_FAM");
    case LoadedCards::Order::Series:
        return QStringLiteral("C.CARD_FAM, C.CARD_NO");
    case LoadedCards::Order::Access:
        return QStringLiteral("L.ACCS, C.CARD_NO");
    case LoadedCards::Order::Name:
        return QStringLiteral("S.LAST_NAME, S.FIRST_NAME, C.CARD_NO");
    }
    // Reached only for a value outside the enumerators; it sorts as Number does.
    return QStringLiteral("C.CARD_NO, C.CARD_FAM");
}

} // namespace

// COALESCE keeps a NULL surname from making the whole concatenation NULL, and TRIM drops the
// leading blank that remains when the surname is empty but another part is not.
QString LoadedCards::nameSql(const QString& a)
{
    return QStringLiteral("TRIM(COALESCE(%1.LAST_NAME, '') || %2 || %3)")
        .arg(a, part(a + QStringLiteral(".FIRST_NAME")), part(a + QStringLiteral(".PATRONOMIC")));
}

QList<LoadedCard> LoadedCards::at(int deviceId, Order order) const
{
    QSqlQuery q = Sql::exec(
        m_db,
        QStringLiteral("SELECT C.CARD_ID, C.STAFF, C.CARD_NO, C.CARD_FAM, C.DATE0, C.DATE1, "
                       "L.ACCS, L.ZONENO, C.VALID, S.TAB_NO, %1 FROM CARD_LIST L "
                       "INNER JOIN CARDS C ON (C.CARD_ID = L.CARD) "
                       "LEFT JOIN STAFF S ON (S.STAFF_ID = C.STAFF) "
                       "WHERE L.DEVICE = ? ORDER BY %2")
            .arg(nameSql(QStringLiteral("S")), orderSql(order)),
        {deviceId});
    QList<LoadedCard> rows;
    while (Sql::next(q)) {
        LoadedCard r;
        r.cardId = q.value(0).toInt();
        // A NULL STAFF, which the LEFT JOIN allows, converts to 0, the free-pass value.
        r.staffId = q.value(1).toInt();
        r.cardNo = q.value(2).toInt();
        r.cardFam = q.value(3).toInt();
        r.date0 = q.value(4).toDate();
        r.date1 = q.value(5).toDate();
        r.accs = q.value(6).toInt();
        r.zoneNo = q.value(7).toInt();
        // Only a stored false value makes the pass invalid; a NULL VALID counts as valid.
        r.valid = q.value(8).isNull() || q.value(8).toBool();
        r.tabNo = q.value(9).toString();
        r.name = q.value(10).toString();
        rows << r;
    }
    return rows;
}

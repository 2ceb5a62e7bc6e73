/*
 * Builds the staff list from a filter. A fixed select left-joins positions, departments and
 * schemes, and each optional condition is appended as an AND clause. Every value is bound, and the
 * parameters are appended in the same order as their placeholders. likePattern and likeSql make
 * the text search case-insensitive: the pattern is upper-cased and escaped, and the column is
 * wrapped in UPPER. The display name expression is taken from LoadedCards::nameSql.
 */
#include "staff/stafflistquery.h"

#include "controllers/loadedcards.h"
#include "database/dbengine.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"

namespace {

// A case-insensitive LIKE on a column. The server's column collation is nondeterministic, which
// its LIKE refuses: the upper-cased value is compared bytewise there.
QString likeSql(const QSqlDatabase& db, const QString& expr)
{
    // Only the POSTGRES dialect gets COLLATE "C" after UPPER(expr); other engines compare without
    // it.
    const bool server = DbEngine::dialect(db).name() == QLatin1String("POSTGRES");
    return QStringLiteral("UPPER(%1)%2 LIKE ? ESCAPE '!'")
        .arg(expr, server ? QStringLiteral(" COLLATE \"C\"") : QString());
}

} // namespace

QString StaffListQuery::nameSql(const QString& a)
{
    return LoadedCards::nameSql(a);
}

QString StaffListQuery::likePattern(const QString& text, StaffListFilter::Match match)
{
    QString escaped;
    for (const QChar c : text.toUpper()) {
        // Each '!', '%' and '_' is prefixed with '!', matching ESCAPE '!' in likeSql. "10%_a!"
        // with Start gives "10!%!_A!!%".
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('!');
        escaped += c;
    }
    switch (match) {
    case StaffListFilter::Match::Start:
        return escaped + QLatin1Char('%');
    case StaffListFilter::Match::End:
        return QLatin1Char('%') + escaped;
    case StaffListFilter::Match::Anywhere:
        break;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QList<StaffListRow> StaffListQuery::rows(const StaffListFilter& f) const
{
    QString sql = QStringLiteral("SELECT S.STAFF_ID, S.TAB_NO, ") + nameSql(QStringLiteral("S")) +
                  QStringLiteral(" STAFF_NAME, L1.NAME OCUPATES, L2.NAME DEPART, C.NAME CHEMS "
                                 "FROM STAFF S LEFT JOIN LIST_EL L1 ON (S.OCUPATE = L1.GLOBAL) "
                                 "LEFT JOIN LIST_EL L2 ON (S.DEPART = L2.GLOBAL) "
                                 "LEFT JOIN CHEMS C ON (S.CHEM = C.CHEM_ID) WHERE 1 = 1");
    QVariantList params;
    if (!f.departs.isEmpty()) {
        QStringList marks;
        for (int d : f.departs) {
            marks << QStringLiteral("?");
            params << d;
        }
        // One placeholder is added per department id, and its value is appended to params at the
        // same point.
        sql +=
            QStringLiteral(" AND S.DEPART IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    if (!f.text.isEmpty()) {
        QString column;
        switch (f.field) {
        case StaffListFilter::Field::StaffName:
            column = nameSql(QStringLiteral("S"));
            break;
        case StaffListFilter::Field::TabNo:
            // TAB_NO is stored right-justified with leading blanks, so it is trimmed or a Start
            // match would never hit.
            column = QStringLiteral("TRIM(S.TAB_NO)");
            break;
        case StaffListFilter::Field::Depart:
            column = QStringLiteral("L2.NAME");
            break;
        case StaffListFilter::Field::Ocupate:
            column = QStringLiteral("L1.NAME");
            break;
        }
        sql += QStringLiteral(" AND ") + likeSql(m_db, column);
        params << likePattern(f.text.trimmed(), f.match);
    }
    if (!f.condition.isEmpty()) {
        // The parentheses keep an OR inside the selection from escaping the AND chain. Its
        // parameters follow the earlier ones to match placeholder positions.
        sql += QStringLiteral(" AND (") + f.condition + QLatin1Char(')');
        params << f.conditionParams;
    }
    if (f.expiredBy) {
        // A pass valid until the date or earlier, and a right that is not denied, or a denied
        // one while that pass is still to be loaded.
        sql += QStringLiteral(" AND S.STAFF_ID IN (SELECT SS.STAFF_ID FROM STAFF SS "
                              "INNER JOIN STAFF_LIST S2 ON (SS.STAFF_ID = S2.STAFF) "
                              "INNER JOIN CARDS CC ON (SS.STAFF_ID = CC.STAFF) WHERE CC.DATE1 <= ? "
                              "AND (S2.ACCS <> 1 OR (S2.ACCS = 1 AND CC.VALID = ?)))");
        // The date and false fill the two placeholders of the subquery in order.
        params << *f.expiredBy << false;
    }
    // Sorts by the third select column, the display name, then by STAFF_ID for people with the
    // same name.
    sql += QStringLiteral(" ORDER BY 3, 1");
    QList<StaffListRow> out;
    QSqlQuery q = Sql::exec(m_db, sql, params);
    while (Sql::next(q))
        out.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(),
                    q.value(3).toString(), q.value(4).toString(), q.value(5).toString()});
    return out;
}

QString StaffListQuery::nameOf(int staffId) const
{
    return Sql::scalar(m_db,
                       QStringLiteral("SELECT ") + nameSql(QStringLiteral("S")) +
                           QStringLiteral(" FROM STAFF S WHERE S.STAFF_ID = ?"),
                       {staffId})
        .toString();
}

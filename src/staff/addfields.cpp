/*
 * Maps the user-defined staff fields between screen order and the ADDFIELDS memo. load reads the
 * definitions attached to the PERSON element of the OBJECT list. The constructor sorts them by IDX
 * and builds m_byGlobal, the screen position of each definition in GLOBAL order. values and memo
 * convert memo lines to screen values and back through that mapping.
 */
#include "staff/addfields.h"

#include <QRegularExpression>
#include <algorithm>

#include "database/sqlexec.h"
#include "staff/stafferror.h"

namespace {
const QString Empty = QStringLiteral("<пусто>");
}

QList<AddFields::Definition> AddFields::load(const QSqlDatabase& db)
{
    // The element of the list whose number is the EL of the row coded OBJECT.
    const QVariant obj = Sql::scalar(
        db,
        QStringLiteral("SELECT E.GLOBAL FROM LIST_EL H INNER JOIN LIST_EL E ON (E.LIST = H.EL) "
                       "WHERE H.CODE = ? AND E.CODE = ? ORDER BY H.GLOBAL, E.GLOBAL"),
        {QStringLiteral("OBJECT"), QStringLiteral("PERSON")});
    // A missing OBJECT/PERSON pair throws instead of returning an empty list.
    if (obj.isNull())
        throw StaffError(QStringLiteral("Не найден код OBJECT/PERSON"));
    QList<Definition> out;
    QSqlQuery q = Sql::exec(db,
                            QStringLiteral("SELECT L.GLOBAL, F.IDX, L.NAME FROM FLDS F INNER JOIN "
                                           "LIST_EL L ON (F.FIELDDEF = L.GLOBAL) WHERE F.OBJ = ? "
                                           "ORDER BY F.IDX, L.GLOBAL"),
                            {obj});
    while (Sql::next(q))
        out.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()});
    return out;
}

AddFields::AddFields(QList<Definition> definitions) : m_defs(std::move(definitions))
{
    // The stable sort keeps load's GLOBAL order among equal IDX.
    std::stable_sort(m_defs.begin(), m_defs.end(),
                     [](const Definition& a, const Definition& b) { return a.idx < b.idx; });
    for (int i = 0; i < m_defs.size(); ++i)
        m_byGlobal << i;
    std::stable_sort(m_byGlobal.begin(), m_byGlobal.end(),
                     [&](int a, int b) { return m_defs[a].global < m_defs[b].global; });
}

QStringList AddFields::values(const QString& memo) const
{
    // Splitting on \n and chopping a trailing \r reads both CRLF and LF memos. Lines beyond the
    // number of definitions are ignored.
    QStringList lines = memo.isEmpty() ? QStringList() : memo.split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    QStringList out(m_defs.size(), Empty);
    for (int k = 0; k < m_byGlobal.size(); ++k)
        out[m_byGlobal[k]] = k < lines.size() ? lines[k] : Empty;
    return out;
}

QString AddFields::memo(const QStringList& values) const
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    QStringList lines;
    for (int k = 0; k < m_byGlobal.size(); ++k) {
        // value() yields an empty string when values is shorter than the definitions, so that line
        // is written empty.
        QString v = values.value(m_byGlobal[k]);
        v.replace(breaks, QStringLiteral(" "));
        lines << v;
    }
    return lines.join(QStringLiteral("\r\n"));
}

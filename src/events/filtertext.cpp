#include "events/filtertext.h"

#include <QStringList>

namespace FilterText {

QString quote(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QString term(const FilterCondition& c)
{
    switch (c.op) {
    case FilterCondition::Op::Equal:
        return QLatin1Char('(') + c.field + QLatin1Char('=') + quote(c.value1) + QLatin1Char(')');
    case FilterCondition::Op::Greater:
        return QLatin1Char('(') + c.field + QLatin1Char('>') + quote(c.value1) + QLatin1Char(')');
    case FilterCondition::Op::Less:
        return QLatin1Char('(') + c.field + QLatin1Char('<') + quote(c.value1) + QLatin1Char(')');
    case FilterCondition::Op::Between:
        return QStringLiteral("((") + c.field + QStringLiteral(">=") + quote(c.value1) +
               QStringLiteral(") AND (") + c.field + QStringLiteral("<=") + quote(c.value2) +
               QStringLiteral("))");
    }
    return {};
}

QString build(const QList<FilterCondition>& conditions)
{
    QStringList captions;
    QList<QStringList> groups;
    for (const FilterCondition& c : conditions) {
        int at = captions.indexOf(c.caption);
        if (at < 0) {
            captions << c.caption;
            groups << QStringList();
            at = captions.size() - 1;
        }
        groups[at] << term(c);
    }
    QStringList parts;
    for (const QStringList& g : std::as_const(groups))
        parts << QLatin1Char('(') + g.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    return parts.join(QStringLiteral(" AND "));
}

QString equals(const QString& field, const QString& value)
{
    return field + QLatin1Char('=') + quote(value);
}

QString equals(const QString& field, int value)
{
    return field + QLatin1Char('=') + QString::number(value);
}

} // namespace FilterText

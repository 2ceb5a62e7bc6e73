/*
 * Converts between the builder's condition rows and filter text. build groups rows by caption in
 * first-seen order, joins the terms within a group by OR and joins the groups by AND. conditions
 * goes back from a parsed FilterExpr to rows, and gives nullopt for any tree that build would not
 * write back with the same meaning. equals writes a single unbracketed comparison.
 */
#include "events/filtertext.h"

#include <QStringList>

#include "events/filterexpr.h"

namespace FilterText {

// Doubles apostrophes so that the tokenizer reads the value back unchanged: O'Neil becomes
// 'O''Neil'.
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

// Rows F>'1', G='a', F<'5' give ((F>'1') OR (F<'5')) AND ((G='a')). Rows are grouped by caption,
// while terms use the field name. No rows give an empty string, which parse reads as the empty
// filter.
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

namespace {

bool isCompare(const FilterNode& n)
{
    // Only captioned fields count, since the builder offers no others.
    return n.kind == FilterNode::Kind::Compare && !n.field.caption.isEmpty();
}

// One row: "(F='v')", "(F>'v')", "(F<'v')" or the between pair.
std::optional<FilterCondition> row(const FilterNode& n)
{
    // Between comes back only from an And of exactly two comparisons on the same field, >= then
    // <=; a lone '>=' or '<=' has no row form.
    FilterCondition c;
    if (isCompare(n)) {
        if (n.op != FilterOp::Eq && n.op != FilterOp::Gt && n.op != FilterOp::Lt)
            return std::nullopt;
        c.field = n.field.name;
        c.caption = n.field.caption;
        c.op = n.op == FilterOp::Eq   ? FilterCondition::Op::Equal
               : n.op == FilterOp::Gt ? FilterCondition::Op::Greater
                                      : FilterCondition::Op::Less;
        c.value1 = n.text;
        return c;
    }
    if (n.kind != FilterNode::Kind::And || n.children.size() != 2)
        return std::nullopt;
    const FilterNode& from = n.children[0];
    const FilterNode& to = n.children[1];
    if (!isCompare(from) || !isCompare(to) || from.op != FilterOp::Ge || to.op != FilterOp::Le ||
        from.field.name != to.field.name)
        return std::nullopt;
    c.field = from.field.name;
    c.caption = from.field.caption;
    c.op = FilterCondition::Op::Between;
    c.value1 = from.text;
    c.value2 = to.text;
    return c;
}

// A group: rows of one field joined by OR, or a row alone.
bool group(const FilterNode& n, QList<FilterCondition>& out)
{
    // Nested Or nodes flatten into one list of rows.
    if (n.kind == FilterNode::Kind::Or) {
        for (const FilterNode& child : n.children)
            if (!group(child, out))
                return false;
        return true;
    }
    const std::optional<FilterCondition> c = row(n);
    if (!c)
        return false;
    out << *c;
    return true;
}

} // namespace

std::optional<QList<FilterCondition>> conditions(const FilterExpr& expr)
{
    const FilterNode* root = expr.root();
    if (!root)
        return QList<FilterCondition>();
    QList<FilterNode> groups;
    // An And that is itself a between row forms one group; any other And splits into its children
    // as groups.
    if (root->kind == FilterNode::Kind::And && !row(*root))
        groups = root->children;
    else
        groups << *root;
    // Rows are grouped by field when built again: only a text whose groups are one field each,
    // a field to a group, means what its rows would.
    QList<FilterCondition> out;
    QStringList fields;
    for (const FilterNode& g : std::as_const(groups)) {
        QList<FilterCondition> rows;
        if (!group(g, rows))
            return std::nullopt;
        // For example, (F='a') AND (F='b') is rejected because its two groups share one caption,
        // and build would join those rows by OR.
        for (const FilterCondition& c : std::as_const(rows))
            if (c.caption != rows.first().caption)
                return std::nullopt;
        if (fields.contains(rows.first().caption))
            return std::nullopt;
        fields << rows.first().caption;
        out << rows;
    }
    return out;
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

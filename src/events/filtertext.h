#pragma once

#include <QList>
#include <QString>
#include <optional>

class FilterExpr;
struct FilterNode;

// One condition row of the selection builder: the field, its caption, the operator and the
// texts of its editors as they show them.
struct FilterCondition
{
    enum class Op { Equal, Greater, Less, Between }; // "РАВНО", "БОЛЬШЕ", "МЕНЬШЕ", "МЕЖДУ"
    QString field;
    QString caption;
    Op op = Op::Equal;
    QString value1;
    QString value2;
};

// Writes filter texts. Every value goes in quoted, its apostrophes doubled, so that the parser
// (the only reader of these texts) gets it back unchanged.
namespace FilterText {
QString quote(const QString& value);
// "(FIELD='value')", "(FIELD>'value')", "(FIELD<'value')" or the between pair
// "((FIELD>='a') AND (FIELD<='b'))".
QString term(const FilterCondition& condition);
// The builder's text: terms grouped by caption in the order each caption first occurs, the
// terms of a group joined by " OR " in brackets, the groups joined by " AND ".
QString build(const QList<FilterCondition>& conditions);
// The condition rows a parsed text was built from; none when the text is not one the builder
// writes (a simple selection's, a field without a caption, a lone ">=").
std::optional<QList<FilterCondition>> conditions(const FilterExpr& expr);
// "FIELD='value'" (the selections by person and department).
QString equals(const QString& field, const QString& value);
// "field=number" (the simple journal selection).
QString equals(const QString& field, int value);
} // namespace FilterText

#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

#include "events/filterfields.h"

enum class FilterOp { Eq, Gt, Lt, Ge, Le };

// One node of a parsed filter: a comparison of a field with a typed value, or the conjunction
// or disjunction of its children.
struct FilterNode
{
    enum class Kind { And, Or, Compare };
    Kind kind = Kind::Compare;
    QList<FilterNode> children;
    FilterField field;
    FilterOp op = FilterOp::Eq;
    QVariant value; // QString (upper-cased), double, QDate or QTime
    QString text;   // the value as the filter text writes it (unquoted)
    // A time written to the minute stands for that whole minute: "=" matches 09:15:40 for 09:15.
    bool wholeMinute = false;
    // The value as the row comparison reads it, taken once when the text is read.
    double number = 0; // Number
    qint64 day = 0;    // Date: the Julian day
    int msecs = 0;     // Time: since midnight
};

// A filter text read into a typed condition tree. The grammar is what the selections write:
//   (FIELD='value'), (FIELD>'value'), (FIELD<'value'), ((FIELD>='a') AND (FIELD<='b')),
//   terms of one field joined by " OR ", groups joined by " AND ", and FIELD=number;
// values are quoted with doubled apostrophes inside. Every field must be in the whitelist and
// every value must read as its type (dates dd.mm.yyyy, times "hh : mm", numbers), so values
// compare as dates, times and numbers, never as text. The text never reaches SQL: the tree is
// turned into an expression with bound values.
class FilterExpr
{
public:
    // Bounds of what parse() accepts: far beyond what the selections write, well within the
    // stack and the engines' limit on bound values.
    static constexpr int MaxLength = 32768;
    static constexpr int MaxDepth = 64;
    static constexpr int MaxTerms = 2000;

    FilterExpr() = default;
    // Throws FilterError. An empty (blank) text gives the empty filter, which keeps every row.
    static FilterExpr parse(const QString& text, const FilterFields& fields);

    bool isEmpty() const { return !m_root; }
    const FilterNode* root() const { return m_root.get(); }

    // The condition as SQL over the fields' expressions, its values appended to params as
    // "?" parameters; "1 = 1" for the empty filter.
    QString sql(QVariantList& params) const;
    // Whether a loaded row (values at the fields' columns) passes.
    bool matches(const QVariantList& row) const;

    // A value as its field's type reads it; throws FilterError when it does not.
    static QVariant readValue(FilterType type, const QString& text, bool* wholeMinute = nullptr);

private:
    std::shared_ptr<const FilterNode> m_root;
};

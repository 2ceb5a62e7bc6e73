/*
 * Reads a filter text into a typed condition tree and evaluates that tree in two ways. parse
 * checks the length, tokenize splits the text into tokens ending with an End token, and Parser
 * builds the tree by recursive descent, with OR binding looser than AND. Parser also checks each
 * field against the whitelist and reads each value as its field's type. sql walks the tree into a
 * bracketed SQL condition whose values go to params in placeholder order; matches walks the same
 * tree over a loaded row. Both treat a time written to the minute as the whole minute.
 */
#include "events/filterexpr.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include "events/filtererror.h"

namespace {

// pos is the token's 0-based offset in the text, reported 1-based in error messages; the default
// token is the End marker with no text.
struct Token
{
    enum class Type { Open, Close, Name, Op, Quoted, Number, And, Or, End };
    Type type = Type::End;
    QString text;
    int pos = 0;
};

// Scans left to right, skipping whitespace. An operator takes a following '=' only after '<' or
// '>', so '==' gives two Op tokens. A number is a digit or '-' followed by digits, dots and
// commas, and readValue decides later whether it reads. AND and OR are recognised without case;
// any other character throws.
QList<Token> tokenize(const QString& s)
{
    QList<Token> out;
    int i = 0;
    const int n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        t.pos = i;
        if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            t.type = c == QLatin1Char('(') ? Token::Type::Open : Token::Type::Close;
            ++i;
        } else if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>')) {
            t.type = Token::Type::Op;
            t.text = c;
            ++i;
            if (c != QLatin1Char('=') && i < n && s[i] == QLatin1Char('=')) {
                t.text += s[i];
                ++i;
            }
        } else if (c == QLatin1Char('\'')) {
            t.type = Token::Type::Quoted;
            ++i;
            bool closed = false;
            // Inside quotes a doubled apostrophe stands for one, so 'O''Neil' gives O'Neil;
            // reaching the end of the text without a closing quote throws.
            while (i < n) {
                if (s[i] == QLatin1Char('\'')) {
                    if (i + 1 < n && s[i + 1] == QLatin1Char('\'')) {
                        t.text += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                t.text += s[i++];
            }
            if (!closed)
                throw FilterError(QStringLiteral("незакрытая кавычка в позиции %1").arg(t.pos + 1));
        } else if (c.isDigit() || c == QLatin1Char('-')) {
            t.type = Token::Type::Number;
            t.text += c;
            ++i;
            while (i < n &&
                   (s[i].isDigit() || s[i] == QLatin1Char('.') || s[i] == QLatin1Char(',')))
                t.text += s[i++];
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            while (i < n && (s[i].isLetterOrNumber() || s[i] == QLatin1Char('_')))
                t.text += s[i++];
            if (t.text.compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0)
                t.type = Token::Type::And;
            else if (t.text.compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0)
                t.type = Token::Type::Or;
            else
                t.type = Token::Type::Name;
        } else {
            throw FilterError(
                QStringLiteral("недопустимый знак \"%1\" в позиции %2").arg(c).arg(i + 1));
        }
        out << t;
    }
    Token end;
    end.pos = n;
    out << end;
    return out;
}

// Recursive descent over a token list that must end with End. Each take of an End token is
// followed at once by a FilterError, so the position never runs past the list.
class Parser
{
public:
    Parser(const QList<Token>& tokens, const FilterFields& fields)
        : m_tokens(tokens), m_fields(fields)
    {
    }

    FilterNode parseAll()
    {
        FilterNode n = parseOr();
        if (peek().type != Token::Type::End)
            throw FilterError(QStringLiteral("лишний текст в позиции %1").arg(peek().pos + 1));
        return n;
    }

private:
    const Token& peek() const { return m_tokens[m_at]; }
    const Token& take() { return m_tokens[m_at++]; }

    // Parses a chain such as a AND b AND c into one node with all operands as children, not nested
    // pairs. A single operand is returned as it is, so "(F='x')" gives a bare Compare node.
    FilterNode combine(FilterNode::Kind kind, FilterNode first, Token::Type joiner,
                       FilterNode (Parser::*next)())
    {
        if (peek().type != joiner)
            return first;
        FilterNode n;
        n.kind = kind;
        n.children << std::move(first);
        while (peek().type == joiner) {
            take();
            n.children << (this->*next)();
        }
        return n;
    }

    FilterNode parseOr()
    {
        return combine(FilterNode::Kind::Or, parseAnd(), Token::Type::Or, &Parser::parseAnd);
    }
    FilterNode parseAnd()
    {
        return combine(FilterNode::Kind::And, parsePrimary(), Token::Type::And,
                       &Parser::parsePrimary);
    }

    FilterNode parsePrimary()
    {
        if (peek().type == Token::Type::Open) {
            take();
            // The builder nests a few levels; a deeper text is not one of ours and would run
            // the parser (and everything that walks the tree) out of stack.
            if (++m_depth > FilterExpr::MaxDepth)
                throw FilterError(QStringLiteral("слишком глубокая вложенность скобок (более %1)")
                                      .arg(FilterExpr::MaxDepth));
            FilterNode n = parseOr();
            --m_depth;
            if (take().type != Token::Type::Close)
                throw FilterError(QStringLiteral("нет закрывающей скобки"));
            return n;
        }
        return parseComparison();
    }

    FilterNode parseComparison()
    {
        // MaxTerms counts comparisons over the whole text; each binds at most two SQL values,
        // which keeps the parameter list bounded.
        if (++m_terms > FilterExpr::MaxTerms)
            throw FilterError(
                QStringLiteral("слишком много условий (более %1)").arg(FilterExpr::MaxTerms));
        const Token& name = take();
        if (name.type != Token::Type::Name)
            throw FilterError(QStringLiteral("ожидалось имя поля в позиции %1").arg(name.pos + 1));
        const FilterField* field = m_fields.find(name.text);
        if (!field)
            throw FilterError(QStringLiteral("неизвестное поле %1").arg(name.text));
        const Token& op = take();
        if (op.type != Token::Type::Op)
            throw FilterError(QStringLiteral("ожидалось сравнение после %1").arg(name.text));
        const Token& value = take();
        if (value.type != Token::Type::Quoted && value.type != Token::Type::Number)
            throw FilterError(QStringLiteral("ожидалось значение после %1").arg(name.text));
        FilterNode n;
        n.kind = FilterNode::Kind::Compare;
        n.field = *field;
        // tokenize only yields =, <, >, >= or <=, so the last branch is '<='.
        n.op = op.text == QLatin1String("=")    ? FilterOp::Eq
               : op.text == QLatin1String(">")  ? FilterOp::Gt
               : op.text == QLatin1String("<")  ? FilterOp::Lt
               : op.text == QLatin1String(">=") ? FilterOp::Ge
                                                : FilterOp::Le;
        // The value is read once, and number, day and msecs cache its typed form so that matches
        // converts nothing per row. text keeps the unquoted spelling for rebuilding the builder's
        // rows.
        n.value = FilterExpr::readValue(field->type, value.text, &n.wholeMinute);
        n.text = value.text;
        n.number = field->type == FilterType::Number ? n.value.toDouble() : 0;
        n.day = field->type == FilterType::Date ? n.value.toDate().toJulianDay() : 0;
        n.msecs = field->type == FilterType::Time ? n.value.toTime().msecsSinceStartOfDay() : 0;
        return n;
    }

    const QList<Token>& m_tokens;
    const FilterFields& m_fields;
    int m_at = 0;
    int m_depth = 0;
    int m_terms = 0;
};

// The bounds a comparison stands for: [lo, hi) for a whole minute, else lo alone.
QTime minuteEnd(const QTime& t)
{
    // addSecs wraps past midnight, so 23:59 plus 60 s gives 00:00, which is below t. An invalid
    // QTime then marks that the minute has no upper end.
    const QTime end = t.addSecs(60);
    return end < t ? QTime() : end; // 23:59 has no end within the day
}

// A text field compares UPPER of its expression with the already upper-cased value. A whole-minute
// time becomes a range: "= 09:15" gives f >= 09:15 AND f < 09:16, "> 09:15" gives f >= 09:16, and
// "<= 09:15" gives f < 09:16. '<' and '>=' already mean the minute's start, so they fall through
// to the plain form.
QString comparisonSql(const FilterNode& n, QVariantList& params)
{
    const QString op = n.op == FilterOp::Eq   ? QStringLiteral("=")
                       : n.op == FilterOp::Gt ? QStringLiteral(">")
                       : n.op == FilterOp::Lt ? QStringLiteral("<")
                       : n.op == FilterOp::Ge ? QStringLiteral(">=")
                                              : QStringLiteral("<=");
    if (n.field.type == FilterType::Text) {
        // An empty text is compared as one: a null string would be bound as NULL and match
        // nothing, where the rows' own comparison finds the empty names.
        const QString text = n.value.toString();
        params << (text.isEmpty() ? QVariant(QStringLiteral("")) : n.value);
        return QStringLiteral("UPPER(%1) %2 ?").arg(n.field.sql, op);
    }
    if (n.wholeMinute) {
        const QTime lo = n.value.toTime();
        const QTime hi = minuteEnd(lo);
        const QString& f = n.field.sql;
        switch (n.op) {
        case FilterOp::Eq:
            params << lo;
            // At 23:59 there is no upper bound: '=' keeps every time from 23:59 on, '>' becomes a
            // condition that is never true, and '<=' keeps any non-null time.
            if (!hi.isValid())
                return QStringLiteral("%1 >= ?").arg(f);
            params << hi;
            return QStringLiteral("(%1 >= ? AND %1 < ?)").arg(f);
        case FilterOp::Gt:
            if (!hi.isValid())
                return QStringLiteral("1 = 0");
            params << hi;
            return QStringLiteral("%1 >= ?").arg(f);
        case FilterOp::Le:
            if (!hi.isValid())
                return QStringLiteral("%1 IS NOT NULL").arg(f);
            params << hi;
            return QStringLiteral("%1 < ?").arg(f);
        case FilterOp::Lt:
        case FilterOp::Ge:
            break;
        }
    }
    params << n.value;
    return QStringLiteral("%1 %2 ?").arg(n.field.sql, op);
}

// Children are emitted and their values appended in order, so params match the placeholders left
// to right. And and Or groups are always bracketed, so the tree's grouping holds in the SQL.
QString nodeSql(const FilterNode& n, QVariantList& params)
{
    if (n.kind == FilterNode::Kind::Compare)
        return comparisonSql(n, params);
    QStringList parts;
    for (const FilterNode& c : n.children)
        parts << nodeSql(c, params);
    return QLatin1Char('(') +
           parts.join(n.kind == FilterNode::Kind::And ? QStringLiteral(" AND ")
                                                      : QStringLiteral(" OR ")) +
           QLatin1Char(')');
}

// -1, 0 or 1 as a is below, equal to or above b.
template <typename T> int order(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The row-side counterpart of comparisonSql: it reduces the row value to -1, 0 or 1 against the
// node, then applies the operator. A null value, or one that does not read as the field's type,
// fails every operator.
bool compareMatches(const FilterNode& n, const QVariant& v)
{
    if (v.isNull())
        return false;
    int c = 0;
    switch (n.field.type) {
    case FilterType::Text: {
        const QString s = v.toString();
        if (s.isNull())
            return false;
        // The node holds the value upper-cased; case is ignored on both sides.
        c = QString::compare(s, n.value.toString(), Qt::CaseInsensitive);
        c = c < 0 ? -1 : (c > 0 ? 1 : 0);
        break;
    }
    case FilterType::Number: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            return false;
        c = order(d, n.number);
        break;
    }
    case FilterType::Date: {
        const QDate d = v.toDate();
        if (!d.isValid())
            return false;
        c = order(d.toJulianDay(), n.day);
        break;
    }
    case FilterType::Time: {
        const QTime t = v.toTime();
        if (!t.isValid())
            return false;
        const int s = t.msecsSinceStartOfDay();
        // For 09:15 (33,300,000 ms), a row at 09:15:40 (33,340,000) lies below 33,360,000 and
        // counts as equal, so '=' and '<=' pass and '>' fails, as in the SQL form.
        if (n.wholeMinute) {
            // Inside the minute counts as equal to it.
            c = s < n.msecs ? -1 : (s >= n.msecs + 60000 ? 1 : 0);
        } else {
            c = order(s, n.msecs);
        }
        break;
    }
    }
    switch (n.op) {
    case FilterOp::Eq:
        return c == 0;
    case FilterOp::Gt:
        return c > 0;
    case FilterOp::Lt:
        return c < 0;
    case FilterOp::Ge:
        return c >= 0;
    case FilterOp::Le:
        return c <= 0;
    }
    return false;
}

// And stops at the first failing child and Or at the first passing one. row.value gives a null
// QVariant for a column outside the row, and that fails the comparison.
bool nodeMatches(const FilterNode& n, const QVariantList& row)
{
    switch (n.kind) {
    case FilterNode::Kind::Compare:
        return compareMatches(n, row.value(n.field.column));
    case FilterNode::Kind::And:
        for (const FilterNode& c : n.children)
            if (!nodeMatches(c, row))
                return false;
        return true;
    case FilterNode::Kind::Or:
        for (const FilterNode& c : n.children)
            if (nodeMatches(c, row))
                return true;
        return false;
    }
    return false;
}

} // namespace

// A blank text returns the empty filter before the length check, and the limit counts the
// untrimmed text. Parser holds references to tokens and fields, so it lives only within this
// statement.
FilterExpr FilterExpr::parse(const QString& text, const FilterFields& fields)
{
    FilterExpr e;
    if (text.trimmed().isEmpty())
        return e;
    if (text.size() > MaxLength)
        throw FilterError(
            QStringLiteral("текст фильтра длиннее %1 знаков").arg(MaxLength));
    const QList<Token> tokens = tokenize(text);
    e.m_root = std::make_shared<const FilterNode>(Parser(tokens, fields).parseAll());
    return e;
}

QString FilterExpr::sql(QVariantList& params) const
{
    return m_root ? nodeSql(*m_root, params) : QStringLiteral("1 = 1");
}

bool FilterExpr::matches(const QVariantList& row) const
{
    return !m_root || nodeMatches(*m_root, row);
}

// Text is upper-cased untrimmed, so spaces inside the quotes count. The other types read the
// trimmed text. Numbers accept a comma as the decimal point, so '1,5' reads as 1.5.
QVariant FilterExpr::readValue(FilterType type, const QString& text, bool* wholeMinute)
{
    if (wholeMinute)
        *wholeMinute = false;
    const QString t = text.trimmed();
    switch (type) {
    case FilterType::Text:
        return text.toUpper();
    case FilterType::Number: {
        bool ok = false;
        const double d = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok)
            throw FilterError(QStringLiteral("не число: %1").arg(text));
        return d;
    }
    case FilterType::Date: {
        // Formats are tried in order. With dd.MM.yy, Qt places two-digit years in 1900 to 1999, so
        // years before 1950 move on a century: '05.03.24' becomes 2024, while '05.03.87' stays
        // 1987.
        for (const char* format : {"dd.MM.yyyy", "d.M.yyyy", "dd.MM.yy", "yyyy-MM-dd"}) {
            QDate d = QDate::fromString(t, QLatin1String(format));
            if (d.isValid()) {
                if (QLatin1String(format) == QLatin1String("dd.MM.yy") && d.year() < 1950)
                    d = d.addYears(100);
                return d;
            }
        }
        throw FilterError(QStringLiteral("не дата: %1").arg(text));
    }
    case FilterType::Time: {
        // Accepts h:mm or h:mm:ss with optional spaces around the colons. QTime rejects an hour
        // above 23 or minutes or seconds above 59, and that throws. Only a time without seconds
        // stands for its whole minute.
        static const QRegularExpression re(
            QStringLiteral("^(\\d{1,2})\\s*:\\s*(\\d{2})(?:\\s*:\\s*(\\d{2}))?$"));
        const QRegularExpressionMatch m = re.match(t);
        const QTime v = m.hasMatch() ? QTime(m.captured(1).toInt(), m.captured(2).toInt(),
                                             m.captured(3).isEmpty() ? 0 : m.captured(3).toInt())
                                     : QTime();
        if (!v.isValid())
            throw FilterError(QStringLiteral("не время: %1").arg(text));
        if (wholeMinute)
            *wholeMinute = m.captured(3).isEmpty();
        return v;
    }
    }
    return {};
}

/*
 * Tests the event-journal filter language. FilterExpr::parse is checked against
 * EventJournal::fields, both by matching one in-memory row and by refusing malformed or oversized
 * texts with FilterError. The tests also check the translation to SQL with bound parameters, and
 * how FilterText writes texts from builder conditions. Each parameterised table pairs a filter
 * text with its expected outcome, so a new case is just one more entry.
 */
#include <QDate>
#include <QTime>
#include <gtest/gtest.h>

#include "events/eventjournal.h"
#include "events/filtererror.h"
#include "events/filterexpr.h"
#include "events/filtertext.h"

namespace {

// Makes a row with a null entry for each of the ColumnCount journal columns, so indexing by any
// EventJournal column stays in range. Only the columns the cases read are then filled in.
QVariantList row(const QString& staff, const QDate& date, const QTime& time, int ncard,
                 const QString& dep = QStringLiteral("Охрана"))
{
    QVariantList r;
    for (int c = 0; c < EventJournal::ColumnCount; ++c)
        r << QVariant();
    r[EventJournal::StaffName] = staff;
    r[EventJournal::EvDate] = date;
    r[EventJournal::EvTime] = time;
    r[EventJournal::NCard] = ncard;
    r[EventJournal::DepName] = dep;
    // STAFF is fixed at 7, which makes staff=7 pass and staff=8 fail.
    r[EventJournal::Staff] = 7;
    return r;
}

// Parses the text on every call, so a text that is refused throws FilterError out of the test
// instead of returning false.
bool passes(const QString& text, const QVariantList& r)
{
    return FilterExpr::parse(text, EventJournal::fields()).matches(r);
}

} // namespace

// One table entry: the filter text as UTF-8 and whether the fixed row should pass it.
struct MatchCase
{
    const char* text;
    bool expected;
};

class FilterMatch : public ::testing::TestWithParam<MatchCase>
{
};

// One row: О'Брайен, 02.01.2003 09:15:40, pass 9, department Охрана, STAFF 7.
TEST_P(FilterMatch, TypedComparisonOnLoadedRow)
{
    const QVariantList r =
        row(QStringLiteral("О'Брайен Пат"), QDate(2003, 1, 2), QTime(9, 15, 40), 9);
    const MatchCase c = GetParam();
    // The text is streamed into the failure message, so a failing entry names itself.
    EXPECT_EQ(passes(QString::fromUtf8(c.text), r), c.expected) << c.text;
}

// Values are compared by field type. '9,0' equals pass 9 because the comma is read as a decimal
// separator. A written "hh : mm" stands for the whole minute, so 09:15:40 equals '09 : 15' and is
// not greater than it, while '09:15:39' with seconds does not match. An empty or blank text passes
// the row.
INSTANTIATE_TEST_SUITE_P(
    Table, FilterMatch,
    ::testing::Values(
        // dates as dates: 02.01.2003 is after 31.12.2002
        MatchCase{"((EV_DATE>'31.12.2002'))", true}, MatchCase{"((EV_DATE<'31.12.2002'))", false},
        MatchCase{"(((EV_DATE>='01.01.2003') AND (EV_DATE<='03.01.2003')))", true},
        MatchCase{"(((EV_DATE>='03.01.2003') AND (EV_DATE<='31.01.2003')))", false},
        // numbers as numbers: 9 < 10
        MatchCase{"((NCARD<'10'))", true}, MatchCase{"((NCARD>'10'))", false},
        MatchCase{"((NCARD='9'))", true}, MatchCase{"((NCARD='9,0'))", true},
        // times "hh : mm" as times, a written minute standing for the whole minute
        MatchCase{"((EV_TIME='09 : 15'))", true}, MatchCase{"((EV_TIME>'09 : 15'))", false},
        MatchCase{"((EV_TIME<'10 : 00'))", true}, MatchCase{"((EV_TIME>'9:05'))", true},
        MatchCase{"(((EV_TIME>='09 : 00') AND (EV_TIME<='09 : 15')))", true},
        MatchCase{"((EV_TIME='09:15:39'))", false},
        // text without case; an apostrophe doubled in the text
        MatchCase{"((STAFF_NAME='о''брайен пат'))", true},
        MatchCase{"STAFF_Name='О''Брайен Пат'", true}, MatchCase{"STAFF_Name='Брайен'", false},
        MatchCase{"DEP_NAME='Охрана'", true}, MatchCase{"staff=7", true},
        MatchCase{"staff=8", false},
        // one field's terms joined by OR, fields joined by AND
        MatchCase{"((NCARD='1') OR (NCARD='9')) AND ((EV_DATE='02.01.2003'))", true},
        MatchCase{"((NCARD='1') OR (NCARD='9')) AND ((EV_DATE='03.01.2003'))", false},
        MatchCase{"", true}, MatchCase{"   ", true}));

class FilterRefusal : public ::testing::TestWithParam<const char*>
{
};

TEST_P(FilterRefusal, BadTextIsRefused)
{
    EXPECT_THROW(FilterExpr::parse(QString::fromUtf8(GetParam()), EventJournal::fields()),
                 FilterError)
        << GetParam();
}

// Each text is wrong in one way: an unknown field, the impossible date 31.02, a word where a date
// or number belongs, hour 25, an unclosed quote or bracket, text trailing after the expression, a
// missing operator, a dangling OR, a comparison with no field, or an extra closing bracket.
INSTANTIATE_TEST_SUITE_P(Table, FilterRefusal,
                         ::testing::Values("((NOSUCH='1'))", "((EV_DATE='31.02.2003'))",
                                           "((EV_DATE='вчера'))", "((NCARD='много'))",
                                           "((EV_TIME='25 : 00'))", "((STAFF_NAME='x)",
                                           "((STAFF_NAME='x')", "STAFF_NAME='x'; DROP TABLE EVENTS",
                                           "(STAFF_NAME 'x')", "STAFF_NAME='x' OR", "1=1",
                                           "(STAFF_NAME='a') AND (STAFF_NAME='b'))"));

// Texts no selection writes, made to exhaust the parser: refused, not a crash.
TEST(FilterRefusal, OversizedTextIsRefused)
{
    // Joining MaxTerms + 1 copies of the term with OR gives one term more than the limit.
    const QString term = QStringLiteral("(NCARD='1')");
    QStringList many;
    for (int i = 0; i <= FilterExpr::MaxTerms; ++i)
        many << term;
    // Each text breaks one limit: 20000 nested brackets, nesting one level past MaxDepth, one term
    // too many, and a quoted value of MaxLength characters, which makes the whole text longer than
    // MaxLength.
    const QList<QString> texts = {
        QString(20000, QLatin1Char('(')) + term + QString(20000, QLatin1Char(')')),
        QString(FilterExpr::MaxDepth + 1, QLatin1Char('(')) + QStringLiteral("NCARD='1'") +
            QString(FilterExpr::MaxDepth + 1, QLatin1Char(')')),
        many.join(QStringLiteral(" OR ")),
        QStringLiteral("STAFF_NAME='") + QString(FilterExpr::MaxLength, QLatin1Char('x')) +
            QStringLiteral("'"),
    };
    // Only the first 40 characters go into the failure message, so the huge texts stay readable.
    for (const QString& text : texts)
        EXPECT_THROW(FilterExpr::parse(text, EventJournal::fields()), FilterError)
            << text.left(40).toStdString();
    // The deepest nesting allowed still parses.
    EXPECT_NO_THROW(FilterExpr::parse(QString(FilterExpr::MaxDepth, QLatin1Char('(')) +
                                          QStringLiteral("NCARD='1'") +
                                          QString(FilterExpr::MaxDepth, QLatin1Char(')')),
                                      EventJournal::fields()));
}

TEST(FilterSql, ValuesAreBoundNeverPasted)
{
    // The doubled apostrophe turns the first value into the literal x' OR 1=1 --. It must come out
    // as one bound value and not as SQL.
    const FilterExpr e = FilterExpr::parse(
        QStringLiteral(
            "((STAFF_NAME='x'' OR 1=1 --') OR (NCARD>'10')) AND ((EV_DATE='02.01.2003'))"),
        EventJournal::fields());
    QVariantList params;
    const QString sql = e.sql(params);
    // Field names get the J. prefix, text fields are wrapped in UPPER, one field's OR group is
    // bracketed, and the ? placeholders follow the order of the text.
    EXPECT_EQ(sql, QStringLiteral("((UPPER(J.STAFF_NAME) = ? OR J.NCARD > ?) AND J.EV_DATE = ?)"));
    ASSERT_EQ(params.size(), 3);
    // The text value is bound upper-cased, matching the UPPER on the column, so the comparison
    // ignores case.
    EXPECT_EQ(params[0].toString(), QStringLiteral("X' OR 1=1 --"));
    // The number '10' is bound as a double, and the date as a QDate.
    EXPECT_EQ(params[1].toDouble(), 10.0);
    EXPECT_EQ(params[2].toDate(), QDate(2003, 1, 2));
}

// A list of builder conditions and the exact text they should produce.
struct BuildCase
{
    QList<FilterCondition> conditions;
    const char* text;
};

class FilterBuild : public ::testing::TestWithParam<BuildCase>
{
};

TEST_P(FilterBuild, BuilderTextAndItsParse)
{
    const BuildCase& c = GetParam();
    // Whatever the builder writes must also parse against the journal fields.
    const QString text = FilterText::build(c.conditions);
    EXPECT_EQ(text, QString::fromUtf8(c.text));
    EXPECT_NO_THROW(FilterExpr::parse(text, EventJournal::fields()));
}

using Op = FilterCondition::Op;
// Conditions on one field are joined by OR, and the groups for different fields by AND, ordered by
// each field's first appearance. So NCARD 5, STAFF_NAME, NCARD 6 gives the NCARD group with 5 and
// 6 first. Between becomes >= and <=, apostrophes are doubled, and no conditions give an empty
// text.
INSTANTIATE_TEST_SUITE_P(
    Table, FilterBuild,
    ::testing::Values(BuildCase{{{"NCARD", "Пропуск №", Op::Equal, "5", {}},
                                 {"NCARD", "Пропуск №", Op::Greater, "100", {}}},
                                "((NCARD='5') OR (NCARD>'100'))"},
                      BuildCase{{{"NCARD", "Пропуск №", Op::Equal, "5", {}},
                                 {"STAFF_NAME", "Сотрудник", Op::Less, "Б", {}},
                                 {"NCARD", "Пропуск №", Op::Equal, "6", {}}},
                                "((NCARD='5') OR (NCARD='6')) AND ((STAFF_NAME<'Б'))"},
                      BuildCase{{{"EV_DATE", "Дата", Op::Between, "01.03.2002", "31.03.2002"}},
                                "(((EV_DATE>='01.03.2002') AND (EV_DATE<='31.03.2002')))"},
                      BuildCase{{{"STAFF_NAME", "Сотрудник", Op::Equal, "О'Брайен", {}}},
                                "((STAFF_NAME='О''Брайен'))"},
                      BuildCase{{}, ""}));

TEST(FilterText, SimpleSelectionTexts)
{
    // A text value is quoted with its apostrophe doubled, a number is written bare, and the field
    // name keeps the caller's spelling.
    EXPECT_EQ(FilterText::equals(QStringLiteral("STAFF_Name"), QStringLiteral("Д'Арк Жанна")),
              QStringLiteral("STAFF_Name='Д''Арк Жанна'"));
    EXPECT_EQ(FilterText::equals(QStringLiteral("depart"), 15), QStringLiteral("depart=15"));
}

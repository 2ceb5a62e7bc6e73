#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <optional>

// One row of the staff list (qSTAFF0).
struct StaffListRow
{
    int staffId = 0;
    QString tabNo;
    QString staffName;
    QString ocupate;
    QString depart;
    QString chem;
};

// What narrows the staff list. Every value is bound; the operator's text never becomes SQL.
struct StaffListFilter
{
    enum class Field { StaffName, TabNo, Depart, Ocupate };
    enum class Match { Start, Anywhere, End };

    QList<int> departs; // empty: every department
    QString text;       // empty: no text condition; compared without case
    Field field = Field::StaffName;
    Match match = Match::Anywhere;
    std::optional<QDate> expiredBy; // only staff whose pass expires by this date (see below)
    // A selection: a condition over the list's tables (STAFF S, LIST_EL L1 for the position,
    // LIST_EL L2 for the department, CHEMS C) made from a parsed filter over whitelisted
    // fields, its values bound as conditionParams; empty: none.
    QString condition;
    QVariantList conditionParams;
};

// The staff list: number, display name, position, department and scheme. A person whose
// department, position or scheme row is missing stays in the list with that name empty.
class StaffListQuery
{
public:
    explicit StaffListQuery(const QSqlDatabase& db) : m_db(db) {}

    QList<StaffListRow> rows(const StaffListFilter& filter = {}) const;
    // The display name of one person; empty when there is no such person.
    QString nameOf(int staffId) const;

    // The display name in SQL for the STAFF alias given: surname, name and patronymic joined by
    // blanks, a missing part left out (never NULL as a whole).
    static QString nameSql(const QString& alias);
    // `text` as a LIKE pattern for the match, its own % and _ escaped with '!'.
    static QString likePattern(const QString& text, StaffListFilter::Match match);

private:
    QSqlDatabase m_db;
};

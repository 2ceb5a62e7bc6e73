#pragma once

#include <QSqlDatabase>
#include <QStringList>

// Giving an existing pass (another person's or a free one) to a person: the comparison of what
// the pass is loaded with against the person's rights, and the assignment with the operator's
// choice, in one transaction.
class PassAssignment
{
public:
    enum class Resolve {
        None, // no mismatch (or the operator chose not to touch the rights)
        StaffRights, // "Изменить права сотрудника": the person gets the pass's loaded rights
        PassRights // "Изменить права пропуска": the synchronisation will load his rights
    };

    explicit PassAssignment(const QSqlDatabase& db) : m_db(db) {}

    // One line per controller where the pass is loaded beyond the person's rights, formatted
    // "%-20s : %-20s" (controller, reason). Categories are compared by rank: denied below
    // allowed below guard.
    QStringList mismatches(int cardId, int staffId) const;
    // The pass becomes the person's (not loaded, valid from today for 30 days).
    void assign(int cardId, int staffId, Resolve resolve);

    // Rank of an access category: 1 denied 0, 0 allowed 1, 2 guard 2; anything else 0.
    static int rank(int accs);

private:
    QSqlDatabase m_db;
};

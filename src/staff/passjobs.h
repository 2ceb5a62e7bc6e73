#pragma once

#include <QSqlDatabase>
#include <QStringList>

class ISyncLog;
class TDMF;

// The pass jobs of the log window: withdrawal and deletion of one pass. Each needs the
// controller link when some controller holds the pass (StaffError with the operator's text).
class PassJobs
{
public:
    PassJobs(const QSqlDatabase& db, TDMF& dmf) : m_db(db), m_dmf(dmf) {}

    // The log window's opening text for each job.
    static QString withdrawIntro();
    static QString deleteIntro();

    // Before the log window opens: the link must be up.
    static void requireLinkForWithdrawal();
    // true when the pass is loaded somewhere (the log-window job); false when it can be
    // deleted after a plain confirmation.
    bool deletionNeedsControllers(int cardId) const;
    static void requireLinkForDeletion();

    // The jobs; true when every controller confirmed.
    bool withdraw(int cardId, ISyncLog* log);
    bool remove(int cardId, ISyncLog* log);

private:
    QSqlDatabase m_db;
    TDMF& m_dmf;
};

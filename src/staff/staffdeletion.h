#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class ISyncLog;
class TDMF;

// Deleting a person whose passes may be loaded in controllers: each pass is banned wherever it
// is loaded (as a withdrawal bans it), a controller that does not confirm keeps a pending ban,
// the passes become free passes (their history stays), then the rights and the person go.
class StaffDeletion
{
public:
    explicit StaffDeletion(const QSqlDatabase& db) : m_db(db) {}

    // The person's passes loaded in controllers (CARD_LIST).
    struct Loaded
    {
        int passes = 0;
        int controllers = 0;
        bool any() const { return passes > 0; }
    };
    Loaded loaded(int staffId) const;
    // People with this personnel number (as typed; stored padded).
    QList<int> withTabNo(const QString& tabNo) const;
    bool exists(int staffId) const;

    // The confirmation: the register's question, and what will be banned when anything is.
    static QString question(const QString& name, const Loaded& loaded);
    // The log window's opening text.
    static QString intro();
    // Loaded passes are never left behind unbanned: without the link the deletion is refused
    // (StaffError with the operator's text).
    static void requireLink();

    struct Outcome
    {
        bool deleted = false;
        int passes = 0;            // passes freed
        QStringList failedDevices; // controllers where a ban waits
    };
    // The whole deletion (the link is required only when a pass is loaded). Also for a person
    // already gone: his passes and rights are settled all the same.
    Outcome run(int staffId, TDMF& dmf, ISyncLog* log);

private:
    QSqlDatabase m_db;
};

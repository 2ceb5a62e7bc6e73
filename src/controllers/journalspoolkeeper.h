#pragma once

#include <QString>

#include "controllers/ijournalkeeper.h"
#include "controllers/journalspool.h"

class EventStore;

// Keeps a fetched journal in the journal spool (with its identifiers reserved when the
// database lets them be taken at once), and marks it forgotten when the driver confirms.
class JournalSpoolKeeper : public IJournalKeeper
{
public:
    // proto: the journal's database, mode and device row.
    JournalSpoolKeeper(JournalSpool& spool, EventStore& store, const SpooledJournal& proto);

    bool keep(int device, const QVector<qint32>& raw, int count, int& result) override;
    void forgotten(bool confirmed) override;

    // A journal was fetched and offered (journal then holds it).
    bool called() const { return m_called; }
    // It is in the spool.
    bool kept() const { return m_kept; }
    // Why it could not be spooled (empty: it was, or nothing was fetched).
    const QString& error() const { return m_error; }
    // The fetch's result as the read had it when the journal was offered.
    int fetchResult() const { return m_fetchResult; }
    SpooledJournal& journal() { return m_journal; }

private:
    JournalSpool& m_spool;
    EventStore& m_store;
    SpooledJournal m_journal;
    bool m_called = false;
    bool m_kept = false;
    int m_fetchResult = 0;
    QString m_error;
};

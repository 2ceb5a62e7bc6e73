#include "controllers/journalspoolkeeper.h"

#include "controllers/eventstore.h"

namespace {
// The read's result when the journal could not be spooled: it stays in the driver.
constexpr int KeepFailed = 22;
} // namespace

JournalSpoolKeeper::JournalSpoolKeeper(JournalSpool& spool, EventStore& store,
                                       const SpooledJournal& proto)
    : m_spool(spool), m_store(store), m_journal(proto)
{
}

bool JournalSpoolKeeper::keep(int device, const QVector<qint32>& raw, int count, int& result)
{
    m_called = true;
    m_fetchResult = result;
    m_journal.controller = device;
    m_journal.raw = raw.mid(0, qsizetype(count) * 11);
    m_journal.forgotten = false;
    if (count == 0)
        return true; // nothing to keep
    // 0 when the database is busy: the identifiers are then reserved when it is stored.
    m_journal.firstId = m_store.tryReserveIds(count);
    if (!m_spool.write(m_journal, &m_error)) {
        result = KeepFailed;
        return false;
    }
    m_kept = true;
    JournalSpool::crashPoint("after-spool");
    return true;
}

void JournalSpoolKeeper::forgotten(bool confirmed)
{
    if (confirmed && m_spool.markForgotten(m_journal))
        JournalSpool::crashPoint("after-delete");
}

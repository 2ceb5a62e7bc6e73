/*
 * Runs one unattended job: it takes the link options, opens the database, connects the driver if
 * asked, and calls the job with a TDMF and a PrintLog. PrintLog holds each line back, because
 * replaceLastLine may still rewrite it. A line is printed once a later line arrives, on flush, or
 * when the log is destroyed.
 */
#include "syncjob.h"

#include "command.h"
#include "commandsupport.h"
#include "controllers/dmf.h"
#include "database/dberror.h"

namespace {

const QString Connection = QStringLiteral("acsctl-sync");

} // namespace

void PrintLog::addLine(const QString& line)
{
    // For "a\r\nb" the pending line is printed first, then "a" is printed when "b" arrives, and
    // "b" stays pending.
    flush();
    for (const QString& part : line.split(QStringLiteral("\r\n"))) {
        flush();
        m_pending = part;
        m_has = true;
    }
}

void PrintLog::replaceLastLine(const QString& line)
{
    const QStringList parts = line.split(QStringLiteral("\r\n"));
    // The pending line is overwritten unprinted; each further part goes through addLine, which
    // prints the one before it.
    m_pending = parts.first();
    m_has = true;
    for (int i = 1; i < parts.size(); ++i)
        addLine(parts[i]);
}

void PrintLog::flush()
{
    if (m_has)
        out(m_pending);
    m_has = false;
    m_pending.clear();
}

int runSyncJob(const QStringList& args, const QString& usage, bool needsDriver,
               const std::function<bool(TDMF&, ISyncLog&)>& job)
{
    return runSyncJob(
        args, usage, [needsDriver](const QSqlDatabase&) { return needsDriver; }, job);
}

int runSyncJob(const QStringList& args, const QString& usage,
               const std::function<bool(const QSqlDatabase&)>& needsDriver,
               const std::function<bool(TDMF&, ISyncLog&)>& job)
{
    QStringList rest = args;
    LinkOptions link;
    // take consumes link options until none are left; anything remaining makes a usage error.
    while (link.take(rest)) {
    }
    if (!link.ok || !rest.isEmpty()) {
        err(usage);
        return 2;
    }
    AliasDatabase database(Connection);
    if (!database.open())
        return 1;
    DriverSession driver;
    TDMF dmf;
    dmf.setDatabase(database.db());
    PrintLog log;
    try {
        if (needsDriver(database.db()) && !driver.connect(link))
            return 1;
        // Exit 0 needs both a true job result and no failures counted.
        return job(dmf, log) && dmf.failures() == 0 ? 0 : 1;
    } catch (const DbError& e) {
        // The error becomes the last log line, which the PrintLog destructor prints on return.
        log.addLine(dbErrorLine(e));
    } catch (const std::exception& e) {
        log.addLine(QString::fromUtf8(e.what()));
    }
    return 1;
}

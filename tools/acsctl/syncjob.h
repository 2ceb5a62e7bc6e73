#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

#include "controllers/synclog.h"

class TDMF;

// Prints each line of a job's log once it is final (jobs rewrite their last line in place).
class PrintLog : public ISyncLog
{
public:
    ~PrintLog() override { flush(); }
    void addLine(const QString& line) override;
    void replaceLastLine(const QString& line) override;
    QString lastLine() const override { return m_pending; }
    void flush();

private:
    QString m_pending;
    bool m_has = false;
};

// Runs a synchronisation job with the database and, when asked, the driver (args hold only the
// link options); exit code 1 on any failure, 2 on bad arguments.
int runSyncJob(const QStringList& args, const QString& usage, bool needsDriver,
               const std::function<bool(TDMF&, ISyncLog&)>& job);
// The same, asking the database whether the job needs the driver.
int runSyncJob(const QStringList& args, const QString& usage,
               const std::function<bool(const QSqlDatabase&)>& needsDriver,
               const std::function<bool(TDMF&, ISyncLog&)>& job);

#pragma once

#include "controllers/synclog.h"

class TfrmLog;

// The job lines (Memo1) of the log window as a synchronisation log.
class FrmLogSyncLog : public ISyncLog
{
public:
    explicit FrmLogSyncLog(TfrmLog* window) : m_window(window) {}

    void addLine(const QString& line) override;
    void replaceLastLine(const QString& line) override;
    QString lastLine() const override;

private:
    TfrmLog* m_window;
};

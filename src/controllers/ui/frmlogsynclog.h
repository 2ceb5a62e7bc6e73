#pragma once

#include "controllers/synclog.h"

class TfrmLog;

// The job lines (Memo1) of the log window as a synchronisation log.
class FrmLogSyncLog : public ISyncLog
{
public:
    // pump: let the window show each line at once (a job running on the window's thread).
    explicit FrmLogSyncLog(TfrmLog* window, bool pump = true) : m_window(window), m_pump(pump) {}

    void addLine(const QString& line) override;
    void replaceLastLine(const QString& line) override;
    QString lastLine() const override;

private:
    TfrmLog* m_window;
    bool m_pump;
};

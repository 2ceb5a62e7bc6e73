#pragma once

#include <QString>
#include <QStringList>

// Where the synchronisation writes its progress lines: the log window's job lines, a plain line
// list, or the terminal. Jobs often rewrite their last line in place ("... Работаю..." becomes
// "...  ОК"). A job given no log writes nothing and shows no progress.
class ISyncLog
{
public:
    virtual ~ISyncLog() = default;
    virtual void addLine(const QString& line) = 0;
    virtual void replaceLastLine(const QString& line) = 0;
    virtual QString lastLine() const = 0;
    // The operator asked the job to stop; jobs look between controllers (and rows).
    virtual bool cancelRequested() const { return false; }
};

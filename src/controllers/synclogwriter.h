#pragma once

#include <QString>
#include <QVariant>

class ISyncLog;

// The layout of the synchronisation's log lines, and the count of what failed while writing
// them. Without a log nothing is written, but failures are still counted.
class SyncLogWriter
{
public:
    explicit SyncLogWriter(ISyncLog* log) : m_log(log) {}

    ISyncLog* log() const { return m_log; }
    bool hasLog() const { return m_log != nullptr; }
    int failures() const { return m_failures; }
    void countFailure() { ++m_failures; }

    // Text padded on the right to width.
    static QString pad(const QString& s, int width);
    // The text of a log line up to its ":".
    static QString head(const QString& line);

    void add(const QString& line);
    // "%-10s %-20s: Работаю..." (spaced: "%-10s %-20s : Работаю...").
    void working(const QString& what, const QString& name, bool spaced = false);
    // "%-10s %-20s:" (a ban that rewrites its line when done).
    void starting(const QString& what, const QString& name);
    // The last line becomes "%-32s  ОК" of its head.
    void ok();
    // The last line becomes its head followed by "  OK".
    void okAfterHead();
    // The last line becomes "%-32s  OK" of its head (Latin letters, as the ban writes it).
    void okLatin();
    // The last line becomes "%-33s  Ошибка" of its head, then "<<" message ">>" and an empty
    // line; counts a failure.
    void fail(const QString& message);
    // After a device: a note when its zones changed and were not loaded, else an empty line.
    void nameOut(const QVariant& nameOut);
    // A device marked absent in a person's update.
    void absent(const QString& name);
    // A device marked absent in a full reload.
    void notConnected(const QString& name);
    // The pass check's start and end lines.
    void passCheckStart();
    void passCheckEnd();
    // The journal read of one device: "<name>" then " получено N событий" with OK or Ошибка.
    void journalRead(int count, bool ok);
    // "<<" text ">>".
    void quoted(const QString& text);
    // The operator asked the job to stop (never without a log).
    bool cancelRequested() const;
    // The line that says the job stopped at the operator's request.
    void cancelled();
    static QString cancelledText();

private:
    void replaceLast(const QString& line);

    ISyncLog* m_log;
    int m_failures = 0;
};

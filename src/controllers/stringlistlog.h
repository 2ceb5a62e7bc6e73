/*
 * Keeps log lines in memory. lastLine gives an empty string when no lines exist, and
 * cancelRequested keeps the base default of false.
 */
#pragma once

#include <QStringList>

#include "controllers/synclog.h"

// A log kept as a plain line list.
class StringListLog : public ISyncLog
{
public:
    void addLine(const QString& line) override { m_lines.append(line); }
    void replaceLastLine(const QString& line) override;
    QString lastLine() const override { return m_lines.isEmpty() ? QString() : m_lines.last(); }

    const QStringList& lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
};

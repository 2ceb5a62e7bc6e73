#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include "monitor/monitoredcontroller.h"

// The controllers' state transitions (to fault, alarm, no answer and back) with their time,
// kept in MONITOR_LOG so that a shift can see what happened while nobody watched. Notes about a
// controller (a restore skipped) go into the same log. Writing never throws: when the database
// refuses, the entries wait in memory and go with the next write.
class MonitorStateLog
{
public:
    enum class Condition {
        Unknown = -2,
        Note = -1,
        Normal = 0,
        Fault = 1,
        Alarm = 2,
        NoAnswer = 3
    };

    struct Entry
    {
        QDateTime at;
        int deviceId = 0;
        QString name;
        Condition condition = Condition::Unknown;
        QString text;
    };

    explicit MonitorStateLog(const QSqlDatabase& db);
    void setDatabase(const QSqlDatabase& db) { m_db = db; }

    static Condition conditionOf(const MonitoredController& c);

    // Compares with the conditions seen last and records the changes. The first sight of a
    // controller counts as a change only when it is not in order. Unpolled and not configured
    // controllers are not judged.
    QList<Entry> observe(const QList<MonitoredController>& rows);
    Entry note(const MonitoredController& c, const QString& text);

    // The newest entries, newest first. Throws DbError.
    QList<Entry> recent(int limit) const;
    int pending() const { return int(m_pending.size()); }

private:
    void ensureTable() const;
    void flush();

    QSqlDatabase m_db;
    QHash<int, Condition> m_last; // by DEVICE_ID
    QList<Entry> m_pending;
    mutable bool m_tableReady = false;
};

#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>

// Sends the holiday calendar of a year to every present controller. The marker "YEAR" is
// cleared before the first controller and set to the year only after every present controller
// accepted the calendar, so an interrupted transfer leaves it unset. A link that is gone
// (results 22, 26, 50, -1) ends the transfer; the controllers not reached are reported.
class HolidaySender
{
public:
    struct Outcome
    {
        int deviceId = 0;
        QString name;
        QString code; // DEVICES.CODE as stored
        bool sent = false;
        int result = 0;  // the driver's code; -2 for a CODE that is not a controller number
        QString message; // why it failed
    };
    struct Report
    {
        int year = 0;
        QList<Outcome> outcomes;
        bool stopped = false; // the link was lost
        bool allSent() const;
        int failures() const;
        // One text listing every failure (empty when none).
        QString protocol() const;
    };

    explicit HolidaySender(const QSqlDatabase& db) : m_db(db) {}

    // onDevice is told after each controller (for a progress display or a log line).
    Report send(int year, const std::function<void(const Outcome&)>& onDevice = {});

    static bool stopsTransfer(int result);
    // "%-32s  ОК" / "%-33s  Ошибка: ..." lines of a report.
    static QString line(const Outcome& o);

private:
    QSqlDatabase m_db;
};

#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QTime>
#include <stdexcept>

// A refused change of zones or holidays: the operator's message.
class ConfigurationError : public std::runtime_error
{
public:
    explicit ConfigurationError(const QString& text)
        : std::runtime_error(text.toStdString()), m_text(text)
    {
    }
    QString text() const { return m_text; }

private:
    QString m_text;
};

// The zones and intervals of the controllers as the zone editor and the copy dialogs change
// them. Every change of an interval marks the device's zones as changed (NAMEOUT "1") in the
// same transaction, so that the next load sends them.
class ZoneStore
{
public:
    struct Zone
    {
        int zone = 0;
        QString name;
    };
    struct Interval
    {
        int id = 0; // 0..2 within the day
        QTime begin, end;
        bool active() const;
    };
    struct DeviceRow
    {
        int id = 0;
        QString name;
    };

    explicit ZoneStore(const QSqlDatabase& db) : m_db(db) {}

    QString deviceName(int deviceId) const;
    // Every device but the one given, by name.
    QList<DeviceRow> otherDevices(int deviceId) const;

    // Zones 0..7 (with the free zone 8 too when asked); the default zones are made first when
    // the device has none.
    QList<Zone> zones(int deviceId, bool withFreeZone = false);
    QString zoneName(int deviceId, int zone) const;
    void renameZone(int deviceId, int zone, const QString& name);

    // The three intervals of a zone's day (made first when the zone has none).
    QList<Interval> intervals(int deviceId, int zone, int day);
    // Stores an interval at the minute (seconds 0). Throws ConfigurationError when the end is
    // before the begin or the zone is the free one. Returns whether anything changed.
    bool setInterval(int deviceId, int zone, int day, int id, const QTime& begin, const QTime& end);
    // Active becomes 00:00-00:00, inactive 09:00-18:00. Returns the new interval.
    Interval toggleInterval(int deviceId, int zone, int day, int id);

    // The source zone's intervals of every day into each target zone of the same device.
    void copyZone(int deviceId, int sourceZone, const QList<int>& targetZones);
    // The zone's intervals of one day into the target days.
    void copyDay(int deviceId, int zone, int sourceDay, const QList<int>& targetDays);
    // Every interval of the source device into each target device (zones they lack are made
    // first; zone names are kept). One transaction for all targets.
    void copyToDevices(int sourceDeviceId, const QList<int>& targetDeviceIds);

    // "Понедельник" .. "Воскресенье" and their genitive forms, day 1..7.
    static QString dayName(int day);
    static QString dayGenitive(int day);

private:
    void markChanged(int deviceId);
    void refuseFreeZone(int deviceId, int zone) const;

    QSqlDatabase m_db;
};

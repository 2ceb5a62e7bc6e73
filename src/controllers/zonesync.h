#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include "controllers/devicerepository.h"

class SyncLogWriter;

// Loads a controller's time zones from TZONELIST. A controller without any interval would be
// told to deny access at all times: the caller asks the operator first (see plan()).
class ZoneSync
{
public:
    struct Plan
    {
        int deviceId = 0;
        QString name;
        QList<DeviceRepository::ZoneInterval> intervals;
        // Sending would deny access by every zone at all times.
        bool deniesEverything() const { return intervals.isEmpty(); }
    };

    explicit ZoneSync(const QSqlDatabase& db) : m_devices(db) {}

    Plan plan(int deviceId) const;
    // Sends the plan's intervals; the driver's code (-1: the intervals do not fit). The zone
    // entries go into the log, then the outcome; success marks the zones loaded.
    int send(const Plan& plan, SyncLogWriter& out);

private:
    DeviceRepository m_devices;
};

#pragma once

#include <QIODevice>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

#include "staff/rightsactor.h"

// Access lists: a table of people x controllers loaded as rights, and the rights compared
// with what the controllers hold.
//
// The table (CSV, ';' or ','): the header row names the controllers from the second column on
// (controller number or name); each further row starts with a personnel number (Таб №). A cell
// is a category (0 "Разрешен", 1 "Запрещен", 2 "Охрана", number or name) with an optional
// schedule number after '/': "0/3". An empty cell leaves that right alone; "-" takes it away.
class RightsAcl
{
public:
    explicit RightsAcl(const QSqlDatabase& db);
    RightsAcl(const QSqlDatabase& db, const RightsActor& actor);

    struct LoadResult
    {
        QStringList problems; // "Строка N, столбец M: reason"; nothing is written when any
        int changed = 0;      // rights granted, changed or taken away
    };
    // All or nothing, in one transaction with the audit entries.
    LoadResult load(QIODevice& csv);

    // One controller's comparison. Cards are "series/number".
    struct DeviceDiff
    {
        int deviceId = 0;
        QString name;
        int code = 0;
        QString error;           // the read failed (the driver's text)
        QStringList notGranted;  // held by the controller, not granted by the database
        QStringList notLoaded;   // granted by the database, not held by the controller
        QStringList otherAccess; // held with another category than granted
        QStringList pendingBans; // bans the controller has not confirmed yet
        bool differs() const
        {
            return !error.isEmpty() || !notGranted.isEmpty() || !notLoaded.isEmpty() ||
                   !otherAccess.isEmpty() || !pendingBans.isEmpty();
        }
    };
    // Reads a controller's card list as "family number access" lines; returns 0 or the
    // driver's code. The default asks the driver service ("cards DEV").
    using CardReader = std::function<int(int code, QStringList& lines, QString& error)>;
    // Every present controller in DEVICE_ID order.
    QList<DeviceDiff> compare(const CardReader& reader = {}) const;
    // The lines acsctl prints for a comparison.
    static QStringList report(const QList<DeviceDiff>& diffs);

private:
    QSqlDatabase m_db;
    RightsActor m_actor;
};

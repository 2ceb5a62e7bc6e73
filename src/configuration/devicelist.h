#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "configuration/deviceparams.h"

class AppSettings;

// One line of the configurator's device list.
struct DeviceListRow
{
    DeviceRow row;
    QString nameType; // the device type's name
    int model = 0;    // EL of the type item: 1 lock, 2..5 passage devices
};

// The configurator's device list (DEVICES with their type) in a chosen order, and that order:
// a list of the keys "d.NAME", "d.CODEInt", "NAMETYPE", kept in [CONFIG] SORTDEV.
namespace DeviceList {

struct SortKey
{
    QString key;     // "d.NAME"
    QString caption; // "По названию"
};
// The three keys in their default order: name, number, type.
const QList<SortKey>& sortKeys();
// The keys of a stored order, in order; unknown ones are dropped.
QStringList parseOrder(const QString& sortDev);
QString joinOrder(const QStringList& keys);
// The stored order (empty: by name).
QString storedOrder(const AppSettings& settings);
void storeOrder(AppSettings& settings, const QString& sortDev);

// Throws DbError.
QList<DeviceListRow> read(const QSqlDatabase& db, const QString& sortDev);

} // namespace DeviceList

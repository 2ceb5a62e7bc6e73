#include "configuration/devicelist.h"

#include <QSqlQuery>

#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "common/acsmain.h"
#include "database/sqlexec.h"

namespace DeviceList {

const QList<SortKey>& sortKeys()
{
    static const QList<SortKey> keys{{QStringLiteral("d.NAME"), QStringLiteral("По названию")},
                                     {QStringLiteral("d.CODEInt"), QStringLiteral("По номеру")},
                                     {QStringLiteral("NAMETYPE"), QStringLiteral("По типу")}};
    return keys;
}

QStringList parseOrder(const QString& sortDev)
{
    QStringList out;
    for (const QString& part : sortDev.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString k = part.trimmed();
        for (const SortKey& s : sortKeys())
            if (k.compare(s.key, Qt::CaseInsensitive) == 0 && !out.contains(s.key))
                out << s.key;
    }
    return out;
}

QString joinOrder(const QStringList& keys)
{
    return parseOrder(keys.join(QLatin1Char(','))).join(QLatin1Char(','));
}

QString storedOrder(const AppSettings& settings)
{
    return joinOrder(parseOrder(settings.sortDev()));
}

void storeOrder(AppSettings& settings, const QString& sortDev)
{
    settings.set(AcsMain::SortDev, joinOrder(parseOrder(sortDev)));
}

QList<DeviceListRow> read(const QSqlDatabase& db, const QString& sortDev)
{
    // The statement and its whitelisted order are the data module's.
    QSqlQuery q = Sql::exec(db, TdmSCD77::devConfigSql(joinOrder(parseOrder(sortDev))));
    QList<DeviceListRow> rows;
    while (Sql::next(q)) {
        DeviceListRow r;
        DeviceRow& d = r.row;
        d.deviceId = q.value(0).toInt();
        d.type = q.value(1).toInt();
        d.code = q.value(2).toString();
        d.name = q.value(3).toString();
        d.tOpen = q.value(4);
        d.tUnblock = q.value(5);
        d.sound = q.value(6).toBool();
        d.typeDu = q.value(7);
        d.orient = q.value(8);
        d.orientDu = q.value(9);
        d.nameIn = q.value(10);
        d.nameOut = q.value(11);
        d.reader = q.value(12).toInt();
        d.absent = q.value(13).toBool();
        r.nameType = q.value(15).toString();
        d.ctrlTimZones = q.value(16);
        d.antiPass = q.value(17);
        r.model = q.value(18).toInt();
        d.cardCap = q.value(19);
        d.impulsStat = q.value(20);
        rows << r;
    }
    return rows;
}

} // namespace DeviceList

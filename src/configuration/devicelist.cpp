/*
 * Turns a stored or chosen sort text into an ordered list of known keys without repeats, and reads
 * the device list in that order. Storing, reading back and querying all go through parseOrder, so
 * only keys from sortKeys reach the statement.
 */
#include "configuration/devicelist.h"

#include <QSqlQuery>
#include <QSqlRecord>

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
    // Each comma-separated part is trimmed and matched without regard to case, but the key's own
    // spelling is kept. For example, " nametype , d.NAME,NAMETYPE" gives ["NAMETYPE", "d.NAME"],
    // with a repeat counted only at its first place.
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
    // Joining and then parsing again applies the same filter, so joinOrder never passes on an
    // unknown or repeated key.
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
    const DeviceRows::Reader reader(q.record());
    // These two columns come from the joined type item, not from DEVICES, so they are looked up
    // here beside the Reader.
    const int nameType = q.record().indexOf(QStringLiteral("NAMETYPE"));
    const int model = q.record().indexOf(QStringLiteral("EL"));
    QList<DeviceListRow> rows;
    while (Sql::next(q)) {
        DeviceListRow r;
        r.row = reader.read(q);
        r.nameType = q.value(nameType).toString();
        r.model = q.value(model).toInt();
        rows << r;
    }
    return rows;
}

} // namespace DeviceList

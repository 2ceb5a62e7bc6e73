#include "configuration/deviceparams.h"

#include <QSqlQuery>

#include "database/sqlexec.h"

QString DeviceParams::text() const
{
    return QStringLiteral("open=%1 unblock=%2 signal=%3 direction=%4 zonecontrol=%5 reserved=%6")
        .arg(openTime)
        .arg(unblockTime)
        .arg(signalFlags)
        .arg(directionFlags)
        .arg(zoneControl)
        .arg(reserved);
}

namespace DeviceParamRules {

namespace {

quint8 byteOf(const QVariant& v, const QString& what, const DeviceRow& row)
{
    bool ok = false;
    const qlonglong n = v.isNull() ? -1 : v.toLongLong(&ok);
    if (!ok || n < 0 || n > 255)
        throw DeviceParamError(
            QStringLiteral("Устройство \"%1\": значение \"%2\" (%3) должно быть числом от 0 до 255")
                .arg(row.name, what, v.isNull() ? QStringLiteral("пусто") : v.toString()));
    return quint8(n);
}

bool is(const QVariant& v, int value)
{
    bool ok = false;
    return !v.isNull() && v.toInt(&ok) == value && ok;
}

} // namespace

int modelOfType(const QList<DeviceTypeRow>& types, int type)
{
    for (const DeviceTypeRow& t : types)
        if (type != 0 && (t.normalGlobal == type || t.worktimeGlobal == type))
            return t.model;
    return 0;
}

int controllerNumber(const QString& code)
{
    bool ok = false;
    const int n = code.trimmed().toInt(&ok);
    if (!ok || n < 1 || n > 65535)
        throw DeviceParamError(QStringLiteral("Неверный номер контроллера: \"%1\"").arg(code));
    return n;
}

DeviceParams fromRow(const DeviceRow& row, const QList<DeviceTypeRow>& types)
{
    const int model = modelOfType(types, row.type);
    if (model == 0)
        throw DeviceParamError(
            QStringLiteral("Устройство \"%1\": тип %2 не найден в списке типов устройств")
                .arg(row.name)
                .arg(row.type));
    DeviceParams p;
    p.openTime = byteOf(row.tOpen, QStringLiteral("Удержание в открытом состоянии"), row);
    p.unblockTime = byteOf(row.tUnblock, QStringLiteral("Предельное время разблокировки"), row);
    if (model == LockModel) {
        p.signalFlags = quint8((row.sound ? 1 : 0) | (is(row.typeDu, 2) ? 2 : 0) |
                               (is(row.impulsStat, 1) ? 4 : 0));
    } else {
        p.directionFlags = quint8((is(row.orient, 1) ? 1 : 0) | (is(row.orientDu, 1) ? 2 : 0));
    }
    if (is(row.antiPass, 1))
        p.directionFlags |= 4;
    p.zoneControl = row.ctrlTimZones.isNull()
                        ? 0
                        : byteOf(row.ctrlTimZones, QStringLiteral("Гр. доступа"), row);
    p.reserved = 0;
    return p;
}

} // namespace DeviceParamRules

namespace DeviceRows {

namespace {

const char* const kColumns =
    "SELECT DEVICE_ID, CODE, NAME, TYPE, READER, T_OPEN, T_UNBLOCK, SOUND, TYPE_DU, ORIENT, "
    "ORIENTDU, IMPULS_STAT, CTRLTIMZONES, ANTIPASS, CARDCAP, NAMEIN, NAMEOUT, ABSENT FROM DEVICES";

DeviceRow readRow(const QSqlQuery& q)
{
    DeviceRow r;
    r.deviceId = q.value(0).toInt();
    r.code = q.value(1).toString();
    r.name = q.value(2).toString();
    r.type = q.value(3).toInt();
    r.reader = q.value(4).toInt();
    r.tOpen = q.value(5);
    r.tUnblock = q.value(6);
    r.sound = q.value(7).toBool();
    r.typeDu = q.value(8);
    r.orient = q.value(9);
    r.orientDu = q.value(10);
    r.impulsStat = q.value(11);
    r.ctrlTimZones = q.value(12);
    r.antiPass = q.value(13);
    r.cardCap = q.value(14);
    r.nameIn = q.value(15);
    r.nameOut = q.value(16);
    r.absent = q.value(17).toBool();
    return r;
}

} // namespace

DeviceRow read(const QSqlDatabase& db, int deviceId)
{
    QSqlQuery q = Sql::exec(
        db, QString::fromLatin1(kColumns) + QStringLiteral(" WHERE DEVICE_ID = ?"), {deviceId});
    if (!Sql::next(q))
        return {};
    return readRow(q);
}

QList<DeviceRow> all(const QSqlDatabase& db)
{
    QSqlQuery q =
        Sql::exec(db, QString::fromLatin1(kColumns) + QStringLiteral(" ORDER BY DEVICE_ID"));
    QList<DeviceRow> rows;
    while (Sql::next(q))
        rows << readRow(q);
    return rows;
}

} // namespace DeviceRows

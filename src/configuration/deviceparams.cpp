/*
 * Turns a DEVICES row into the controller's six parameter bytes, and reads DEVICES rows by column
 * name. fromRow finds the row's model from the type list, checks each numeric setting against the
 * byte range and packs the flag bits by model. Any refused value throws DeviceParamError before a
 * caller can send. Reader resolves the column positions once per statement, so read fills each
 * field whatever the column order.
 */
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
    // A null value becomes -1 so that it fails the range check like a non-number: "15" gives 15,
    // while "300", "abc" or null throw.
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
    // True only for a non-null value that converts to exactly `value`; null or text such as "x"
    // gives false, so that flag bit stays 0.
    return !v.isNull() && v.toInt(&ok) == value && ok;
}

} // namespace

int modelOfType(const QList<DeviceTypeRow>& types, int type)
{
    // A type matches through either its NORMAL or its WORKTIME item; type 0 never matches, so an
    // unset TYPE gives model 0.
    for (const DeviceTypeRow& t : types)
        if (type != 0 && (t.normalGlobal == type || t.worktimeGlobal == type))
            return t.model;
    return 0;
}

int controllerNumber(const QString& code)
{
    bool ok = false;
    // Trimmed, then parsed as decimal: " 05 " gives 5, while "0", "70000" and "" throw.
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
        // Lock signal bits are 1 for sound off, 2 for TYPE_DU 2 (toggle switch) and 4 for
        // IMPULS_STAT 1; sound off with a toggle switch gives 3.
        p.signalFlags = quint8((row.sound ? 1 : 0) | (is(row.typeDu, 2) ? 2 : 0) |
                               (is(row.impulsStat, 1) ? 4 : 0));
    } else {
        // Passage bits are 1 for ORIENT 1 and 2 for ORIENTDU 1; a passage device leaves
        // signalFlags at 0.
        p.directionFlags = quint8((is(row.orient, 1) ? 1 : 0) | (is(row.orientDu, 1) ? 2 : 0));
    }
    // Bit 4 is added for every model, so a lock with anti-passback sends direction 4.
    if (is(row.antiPass, 1))
        p.directionFlags |= 4;
    // A null CTRLTIMZONES sends 0 without error; a set value must fit a byte.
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

} // namespace

Reader::Reader(const QSqlRecord& c)
    : m_deviceId(c.indexOf(QStringLiteral("DEVICE_ID"))), m_code(c.indexOf(QStringLiteral("CODE"))),
      m_name(c.indexOf(QStringLiteral("NAME"))), m_type(c.indexOf(QStringLiteral("TYPE"))),
      m_reader(c.indexOf(QStringLiteral("READER"))), m_tOpen(c.indexOf(QStringLiteral("T_OPEN"))),
      m_tUnblock(c.indexOf(QStringLiteral("T_UNBLOCK"))),
      m_sound(c.indexOf(QStringLiteral("SOUND"))), m_typeDu(c.indexOf(QStringLiteral("TYPE_DU"))),
      m_orient(c.indexOf(QStringLiteral("ORIENT"))),
      m_orientDu(c.indexOf(QStringLiteral("ORIENTDU"))),
      m_impulsStat(c.indexOf(QStringLiteral("IMPULS_STAT"))),
      m_ctrlTimZones(c.indexOf(QStringLiteral("CTRLTIMZONES"))),
      m_antiPass(c.indexOf(QStringLiteral("ANTIPASS"))),
      m_cardCap(c.indexOf(QStringLiteral("CARDCAP"))),
      m_nameIn(c.indexOf(QStringLiteral("NAMEIN"))),
      m_nameOut(c.indexOf(QStringLiteral("NAMEOUT"))), m_absent(c.indexOf(QStringLiteral("ABSENT")))
{
}

DeviceRow Reader::read(const QSqlQuery& q) const
{
    // A column the statement does not select reads as null.
    const auto v = [&q](int at) { return at < 0 ? QVariant() : q.value(at); };
    DeviceRow r;
    // Null converts to 0 or false, so a row read without DEVICE_ID gets deviceId 0.
    r.deviceId = v(m_deviceId).toInt();
    r.code = v(m_code).toString();
    r.name = v(m_name).toString();
    r.type = v(m_type).toInt();
    r.reader = v(m_reader).toInt();
    r.tOpen = v(m_tOpen);
    r.tUnblock = v(m_tUnblock);
    r.sound = v(m_sound).toBool();
    r.typeDu = v(m_typeDu);
    r.orient = v(m_orient);
    r.orientDu = v(m_orientDu);
    r.impulsStat = v(m_impulsStat);
    r.ctrlTimZones = v(m_ctrlTimZones);
    r.antiPass = v(m_antiPass);
    r.cardCap = v(m_cardCap);
    r.nameIn = v(m_nameIn);
    r.nameOut = v(m_nameOut);
    r.absent = v(m_absent).toBool();
    return r;
}

DeviceRow read(const QSqlDatabase& db, int deviceId)
{
    QSqlQuery q = Sql::exec(
        db, QString::fromLatin1(kColumns) + QStringLiteral(" WHERE DEVICE_ID = ?"), {deviceId});
    // With no match a default row comes back, and callers take its deviceId 0 to mean "not found".
    if (!Sql::next(q))
        return {};
    return Reader(q.record()).read(q);
}

QList<DeviceRow> all(const QSqlDatabase& db)
{
    QSqlQuery q =
        Sql::exec(db, QString::fromLatin1(kColumns) + QStringLiteral(" ORDER BY DEVICE_ID"));
    const Reader reader(q.record());
    QList<DeviceRow> rows;
    while (Sql::next(q))
        rows << reader.read(q);
    return rows;
}

} // namespace DeviceRows

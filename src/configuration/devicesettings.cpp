/*
 * Carries one device's settings between its DEVICES row, the operator's edits and the controller.
 * Each command reads the row and the type and reader lists afresh, turns the row into parameter
 * bytes through DeviceParamRules, and sends them through the gateway before touching the database.
 * The row is written only after the driver returns 0. Every write that goes through is reported to
 * ChangeNotifier as a Devices change.
 */
#include "configuration/devicesettings.h"

#include "controllers/drivergateway.h"
#include "database/changenotifier.h"
#include "database/sqlexec.h"

using namespace DeviceParamRules;

DeviceSettings::DeviceSettings(const QSqlDatabase& db, DriverGateway& gateway)
    : m_db(db), m_gateway(gateway)
{
}

QList<DeviceTypeRow> DeviceSettings::types() const
{
    const QList<DeviceTypeRow> t = Lists(m_db).LoadDeviceTypes();
    for (const DeviceTypeRow& r : t)
        if (r.normalGlobal == 0 || r.worktimeGlobal == 0)
            throw ConfigError(
                QStringLiteral("В списке типов устройств нет элементов модели %1").arg(r.model));
    return t;
}

ReaderItems DeviceSettings::readers() const
{
    ReaderItems r;
    for (const ListItem& i : Lists(m_db).itemsByCode(QStringLiteral("READER"))) {
        // The first LEFT (EL 0) item and the first RIGHT (EL 1) item are used; later ones are
        // ignored.
        if (i.el == 0 && r.left == 0)
            r.left = i.global;
        else if (i.el == 1 && r.right == 0)
            r.right = i.global;
    }
    if (r.left == 0 || r.right == 0)
        throw ConfigError(QStringLiteral("В списке ориентации считывателей нет элементов LEFT и "
                                         "RIGHT"));
    return r;
}

DeviceRow DeviceSettings::edited(const DeviceRow& stored, const DeviceEdit& e,
                                 const QList<DeviceTypeRow>& types, const ReaderItems& readers)
{
    DeviceRow r = stored;
    // The model comes from the stored type, so an edit only switches between that model's NORMAL
    // and WORKTIME items; every model other than LockModel takes the passage branch.
    const int model = modelOfType(types, stored.type);
    r.name = e.name;
    r.tOpen = e.timeOpen;
    for (const DeviceTypeRow& t : types)
        if (t.model == model)
            r.type = e.worktime ? t.worktimeGlobal : t.normalGlobal;
    if (model == LockModel) {
        r.tUnblock = e.timeUnblock;
        // A value of -1 (none chosen) keeps the stored IMPULS_STAT.
        if (e.impulsStat == 0 || e.impulsStat == 1)
            r.impulsStat = e.impulsStat;
        r.sound = e.soundOff;
        // TYPE_DU 2 is what fromRow turns into signal bit 2; anything else is stored as 1.
        r.typeDu = e.duSwitch ? 2 : 1;
        r.reader = e.entryLock ? readers.left : readers.right;
    } else {
        r.orient = e.orient ? 1 : 0;
        r.orientDu = e.duBehind ? 1 : 0;
        r.reader = e.leftToRight ? readers.right : readers.left;
    }
    return r;
}

void DeviceSettings::checkName(const QString& name)
{
    if (name.trimmed().isEmpty())
        throw ConfigError(QStringLiteral("Укажите название устройства"));
    // Line breaks and other control characters break the lists, logs and reports showing it.
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            throw ConfigError(QStringLiteral("Название устройства не может содержать управляющие "
                                             "символы (перевод строки, табуляцию и т. п.)"));
}

DeviceRow DeviceSettings::stored(int deviceId) const
{
    const DeviceRow r = DeviceRows::read(m_db, deviceId);
    if (r.deviceId == 0)
        throw ConfigError(QStringLiteral("Не найдено устройство"));
    return r;
}

int DeviceSettings::transmit(const DeviceRow& row)
{
    // The types are reloaded and the number is parsed first, so ConfigError or DeviceParamError is
    // thrown before the gateway is called.
    const DeviceParams p = fromRow(row, types());
    const int number = controllerNumber(row.code);
    return m_gateway.sendDriverParam(false, number, p.openTime, p.unblockTime, p.signalFlags,
                                     p.directionFlags, p.zoneControl, p.reserved);
}

int DeviceSettings::TransmitFromDB(int deviceId)
{
    return transmit(stored(deviceId));
}

DeviceSettings::SaveResult DeviceSettings::SaveDev(int deviceId, const DeviceEdit& edit,
                                                   bool paramsChanged, bool descChanged)
{
    SaveResult res;
    checkName(edit.name);
    const DeviceRow before = stored(deviceId);
    const QList<DeviceTypeRow> t = types();
    const DeviceRow after = edited(before, edit, t, readers());
    bool ok = true;
    if (paramsChanged) {
        // With the driver away, ok is false, so at most the description is written, and
        // notConnected tells the caller why.
        if (!m_gateway.isConnected()) {
            res.notConnected = true;
            ok = false;
        } else {
            fromRow(after, t); // refused values throw here, before anything is sent
            res.driverResult = transmit(after);
            // Any nonzero driver code leaves ok false, which skips the full update.
            res.paramsSent = res.driverResult == 0;
            ok = res.paramsSent;
        }
    }
    try {
        if (ok && paramsChanged) {
            // NAMEIN, NAMEOUT, ANTIPASS, CTRLTIMZONES and CARDCAP are left out, so the zone names
            // and both switches keep their stored values.
            Sql::exec(m_db,
                      QStringLiteral("UPDATE DEVICES SET T_UNBLOCK = ?, T_OPEN = ?, SOUND = ?, "
                                     "TYPE_DU = ?, ORIENT = ?, ORIENTDU = ?, NAME = ?, READER = ?, "
                                     "TYPE = ?, IMPULS_STAT = ? WHERE DEVICE_ID = ?"),
                      {after.tUnblock, after.tOpen, after.sound, after.typeDu, after.orient,
                       after.orientDu, after.name, after.reader, after.type, after.impulsStat,
                       deviceId});
            res.savedAll = true;
        } else if (descChanged) {
            Sql::exec(m_db,
                      QStringLiteral("UPDATE DEVICES SET NAME = ?, READER = ?, TYPE = ? WHERE "
                                     "DEVICE_ID = ?"),
                      {after.name, after.reader, after.type, deviceId});
            res.savedDescription = true;
        }
        if (res.savedAll || res.savedDescription)
            ChangeNotifier::notify(m_db, DataKind::Devices);
    } catch (const std::exception&) {
        // Controller and database must agree: the controller gets the stored values back.
        if (res.paramsSent)
            transmit(before);
        throw;
    }
    return res;
}

int DeviceSettings::toggleSwitch(int deviceId, Switch which)
{
    DeviceRow row = stored(deviceId);
    // This is a reference into the local copy, so the flip changes only the row that is sent until
    // the write below.
    QVariant& field = which == Switch::AntiPass ? row.antiPass : row.ctrlTimZones;
    // Any value other than 1, null included, becomes 1, and 1 becomes 0.
    const int flipped = field.toInt() == 1 ? 0 : 1;
    field = flipped;
    const int rc = transmit(row);
    // A refused send leaves the database untouched and passes on the driver's code.
    if (rc != 0)
        return rc;
    Sql::exec(m_db,
              which == Switch::AntiPass
                  ? QStringLiteral("UPDATE DEVICES SET ANTIPASS = ? WHERE DEVICE_ID = ?")
                  : QStringLiteral("UPDATE DEVICES SET CTRLTIMZONES = ? WHERE DEVICE_ID = ?"),
              {flipped, deviceId});
    ChangeNotifier::notify(m_db, DataKind::Devices);
    return 0;
}

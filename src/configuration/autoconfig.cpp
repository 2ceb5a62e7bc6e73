/*
 * Matches the controllers the driver finds against the DEVICES rows by number and turns the
 * difference into a plan: devices to add, rows found again, rows now missing, unknown models and
 * capacities to correct. MakeAutoConfig takes the configuration lock and asks the driver while
 * CancelWatch notes a cancel. It then either only plans (dry run), or plans and applies in one
 * transaction and afterwards sends each present device's parameters. AutoConfigResult::lines turns
 * the outcome into text for the operator.
 */
#include "configuration/autoconfig.h"

#include <QHash>
#include <QSet>

#include "configuration/configlock.h"
#include "configuration/timezones.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"
#include "controllers/progresssink.h"
#include "database/changenotifier.h"
#include "database/lists.h"
#include "database/sqlexec.h"
#include "database/sqlstatement.h"

using namespace DeviceParamRules;

namespace {

// Card capacity given to new lock-model devices.
constexpr int kLockCapacity = 1000;
// Card capacity for every other model, new or existing (see capacityFixed).
constexpr int kPassageCapacity = 2000;

// Stands between the gateway and its progress display for one command and notes whether the
// operator cancelled: a cancelled wait reports success with whatever list it had.
class CancelWatch : public IProgressSink
{
public:
    // The gateway's sink is read twice, once as set and once with none set, to learn what it falls
    // back to; when both are the same, no bar was designated. This watch is then installed in its
    // place.
    explicit CancelWatch(DriverGateway& g) : m_g(g)
    {
        m_shown = g.progressSink();
        g.setProgressBar(nullptr);
        m_window = g.progressSink();
        m_hadBar = m_shown != m_window;
        g.setProgressBar(this);
    }
    // Puts back the designated bar, or none when there was none.
    ~CancelWatch() override
    {
        m_g.setProgressBar(m_hadBar ? m_shown : nullptr);
        // With a bar designated the gateway leaves the window alone: it is closed here.
        if (!m_hadBar && m_window && m_started)
            m_window->finish();
    }
    void start(const QString& text, int maximum) override
    {
        m_started = true;
        if (m_shown)
            m_shown->start(text, maximum);
    }
    bool step(int n) override
    {
        // With nothing shown there is nothing to cancel, so the run goes on; a single false from
        // the shown sink marks the run cancelled for good.
        const bool on = m_shown ? m_shown->step(n) : true;
        m_cancelled = m_cancelled || !on;
        return on;
    }
    void finish() override
    {
        if (m_shown)
            m_shown->finish();
    }
    bool cancelled() const { return m_cancelled; }

private:
    DriverGateway& m_g;
    IProgressSink* m_shown = nullptr;
    IProgressSink* m_window = nullptr;
    bool m_hadBar = false;
    bool m_cancelled = false;
    bool m_started = false;
};

// Controller number of a device code: " 12 " gives 12, and anything that is not an integer gives
// -1.
int numberOf(const QString& code)
{
    bool ok = false;
    const int n = code.trimmed().toInt(&ok);
    return ok ? n : -1;
}

} // namespace

// Any outcome but Done gives one line; Done lists the count, the devices and the parameter
// failures.
QStringList AutoConfigResult::lines() const
{
    QStringList out;
    using O = Outcome;
    switch (outcome) {
    case O::OtherWorkstation:
        return {ConfigLock::busyText()};
    case O::DriverFailed:
        return {DriverErrorText(driverResult)};
    case O::Cancelled:
        return {QStringLiteral("Конфигурация отменена")};
    case O::NoControllers:
        return {QStringLiteral("Контроллеры в системе не обнаружены")};
    case O::Done:
        break;
    }
    out << QStringLiteral("Найдено контроллеров: %1").arg(controllers);
    for (qsizetype i = 0; i < plan.added.size(); ++i) {
        const auto& a = plan.added[i];
        // addedIds is filled only when the plan was applied, so in a dry run each new device is
        // listed as still to be added, without an id.
        out << (addedIds.size() > i ? QStringLiteral("Добавлено устройство %1 \"%2\" (номер %3)")
                                          .arg(addedIds[i])
                                          .arg(a.name)
                                          .arg(a.number)
                                    : QStringLiteral("Будет добавлено устройство \"%1\" (номер %2)")
                                          .arg(a.name)
                                          .arg(a.number));
    }
    for (const DeviceRow& r : plan.refound)
        out << QStringLiteral("Снова подключено устройство \"%1\" (номер %2)").arg(r.name, r.code);
    for (const DeviceRow& r : plan.lost)
        out << QStringLiteral("Отсутствует устройство \"%1\" (номер %2)").arg(r.name, r.code);
    for (int n : plan.unknownModel)
        out << QStringLiteral("Контроллер %1 неизвестной модели не добавлен").arg(n);
    for (const QString& f : paramFailures)
        out << QStringLiteral("Параметры не переданы: ") + f;
    if (dryRun)
        out << QStringLiteral("Пробный запуск: изменения не записаны");
    return out;
}

AutoConfig::AutoConfig(const QSqlDatabase& db, DriverGateway& gateway)
    : m_db(db), m_gateway(gateway)
{
}

// LockModel has its own fixed wording; other models use the type's worktimeAbout and the number; a
// model with no type row gives an empty name.
QString AutoConfig::newDeviceName(int model, int number, const QList<DeviceTypeRow>& types)
{
    if (model == LockModel)
        return QStringLiteral("Помещение с замком N %1").arg(number);
    for (const DeviceTypeRow& t : types)
        if (t.model == model)
            return t.worktimeAbout + QStringLiteral(" N ") + QString::number(number);
    return QString();
}

AutoConfigPlan AutoConfig::plan(const QList<DeviceRow>& rows, const QList<TDriverRec>& found,
                                const QList<DeviceTypeRow>& types, const ReaderItems& readers)
{
    AutoConfigPlan p;
    QHash<int, int> rowOfNumber; // controller number -> index in rows
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int n = numberOf(rows[i].code);
        // Rows whose code is not a number are never matched; of two rows with one number, the
        // first wins and the second counts as lost.
        if (n >= 0 && !rowOfNumber.contains(n))
            rowOfNumber.insert(n, int(i));
    }
    QSet<int> present; // indexes of rows found
    QSet<int> seenNumbers;
    for (const TDriverRec& d : found) {
        if (seenNumbers.contains(d.Number))
            continue; // the driver listed it twice
        seenNumbers.insert(d.Number);
        const auto it = rowOfNumber.constFind(d.Number);
        if (it != rowOfNumber.constEnd()) {
            present.insert(*it);
            continue;
        }
        const DeviceTypeRow* type = nullptr;
        // There is no break, so with several type rows for one model the last one is used.
        for (const DeviceTypeRow& t : types)
            if (t.model == d.DevType)
                type = &t;
        // A model with no type row, or whose type has normalGlobal 0, cannot be given a type, so
        // it is reported instead of added.
        if (!type || type->normalGlobal == 0) {
            p.unknownModel << d.Number;
            continue;
        }
        AutoConfigPlan::NewDevice n;
        n.number = d.Number;
        n.model = d.DevType;
        n.code = QString::number(d.Number);
        n.name = newDeviceName(n.model, n.number, types);
        n.type = type->normalGlobal;
        const bool lock = n.model == LockModel;
        // Lock-model controllers get the left reader and capacity 1000; all others get the right
        // reader and 2000.
        n.reader = lock ? readers.left : readers.right;
        n.cardCap = lock ? kLockCapacity : kPassageCapacity;
        p.added << n;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const DeviceRow& r = rows[i];
        if (present.contains(int(i))) {
            p.found << r;
            // A found row that was marked absent is also listed so the mark can be cleared.
            if (r.absent)
                p.refound << r;
        } else if (!r.absent) {
            p.lost << r;
        }
        const int model = modelOfType(types, r.type);
        // Checked for every row, found or not: a row of a known non-lock model whose capacity is
        // not 2000 is corrected.
        if (model != 0 && model != LockModel && r.cardCap.toInt() != kPassageCapacity)
            p.capacityFixed << r.deviceId;
    }
    return p;
}

// Writes the plan in one transaction and returns the new device ids in the order of p.added.
QList<int> AutoConfig::apply(const AutoConfigPlan& p)
{
    QList<int> ids;
    SqlTransaction tx(m_db);
    Lists lists(m_db);
    SqlStatement insert(
        m_db, QStringLiteral("INSERT INTO DEVICES (DEVICE_ID, TYPE, CODE, NAME, READER, CARDCAP, "
                             "ABOUT, T_OPEN, T_UNBLOCK, SOUND, TYPE_DU, ORIENT, ORIENTDU, NAMEIN, "
                             "NAMEOUT, ABSENT, CARDALLOW, CARDLOAD, CTRLTIMZONES, ANTIPASS, "
                             "IMPULS_STAT) VALUES (?, ?, ?, ?, ?, ?, '', 15, 2, ?, 1, 0, 1, ?, ?, "
                             "?, 0, 0, 0, 0, 0)"));
    for (const AutoConfigPlan::NewDevice& n : p.added) {
        const int id = lists.NextProductId();
        // NAMEOUT is the zones' mark ("0" loaded): the default zones below are not sent yet.
        insert.run({id, n.type, n.code, n.name, n.reader, n.cardCap, true, QStringLiteral("Вход"),
                    QStringLiteral("1"), false});
        ids << id;
    }
    SqlStatement absent(m_db, QStringLiteral("UPDATE DEVICES SET ABSENT = ? WHERE DEVICE_ID = ?"));
    for (const DeviceRow& r : p.refound)
        absent.run({false, r.deviceId});
    for (const DeviceRow& r : p.lost)
        absent.run({true, r.deviceId});
    SqlStatement capacity(m_db,
                          QStringLiteral("UPDATE DEVICES SET CARDCAP = ? WHERE DEVICE_ID = ?"));
    for (int id : p.capacityFixed)
        capacity.run({kPassageCapacity, id});

    // Every device without zones gets the defaults; new ones have none.
    QSet<int> zoned;
    // A device counts as zoned when TZONE holds any row for it.
    QSqlQuery q = Sql::exec(m_db, QStringLiteral("SELECT DISTINCT DEVICE_ID FROM TZONE"));
    while (Sql::next(q))
        zoned.insert(q.value(0).toInt());
    // The result set is released before CreateDefaultZones runs its own statements.
    q.finish();
    // New devices never have zones yet; of the existing rows, only those found now get defaults,
    // so missing controllers are left alone.
    QList<int> unzoned = ids;
    for (const DeviceRow& r : p.found)
        if (!zoned.contains(r.deviceId))
            unzoned << r.deviceId;
    for (int id : std::as_const(unzoned))
        TimeZones::CreateDefaultZones(m_db, id);

    if (p.holidaysStale())
        Sql::exec(m_db, QStringLiteral("UPDATE LIST_EL SET BASE = 0 WHERE LIST = ? AND CODE = ?"),
                  {9, QStringLiteral("YEAR")});
    tx.commit();
    // Sent only after the commit.
    ChangeNotifier::notify(m_db, DataKind::Devices);
    return ids;
}

// Re-reads DEVICES, so devices just added are included; a failing device is recorded and the rest
// are still sent, but exceptions other than DeviceParamError propagate.
QStringList AutoConfig::transmitPresent()
{
    QStringList failures;
    DeviceSettings settings(m_db, m_gateway);
    for (const DeviceRow& r : DeviceRows::all(m_db)) {
        if (r.absent)
            continue;
        try {
            const int rc = settings.transmit(r);
            if (rc != 0)
                failures << r.name + QStringLiteral(": ") + DriverErrorText(rc);
        } catch (const DeviceParamError& e) {
            failures << r.name + QStringLiteral(": ") + e.text();
        }
    }
    return failures;
}

AutoConfigResult AutoConfig::MakeAutoConfig(bool showProgress, bool dryRun)
{
    AutoConfigResult res;
    res.dryRun = dryRun;
    // Held until the method returns, so it covers the parameter transmit as well.
    ConfigLock lock(m_db);
    if (!lock.held()) {
        res.outcome = AutoConfigResult::Outcome::OtherWorkstation;
        return res;
    }
    DeviceSettings settings(m_db, m_gateway);
    // The lists are checked before the driver is asked: a gap stops everything.
    const QList<DeviceTypeRow> types = settings.types();
    const ReaderItems readers = settings.readers();

    QList<TDriverRec> found;
    bool cancelled = false;
    {
        // Scoped so that the gateway's own bar is put back, and the window finished, before the
        // result is examined.
        CancelWatch watch(m_gateway);
        res.driverResult = m_gateway.autoconfig(showProgress, found);
        cancelled = watch.cancelled();
    }
    LastDriverResult = res.driverResult;
    res.controllers = int(found.size());
    // A driver error is checked before a cancel, and a cancel before an empty list, since found
    // may hold a partial list after a cancel.
    if (res.driverResult != 0) {
        res.outcome = AutoConfigResult::Outcome::DriverFailed;
        return res;
    }
    if (cancelled) {
        res.outcome = AutoConfigResult::Outcome::Cancelled;
        return res;
    }
    if (found.isEmpty()) {
        res.outcome = AutoConfigResult::Outcome::NoControllers;
        return res;
    }
    // A dry run plans outside any transaction and writes or sends nothing.
    if (dryRun) {
        res.plan = plan(DeviceRows::all(m_db), found, types, readers);
        return res;
    }
    {
        // The rows are read inside the transaction that changes them.
        SqlTransaction tx(m_db);
        res.plan = plan(DeviceRows::all(m_db), found, types, readers);
        res.addedIds = apply(res.plan);
        tx.commit();
    }
    // Parameters are sent only after the commit, so a failure here never undoes the database
    // changes.
    res.paramFailures = transmitPresent();
    return res;
}

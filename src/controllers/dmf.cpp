/*
 * Implements TDMF's operations by building worker objects on the module's connection for each
 * call: DeviceRepository, CardListSync, ZoneSync and PendingBans, next to the JournalReader the
 * module owns. Operator questions and boxes go through UiCall::run, which puts them on the
 * operator's thread. Most operations run inside counted, which resets m_failures, hands the work a
 * fresh SyncLogWriter and copies the writer's failure count back when the work ends, normally or
 * by exception. The setters pass each setting on to the JournalReader so the two stay in step.
 */
#include "controllers/dmf.h"

#include "common/messageservice.h"
#include "controllers/cardlistsync.h"
#include "controllers/driverresult.h"
#include "controllers/engine.h"
#include "controllers/journalreader.h"
#include "controllers/pendingbans.h"
#include "controllers/synclogwriter.h"
#include "controllers/uicall.h"
#include "controllers/zonesync.h"

namespace {

// Runs one operation with a fresh line writer; the failures it counted become the module's,
// also when the operation throws.
template <class F> auto counted(int& failures, ISyncLog* log, F&& fn)
{
    SyncLogWriter out(log);
    // Reset first, so a throw before any failure leaves 0 rather than the previous operation's
    // count.
    failures = 0;
    // A destructor rather than a line after fn: it also runs while an exception unwinds; declared
    // after out, it is destroyed first and still reads a live writer.
    struct Keep
    {
        int& failures;
        const SyncLogWriter& out;
        ~Keep() { failures = out.failures(); }
    } keep{failures, out};
    // The work's return value passes straight through, so counted returns whatever the lambda
    // returns: int, bool, a Result or nothing.
    return fn(out);
}

} // namespace

// The journal reader gets the same connection from the start; setDatabase keeps the two in step
// afterwards.
TDMF::TDMF(const QSqlDatabase& db) : m_db(db), m_journals(std::make_unique<JournalReader>(db)) {}

TDMF::~TDMF() = default;

void TDMF::setDatabase(const QSqlDatabase& db)
{
    m_db = db;
    m_journals->setDatabase(db);
}

void TDMF::setSpoolDir(const QString& dir)
{
    m_spoolDir = dir;
    m_journals->setSpoolDir(dir);
}

void TDMF::setGateway(DriverGateway* gateway)
{
    m_gateway = gateway;
    m_journals->setGateway(gateway);
}

std::unique_ptr<TDMF> TDMF::withDatabase(const QSqlDatabase& db) const
{
    // A fresh module on the given connection that copies only the gateway, spool dir and work
    // period; its m_failures starts at 0.
    auto other = std::make_unique<TDMF>(db);
    other->setGateway(m_gateway);
    // An empty spool dir is not passed on, so the new reader keeps its own default.
    if (!m_spoolDir.isEmpty())
        other->setSpoolDir(m_spoolDir);
    other->setWorkPeriod(m_workFrom, m_workTo);
    return other;
}

void TDMF::setWorkPeriod(const QDate& from, const QDate& to)
{
    m_workFrom = from;
    m_workTo = to;
}

bool TDMF::capacityStop(const std::optional<DeviceRepository::CapacityExcess>& excess)
{
    // No excess: nothing is shown and the load counts as not stopped.
    if (!excess)
        return false;
    const QString text = QStringLiteral("Количество загружаемых карт-(%1) превышает\n\r "
                                        "максимально допустимое для %2 (%3)")
                             .arg(excess->count)
                             .arg(excess->name)
                             .arg(excess->capacity);
    // A job on its own thread still asks on the operator's.
    UiCall::run([&text] { Msg::error(text); });
    return true;
}

// ---- devices

QString TDMF::DeviceNameOf(int deviceId)
{
    // A repository per call; it holds nothing but the connection.
    return DeviceRepository(m_db).nameOf(deviceId);
}

int TDMF::DeviceCodeOf(int deviceId)
{
    return DeviceRepository(m_db).codeOf(deviceId);
}

int TDMF::NextProductId()
{
    return DeviceRepository(m_db).nextProductId();
}

int TDMF::AddDevice(const NewDevice& d)
{
    return DeviceRepository(m_db).add(d);
}

DeviceRepository::RemoveResult TDMF::DeleteDevice(int deviceId, bool onlyAbsent)
{
    return DeviceRepository(m_db).remove(deviceId, onlyAbsent);
}

// ---- time zones

int TDMF::LoadDeviceZones(int deviceId, ISyncLog* log)
{
    // Reset here because a declined question returns before counted would reset it.
    m_failures = 0;
    ZoneSync zones(m_db);
    // The plan is built before anything is asked, so its name and deniesEverything can go into the
    // question.
    const ZoneSync::Plan plan = zones.plan(deviceId);
    // The question is the operator's: asked here, before anything is sent.
    if (plan.deniesEverything()) {
        const QString text =
            QStringLiteral("Для контроллера ") + plan.name + QStringLiteral("\n\r") +
            QStringLiteral("не были заполнены временные интервалы") + QStringLiteral("\n\r") +
            QStringLiteral(" вы желаете запретить доступ по всем временным зонам?");
        bool yes = false;
        UiCall::run([&] { yes = Msg::question(text); });
        // Declining sends nothing and reports 0, the same as a successful load.
        if (!yes)
            return DriverResult::Ok;
    }
    return counted(m_failures, log, [&](SyncLogWriter& out) {
        // The device's waiting bans go out before its zones, through the same writer, so their
        // failures are counted too.
        PendingBans(m_db).applyDevice(deviceId, out);
        return zones.send(plan, out);
    });
}

// ---- card lists

int TDMF::LoadDeviceCards(int deviceId, ISyncLog* log)
{
    const CardListSync::Result r = counted(m_failures, log, [&](SyncLogWriter& out) {
        return CardListSync(m_db).loadDevice(deviceId, out);
    });
    // 1 only for a capacity stop; failures of single controllers stay in the log and in
    // failures().
    return capacityStop(r.capacityExcess) ? 1 : 0;
}

bool TDMF::ReloadAllDevices(ISyncLog* log)
{
    const CardListSync::Result r = counted(
        m_failures, log, [&](SyncLogWriter& out) { return CardListSync(m_db).reloadAll(out); });
    return capacityStop(r.capacityExcess);
}

bool TDMF::SyncStaffCards(int staffId, ISyncLog* log)
{
    const CardListSync::Result r = counted(m_failures, log, [&](SyncLogWriter& out) {
        return CardListSync(m_db).syncStaff(staffId, out);
    });
    // Inverted against ReloadAllDevices: true means no capacity excess stopped the sync.
    return !capacityStop(r.capacityExcess);
}

bool TDMF::ProhibitCard(int cardId, ISyncLog* log)
{
    // The result is always true; failures show only in the log and in failures().
    counted(m_failures, log, [&](SyncLogWriter& out) {
        CardListSync sync(m_db);
        sync.prohibit(cardId, out);
        sync.checkPasses(out);
    });
    return true;
}

void TDMF::CheckPasses(ISyncLog* log)
{
    counted(m_failures, log, [&](SyncLogWriter& out) { CardListSync(m_db).checkPasses(out); });
}

// ---- event journals

void TDMF::ReadAllEvents(ISyncLog* log)
{
    counted(m_failures, log, [&](SyncLogWriter& out) {
        // Every controller the job reaches gets the bans it still owes first.
        PendingBans(m_db).apply(out);
        m_journals->readAll(out);
    });
}

bool TDMF::StoreEvents(ISyncLog* log)
{
    // The gateway's current event list: what the caller's ReadEventLog fetched.
    return counted(m_failures, log,
                   [&](SyncLogWriter& out) { return m_journals->storeEvents(EventList(), out); });
}

int TDMF::ReadAndStoreEvents(int controller, ISyncLog* log, QList<TEventRec>* read)
{
    return counted(m_failures, log, [&](SyncLogWriter& out) {
        // Only devices with waiting bans whose CODE equals the controller number get them: bans
        // waiting for devices 3 and 5 with codes 12 and 14, read from controller 12, send device
        // 3's only.
        PendingBans bans(m_db);
        QSet<int> reached;
        DeviceRepository devices(m_db);
        for (int id : bans.devices()) {
            try {
                if (devices.codeOf(id) == controller)
                    reached.insert(id);
            } catch (const SyncError&) {
                // A device row without a usable number is no controller to reach.
            }
        }
        // Skipped when no device matches, so no ban work runs for this controller.
        if (!reached.isEmpty())
            bans.apply(out, &reached);
        // The journal read's code is returned; ban failures show only in failures().
        return m_journals->readAndStore(controller, out, read);
    });
}

void TDMF::ReplaySpool(ISyncLog* log)
{
    counted(m_failures, log, [&](SyncLogWriter& out) { m_journals->replaySpool(out); });
}

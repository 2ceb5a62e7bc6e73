/*
 * Holds the simulated controllers and the table of driver commands, all guarded by one mutex.
 * issue queues a command with a due time and an effect, and finishIfDue runs that effect once, on
 * the first poll after it is due, unless the controller is hung. A thread-local owner set by
 * OwnerScope tags each command, so findOwn hides other owners' commands and issue enforces a
 * per-owner share. Card presentations decide an event from the card list, mode, zone intervals and
 * holiday bitmap, and log writes it with a global sequence into a journal bounded to the
 * configured capacity.
 */
#include "simulator/siminstallation.h"

#include <algorithm>

#include "controllers/drivercodec.h"

namespace {
// The owner of the calling thread; OwnerScope sets it and it stays 0 for in-process callers.
thread_local quint64 t_owner = 0;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

int fromBcd(quint8 b)
{
    // Packed decimal: 0x23 gives 23; nibbles above 9 are not checked.
    return (b >> 4) * 10 + (b & 0x0F);
}
} // namespace

quint32 SimInstallation::cardKey(int family, int number)
{
    // Family goes in bits 16..23 and the number in the low 16 bits; family 12 with number 345
    // gives 12 * 65536 + 345 = 786777. QMap ordering on this key sorts cards by family, then
    // number.
    return (quint32(family & 0xFF) << 16) | quint32(number & 0xFFFF);
}

SimInstallation::SimInstallation(const SimConfig& config)
    : m_delayMs(config.delayMs), m_journalCapacity(config.journalCapacity)
{
    for (const SimControllerConfig& cc : config.controllers) {
        Controller c;
        c.cfg = cc;
        c.zones = QByteArray(DriverCodec::ZoneBytes, '\0'); // whole day until zones are loaded
        // An all-zero bitmap means no holidays.
        c.holidays = QByteArray(DriverCodec::HolidayBytes, '\0');
        m_controllers.append(c);
    }
}

SimInstallation::Controller* SimInstallation::find(int device)
{
    for (Controller& c : m_controllers)
        if (c.cfg.number == device)
            return &c;
    return nullptr;
}

const SimInstallation::Controller* SimInstallation::find(int device) const
{
    // Shares the non-const search; nothing is modified through the cast.
    return const_cast<SimInstallation*>(this)->find(device);
}

QDateTime SimInstallation::clockOf(const Controller& c) const
{
    // Each controller clock is host local time shifted by its own offset.
    return QDateTime::currentDateTime().addMSecs(c.clockOffsetMs);
}

quint8 SimInstallation::stateOf(const Controller& c) const
{
    // Bit 1 is fault, 2 a non-empty journal and 4 an alarm on a model 1 controller; a faulty
    // controller with events gives 3.
    quint8 s = 0;
    if (c.fault)
        s |= 1;
    if (!c.journal.empty())
        s |= 2;
    if (c.alarm && c.cfg.model == 1)
        s |= 4;
    return s;
}

void SimInstallation::log(Controller& c, int type, int code, int family, int number)
{
    const QDateTime t = clockOf(c);
    Event e;
    // One counter serves all controllers, so seqs rise across the whole installation and
    // DelCommand can trim by comparing them.
    e.seq = m_nextSeq++;
    const int v[11] = {t.time().second(),
                       t.time().minute(),
                       t.time().hour(),
                       t.date().day(),
                       t.date().month(),
                       t.date().year(),
                       c.cfg.number,
                       type,
                       code,
                       family,
                       number};
    std::copy(v, v + 11, e.v);
    c.journal.push_back(e);
    // At capacity the oldest event is dropped for each new one.
    while (int(c.journal.size()) > m_journalCapacity)
        c.journal.pop_front();
}

// The previous owner is kept so that nested scopes restore it on exit.
SimInstallation::OwnerScope::OwnerScope(quint64 owner) : m_previous(t_owner)
{
    t_owner = owner;
}

SimInstallation::OwnerScope::~OwnerScope()
{
    t_owner = m_previous;
}

void SimInstallation::setOwnerShare(int commands)
{
    QMutexLocker lock(&m_mutex);
    // Clamped to 0..MaxLiveCommands; 0 turns the per-owner limit off.
    m_ownerShare = qBound(0, commands, MaxLiveCommands);
}

void SimInstallation::setFinishedLifetime(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_finishedLifetimeMs = qMax(0, ms);
}

void SimInstallation::dropOwner(quint64 owner)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_commands.begin(); it != m_commands.end();) {
        if (it->owner == owner) {
            it = m_commands.erase(it);
            ++m_dropped;
        } else {
            ++it;
        }
    }
}

SimInstallation::Command* SimInstallation::findOwn(int cmd)
{
    auto it = m_commands.find(cmd);
    // A command of another owner is treated as absent.
    if (it == m_commands.end() || it->owner != t_owner)
        return nullptr;
    return &*it;
}

void SimInstallation::expireFinished()
{
    const qint64 now = nowMs();
    for (auto it = m_commands.begin(); it != m_commands.end();) {
        // Due commands are finished first, which runs their effects, so they can age out in this
        // same pass.
        finishIfDue(*it);
        if (it->finished && now - it->finishedAt >= m_finishedLifetimeMs) {
            it = m_commands.erase(it);
            ++m_expired;
        } else {
            ++it;
        }
    }
}

int SimInstallation::issue(int& cmd, int device, std::function<int()> effect, bool journal)
{
    // The queue is full for this caller, or as a whole.
    if (m_commands.size() >= MaxLiveCommands)
        expireFinished();
    if (m_commands.size() >= MaxLiveCommands)
        return DriverResult::QueueFull;
    // The share applies only to named owners; owner 0 is bounded by the table alone.
    if (t_owner != 0 && m_ownerShare > 0) {
        int mine = 0;
        for (const Command& c : std::as_const(m_commands))
            mine += c.owner == t_owner;
        if (mine >= m_ownerShare) {
            expireFinished();
            mine = 0;
            for (const Command& c : std::as_const(m_commands))
                mine += c.owner == t_owner;
            if (mine >= m_ownerShare)
                return DriverResult::QueueFull;
        }
    }
    Command c;
    c.owner = t_owner;
    // The delay is read at issue, so setDelay changes only later commands.
    c.doneAt = nowMs() + m_delayMs;
    c.effect = std::move(effect);
    c.device = device;
    c.journal = journal;
    do {
        cmd = m_nextCmd++;
        // Handles wrap back to 1 on overflow, so 0 and negative handles are never issued, and
        // handles still in the table are skipped.
        if (m_nextCmd <= 0)
            m_nextCmd = 1;
    } while (m_commands.contains(cmd));
    m_commands.insert(cmd, c);
    m_peakCommands = qMax(m_peakCommands, int(m_commands.size()));
    return DriverResult::Ok;
}

void SimInstallation::finishIfDue(Command& c)
{
    if (c.finished || nowMs() < c.doneAt)
        return;
    // A hung controller holds its commands running indefinitely; device 0 and AllControllers are
    // not held.
    if (c.device != 0 && c.device != AllControllers) {
        if (const Controller* ctl = find(c.device); ctl && ctl->hung)
            return;
    }
    c.finished = true;
    c.finishedAt = nowMs();
    // A command without an effect completes with Ok.
    c.result = c.effect ? c.effect() : int(DriverResult::Ok);
}

bool SimInstallation::timeAllowed(const Controller& c, int zone) const
{
    const QDateTime now = clockOf(c);
    // Qt counts Monday 1 to Sunday 7; modulo 7 turns Sunday into 0.
    int day = now.date().dayOfWeek() % 7; // 0 = Sunday
    const int month = now.date().month() - 1, dom = now.date().day() - 1;
    // The holiday bitmap uses 4 bytes per month and one bit per day: 10 March is month 2, day 9,
    // so byte 9, bit 1.
    const quint8 holidayByte = quint8(c.holidays[month * 4 + dom / 8]);
    if ((holidayByte >> (dom % 8)) & 1)
        day = 0; // holidays follow the Sunday intervals
    const int minutes = now.time().hour() * 60 + now.time().minute();
    for (int j = 0; j < 3; ++j) {
        // Zones hold 7 days, 8 zones and 3 intervals of 4 bytes each, 672 bytes in all.
        const int k = ((day * 8 + zone) * 3 + j) * 4;
        const quint8 b[4] = {quint8(c.zones[k]), quint8(c.zones[k + 1]), quint8(c.zones[k + 2]),
                             quint8(c.zones[k + 3])};
        // An all-0xFF interval is unused; an all-zero one covers the whole day.
        if (b[0] == 0xFF && b[1] == 0xFF && b[2] == 0xFF && b[3] == 0xFF)
            continue;
        if (!b[0] && !b[1] && !b[2] && !b[3])
            return true;
        const int from = fromBcd(b[0]) * 60 + fromBcd(b[1]);
        const int to = fromBcd(b[2]) * 60 + fromBcd(b[3]);
        // Both ends are inclusive: BCD 08 30 17 45 admits minutes 510 through 1065, that is 08:30
        // to 17:45.
        if (minutes >= from && minutes <= to)
            return true;
    }
    return false;
}

int SimInstallation::presentCard(int device, int reader, int family, int number, int* eventCode)
{
    return onController(device, reader == 1 || reader == 2, [&](Controller& c) {
        const bool second = reader == 2;
        int code;
        auto it = c.cards.constFind(cardKey(family, number));
        // Access byte: bits 0..1 are the kind, bit 2 means any time and bits 3..5 the zone. The
        // checks run in order: mode 1 passes any card, known or not; then an unknown card or kind
        // 1 is a place violation; then mode 2 refuses; then guard mode 4 disarms on kind 2;
        // otherwise the time zone decides.
        if (c.mode == 1) {
            code = second ? Ev::CardPass2 : Ev::CardPass1;
        } else if (it == c.cards.constEnd() || (*it & 0x03) == 1) {
            code = second ? Ev::PlaceViolation2 : Ev::PlaceViolation1;
        } else if (c.mode == 2) {
            code = Ev::ClosedViolation;
        } else if (c.mode == 4) {
            if ((*it & 0x03) == 2) {
                // Disarming switches the controller to mode 3 and logs LocalDisarm instead of a
                // pass.
                c.mode = 3;
                code = Ev::LocalDisarm;
            } else {
                code = Ev::GuardViolation;
            }
        } else {
            const bool freeZone = *it & 0x04;
            if (freeZone || timeAllowed(c, (*it >> 3) & 0x07))
                code = second ? Ev::CardPass2 : Ev::CardPass1;
            else
                code = second ? Ev::TimeViolation2 : Ev::TimeViolation1;
        }
        log(c, CardEvent, code, family, number & 0xFFFF);
        if (eventCode)
            *eventCode = code;
        return DriverResult::Ok;
    });
}

int SimInstallation::pressExit(int device, int reader)
{
    return onController(device, reader == 1 || reader == 2, [&](Controller& c) {
        log(c, PlainEvent, reader == 1 ? Ev::ConsolePass1 : Ev::ConsolePass2);
        return DriverResult::Ok;
    });
}

int SimInstallation::forceDoor(int device, int reader)
{
    return onController(device, reader == 1 || reader == 2, [&](Controller& c) {
        log(c, PlainEvent, reader == 1 ? Ev::ForcedPass1 : Ev::ForcedPass2);
        // Only model 1 controllers raise the door alarm; the others log only the forced pass.
        if (c.cfg.model == 1) {
            c.alarm = true;
            log(c, PlainEvent, Ev::DoorAlarm);
        }
        return DriverResult::Ok;
    });
}

int SimInstallation::setFault(int device, bool on)
{
    return onController(device, [&](Controller& c) {
        c.fault = on;
        return DriverResult::Ok;
    });
}

int SimInstallation::setHung(int device, bool on)
{
    return onController(device, [&](Controller& c) {
        c.hung = on;
        return DriverResult::Ok;
    });
}

int SimInstallation::fillJournal(int device, int n)
{
    return onController(device, n >= 0, [&](Controller& c) {
        // n is capped at the journal capacity; families cycle over 1..200 and numbers over
        // 1..60000, alternating readers.
        const int count = qMin(n, m_journalCapacity);
        for (int i = 0; i < count; ++i)
            log(c, CardEvent, i % 2 ? Ev::CardPass2 : Ev::CardPass1, 1 + i % 200, 1 + i % 60000);
        return DriverResult::Ok;
    });
}

int SimInstallation::setClock(int device, const QDateTime& time)
{
    return onController(device, time.isValid(), [&](Controller& c) {
        // The offset makes the clock start at the given time and then run with the host clock.
        c.clockOffsetMs = QDateTime::currentDateTime().msecsTo(time);
        return DriverResult::Ok;
    });
}

int SimInstallation::addRawEvent(int device, const QVector<qint32>& values)
{
    return onController(device, values.size() == DriverCodec::EventInts, [&](Controller& c) {
        Event e;
        e.seq = m_nextSeq++;
        // The values bypass log, so no field is checked; capacity trimming and the seq counter are
        // the same as in log.
        std::copy(values.begin(), values.end(), e.v);
        c.journal.push_back(e);
        while (int(c.journal.size()) > m_journalCapacity)
            c.journal.pop_front();
        return DriverResult::Ok;
    });
}

int SimInstallation::cardsOf(int device, QStringList& lines) const
{
    return onController(device, [&](const Controller& c) {
        lines.clear();
        for (auto it = c.cards.constBegin(); it != c.cards.constEnd(); ++it)
            lines << QStringLiteral("%1 %2 %3").arg(it.key() >> 16).arg(it.key() & 0xFFFF).arg(*it);
        return DriverResult::Ok;
    });
}

int SimInstallation::paramsOf(int device, QString& text) const
{
    return onController(device, [&](const Controller& c) {
        text =
            QStringLiteral("open=%1 unblock=%2 signal=%3 direction=%4 zonecontrol=%5 reserved=%6")
                .arg(c.params[0])
                .arg(c.params[1])
                .arg(c.params[2])
                .arg(c.params[3])
                .arg(c.params[4])
                .arg(c.params[5]);
        return DriverResult::Ok;
    });
}

int SimInstallation::zonesOf(int device, QStringList& lines) const
{
    return onController(device, [&](const Controller& c) {
        lines.clear();
        for (int day = 0; day < 7; ++day) {
            for (int zone = 0; zone < 8; ++zone) {
                for (int j = 0; j < 3; ++j) {
                    const int k = ((day * 8 + zone) * 3 + j) * 4;
                    const quint8 b[4] = {quint8(c.zones[k]), quint8(c.zones[k + 1]),
                                         quint8(c.zones[k + 2]), quint8(c.zones[k + 3])};
                    if (b[0] == 0xFF && b[1] == 0xFF && b[2] == 0xFF && b[3] == 0xFF)
                        continue;
                    const QString head =
                        QStringLiteral("%1 %2 %3 ").arg(day == 0 ? 7 : day).arg(zone).arg(j);
                    if (!b[0] && !b[1] && !b[2] && !b[3])
                        lines << head + QStringLiteral("whole");
                    else
                        lines << head + QStringLiteral("%1:%2-%3:%4")
                                            .arg(fromBcd(b[0]), 2, 10, QLatin1Char('0'))
                                            .arg(fromBcd(b[1]), 2, 10, QLatin1Char('0'))
                                            .arg(fromBcd(b[2]), 2, 10, QLatin1Char('0'))
                                            .arg(fromBcd(b[3]), 2, 10, QLatin1Char('0'));
                }
            }
        }
        std::sort(lines.begin(), lines.end());
        return DriverResult::Ok;
    });
}

int SimInstallation::holidaysOf(int device, QStringList& lines) const
{
    return onController(device, [&](const Controller& c) {
        lines.clear();
        for (int month = 0; month < 12; ++month)
            for (int dom = 0; dom < 32; ++dom)
                if ((quint8(c.holidays[month * 4 + dom / 8]) >> (dom % 8)) & 1)
                    lines << QStringLiteral("%1.%2")
                                 .arg(dom + 1, 2, 10, QLatin1Char('0'))
                                 .arg(month + 1, 2, 10, QLatin1Char('0'));
        return DriverResult::Ok;
    });
}

void SimInstallation::setDelay(int ms)
{
    QMutexLocker lock(&m_mutex);
    // Clamped to 0..600000 ms.
    m_delayMs = qBound(0, ms, 600000);
}

int SimInstallation::deletedCommands() const
{
    QMutexLocker lock(&m_mutex);
    return m_deleted;
}

int SimInstallation::peakCommands() const
{
    QMutexLocker lock(&m_mutex);
    return m_peakCommands;
}

int SimInstallation::droppedCommands() const
{
    QMutexLocker lock(&m_mutex);
    return m_dropped;
}

int SimInstallation::expiredCommands() const
{
    QMutexLocker lock(&m_mutex);
    return m_expired;
}

int SimInstallation::liveCommands() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_commands.size());
}

int SimInstallation::journalSize(int device) const
{
    QMutexLocker lock(&m_mutex);
    const Controller* c = find(device);
    // -1 marks an unknown device.
    return c ? int(c->journal.size()) : -1;
}

QStringList SimInstallation::describe() const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const Controller& c : m_controllers)
        out << QStringLiteral("%1 model=%2 capacity=%3 mode=%4 state=%5 cards=%6 journal=%7")
                   .arg(c.cfg.number)
                   .arg(c.cfg.model)
                   .arg(c.cfg.capacity)
                   .arg(c.mode)
                   .arg(stateOf(c))
                   .arg(c.cards.size())
                   .arg(c.journal.size());
    return out;
}

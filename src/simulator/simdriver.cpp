/*
 * Implements the driver interface on the simulated installation. Calls that only look at or load a
 * controller act at once under the lock, while the others queue a command through issue and return
 * its handle. The command's effect runs later, when finishIfDue finds it due during a poll, so
 * callers poll d77_GetCommandState and then call d77_DelCommand. A journal read takes three steps:
 * d77_GetRegJornal snapshots the journal when its command completes, d77_GetEventList hands the
 * events out, and d77_DelCommand removes from the controller only the events that were handed out.
 */
#include "simulator/simdriver.h"

#include <algorithm>

#include "controllers/drivercodec.h"
#include "simulator/simcontrol.h"

using namespace DriverResult;

SimDriver::SimDriver(const SimConfig& config) : SimInstallation(config) {}

int SimDriver::d77_SetPortNumber(int& port)
{
    QMutexLocker lock(&m_mutex);
    // Only the range is checked; no port is opened, so any number from 1 to 255 succeeds.
    return port >= 1 && port <= 255 ? Ok : PortOpenFailed;
}

int SimDriver::d77_CloseComPort()
{
    return Ok;
}

int SimDriver::d77_Autoconfig(int& cmd)
{
    QMutexLocker lock(&m_mutex);
    // Device 0 is not a controller, so finishIfDue never holds this command back for a hung
    // controller.
    return issue(cmd, 0, [] { return Ok; });
}

int SimDriver::d77_GetCommandState(int& cmd)
{
    QMutexLocker lock(&m_mutex);
    // Another owner's handle is reported as BadCommand, exactly like a handle that never existed.
    Command* it = findOwn(cmd);
    if (!it)
        return BadCommand;
    // Completion is lazy: the effect runs here on the first poll after doneAt, not on a timer.
    finishIfDue(*it);
    return it->finished ? it->result : Running;
}

int SimDriver::d77_DelCommand(int& cmd)
{
    QMutexLocker lock(&m_mutex);
    if (!findOwn(cmd))
        return BadCommand;
    auto it = m_commands.find(cmd);
    // A journal leaves the controller only once the console is done with the command.
    if (it->journal && it->listDelivered && it->lastSeq >= 0) {
        if (Controller* c = find(it->device))
            while (!c->journal.empty() && c->journal.front().seq <= it->lastSeq)
                c->journal.pop_front();
    }
    if (it->journal) {
        // The emptied arrays are parked for the next d77_GetRegJornal, which moves them into its
        // own command.
        m_spareEvents = std::move(it->events);
        m_spareEvents.resize(0);
        m_spareSeqs = std::move(it->seqs);
        m_spareSeqs.resize(0);
    }
    m_commands.erase(it);
    ++m_deleted;
    return Ok;
}

int SimDriver::d77_GetDriverList(int& cmd, QByteArray& list, int& count)
{
    QMutexLocker lock(&m_mutex);
    // A cmd of 0 asks for the list without a command; issue never hands out 0 as a handle.
    if (cmd != 0) {
        Command* it = findOwn(cmd);
        if (!it)
            return BadCommand;
        finishIfDue(*it);
        if (!it->finished)
            return CommandFailed;
    }
    QList<TDriverRec> recs;
    for (const Controller& c : m_controllers)
        recs.append({c.cfg.number, quint8(c.cfg.model), stateOf(c), c.mode});
    const QByteArray encoded = DriverCodec::encodeDriverList(recs);
    // The caller's buffer is grown when too small but never shrunk, so bytes past the encoding
    // keep their old values.
    if (list.size() < encoded.size())
        list.resize(encoded.size());
    std::copy(encoded.begin(), encoded.end(), list.begin());
    count = qMin(int(recs.size()), DriverCodec::MaxControllers);
    return Ok;
}

int SimDriver::d77_sendDriverParam(int& device, quint8& openTime, quint8& unblockTime,
                                   quint8& signalFlags, quint8& directionFlags, quint8& zoneControl,
                                   quint8& reserved, int& cmd)
{
    const int dev = device;
    // The sixth byte is stored as 0 whatever reserved holds.
    const quint8 p[6] = {openTime, unblockTime, signalFlags, directionFlags, zoneControl, reserved};
    return onController(dev, [&](Controller&) {
        return issue(cmd, dev, [this, dev, p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3], p4 = p[4]] {
            Controller* c = find(dev);
            const quint8 v[6] = {p0, p1, p2, p3, p4, 0};
            std::copy(v, v + 6, c->params);
            // Fault is cleared when the command completes, not when it is issued.
            c->fault = false; // fresh parameters bring a faulty controller back
            return Ok;
        });
    });
}

int SimDriver::d77_SetMode(int& device, quint8& mode, int& cmd)
{
    const int dev = device;
    const quint8 m = mode;
    // Modes outside 1..4 give BadCommand before any command is queued.
    return onController(dev, m >= 1 && m <= 4, [&](Controller&) {
        return issue(cmd, dev, [this, dev, m] {
            Controller* c = find(dev);
            // The fault is checked at completion, so a fault set after issuing still yields
            // NoAnswer.
            if (c->fault)
                return NoAnswer;
            c->mode = m;
            // Indexed by mode: 1 logs OperatorUnblock, 2 OperatorBlock, 3 OperatorNormal, 4
            // OperatorGuard; index 0 is never reached.
            static const int codes[5] = {0, Ev::OperatorUnblock, Ev::OperatorBlock,
                                         Ev::OperatorNormal, Ev::OperatorGuard};
            log(*c, PlainEvent, codes[m]);
            return Ok;
        });
    });
}

int SimDriver::d77_RiaseAlarm(int& device, int& cmd)
{
    QMutexLocker lock(&m_mutex);
    // AllControllers (65535) addresses every controller, and no single controller has to exist for
    // it.
    if (device != AllControllers && !find(device))
        return BadController;
    const int dev = device;
    return issue(cmd, dev, [this, dev] {
        // Only model 1 controllers can hold an alarm; on the others the command still succeeds and
        // changes nothing.
        for (Controller& c : m_controllers)
            if ((dev == AllControllers || c.cfg.number == dev) && c.cfg.model == 1)
                c.alarm = true;
        return Ok;
    });
}

int SimDriver::d77_DropAlarm(int& device, int& cmd)
{
    QMutexLocker lock(&m_mutex);
    if (device != AllControllers && !find(device))
        return BadController;
    const int dev = device;
    return issue(cmd, dev, [this, dev] {
        for (Controller& c : m_controllers) {
            // Only controllers that had an alarm log AlarmDropped, so dropping twice logs once.
            if ((dev == AllControllers || c.cfg.number == dev) && c.alarm) {
                c.alarm = false;
                log(c, PlainEvent, Ev::AlarmDropped);
            }
        }
        return Ok;
    });
}

int SimDriver::d77_SendCardList(int& device, QByteArray& cards, int count, int& cmd)
{
    const int dev = device;
    // Each card takes 4 bytes; the product is computed in 64 bits so a huge count cannot wrap past
    // the size check.
    const bool valid = count >= 0 && qint64(count) * 4 <= cards.size();
    return onController(dev, valid, [&](Controller&) {
        QMap<quint32, quint8> list;
        for (int i = 0; i < count; ++i) {
            // Card layout: bytes 0 and 1 are the number, low byte first, byte 2 the family and
            // byte 3 the access byte. Repeated keys keep the last access byte.
            const int number = quint8(cards[4 * i]) | (quint8(cards[4 * i + 1]) << 8);
            list.insert(cardKey(quint8(cards[4 * i + 2]), number), quint8(cards[4 * i + 3]));
        }
        return issue(cmd, dev, [this, dev, list] {
            Controller* c = find(dev);
            if (c->fault)
                return NoAnswer;
            // Capacity is compared with the deduplicated list at completion; a list that is too
            // long leaves the old list in place.
            if (list.size() > c->cfg.capacity)
                return CommandFailed;
            c->cards = list;
            return Ok;
        });
    });
}

int SimDriver::d77_ClearCardList(int& device, int& cmd)
{
    const int dev = device;
    return onController(dev, [&](Controller&) {
        return issue(cmd, dev, [this, dev] {
            Controller* c = find(dev);
            if (c->fault)
                return NoAnswer;
            c->cards.clear();
            return Ok;
        });
    });
}

int SimDriver::d77_ChangeCardMode(int& device, quint8& cardFamily, int& cardNumber,
                                  quint8& accessByte, int& cmd)
{
    const int dev = device;
    const quint32 key = cardKey(cardFamily, cardNumber);
    const quint8 access = accessByte;
    return onController(dev, [&](Controller&) {
        return issue(cmd, dev, [this, dev, key, access] {
            Controller* c = find(dev);
            if (c->fault)
                return NoAnswer;
            // Changing a card already held is allowed even at capacity; only a new card needs a
            // free place.
            if (!c->cards.contains(key) && c->cards.size() >= c->cfg.capacity)
                return CommandFailed;
            c->cards.insert(key, access);
            return Ok;
        });
    });
}

int SimDriver::d77_GetDriveState(int& device, quint8& state, quint8& mode)
{
    // Answers at once from the model with no command, using the same state bits as the driver
    // list.
    return onController(device, [&](Controller& c) {
        state = stateOf(c);
        mode = c.mode;
        return Ok;
    });
}

int SimDriver::d77_GetRegJornal(int& cmd, int& device)
{
    const int dev = device;
    return onController(dev, [&](Controller&) {
        // The effect is attached after issue, since it has to find its own command by the handle
        // that issue only now assigns.
        const int rc = issue(cmd, dev, nullptr, true);
        if (rc != Ok)
            return rc;
        const int handle = cmd;
        m_commands[handle].effect = [this, dev, handle] {
            Controller* c = find(dev);
            Command& me = m_commands[handle];
            // The snapshot is taken at completion and holds at most MaxEvents of the oldest
            // events; nothing leaves the journal here.
            const int n = qMin(int(c->journal.size()), DriverCodec::MaxEvents);
            me.events = std::move(m_spareEvents);
            me.seqs = std::move(m_spareSeqs);
            me.events.resize(n * DriverCodec::EventInts);
            me.seqs.reserve(n);
            for (int i = 0; i < n; ++i) {
                const Event& e = c->journal[i];
                std::copy(e.v, e.v + 11, me.events.begin() + i * DriverCodec::EventInts);
                me.seqs.append(e.seq);
            }
            return int(Ok);
        };
        return int(Ok);
    });
}

int SimDriver::d77_GetEventList(int& cmd, QVector<qint32>& events, int& count)
{
    QMutexLocker lock(&m_mutex);
    Command* it = findOwn(cmd);
    if (!it || !it->journal)
        return BadCommand;
    finishIfDue(*it);
    if (!it->finished)
        return CommandFailed;
    // The caller's vector decides how many events fit; for example, 5 events in the snapshot and
    // room for 3 gives count 3.
    const int room = int(events.size()) / DriverCodec::EventInts;
    const int n = qMin(int(it->events.size()) / DriverCodec::EventInts, room);
    std::copy(it->events.begin(), it->events.begin() + n * DriverCodec::EventInts, events.begin());
    count = n;
    // Only what was handed out is forgotten on delete.
    it->lastSeq = n > 0 ? it->seqs[n - 1] : -1;
    it->listDelivered = true;
    return Ok;
}

int SimDriver::d77_SetTime()
{
    QMutexLocker lock(&m_mutex);
    // Zero offsets make every controller clock follow the host clock again.
    for (Controller& c : m_controllers)
        c.clockOffsetMs = 0;
    return Ok;
}

int SimDriver::d77_AllowCard(int& device, int& cardNumber, int& cardFamily, int& direction,
                             int& spare)
{
    return onController(device, [&](Controller& c) {
        // Logged immediately as a console pass: direction 0 is reader 1 and any other value reader
        // 2.
        log(c, PlainEvent, direction == 0 ? Ev::ConsolePass1 : Ev::ConsolePass2);
        return Ok;
    });
}

int SimDriver::d77_SendZoneList(int& device, QByteArray& intervals, int size, int& spare)
{
    // The interval table must be exactly ZoneBytes long; it replaces the old one at once, with no
    // command.
    const bool valid = size == DriverCodec::ZoneBytes && intervals.size() >= size;
    return onController(device, valid, [&](Controller& c) {
        c.zones = intervals.left(size);
        return Ok;
    });
}

int SimDriver::d77_SendHoley(int& device, QByteArray& bitmap, int size, int& spare)
{
    const bool valid = size == DriverCodec::HolidayBytes && bitmap.size() >= size;
    return onController(device, valid, [&](Controller& c) {
        c.holidays = bitmap.left(size);
        return Ok;
    });
}

int SimDriver::control(const QStringList& args, QString& text)
{
    // A fresh SimControl is built on this installation for each call and holds no state between
    // calls.
    return SimControl(*this).run(args, text);
}

#include "controllers/simdriver.h"

#include <QFileInfo>

#include "common/inifile.h"
#include "controllers/drivercodec.h"

namespace {
constexpr int AllControllers = 65535;
thread_local quint64 t_owner = 0;

// Hardware event codes of the controllers.
namespace Ev {
constexpr int OperatorBlock = 1, OperatorUnblock = 2, OperatorNormal = 3, OperatorGuard = 4;
constexpr int DoorAlarm = 5, AlarmDropped = 6, ConsolePass1 = 7, ConsolePass2 = 39;
constexpr int ForcedPass1 = 8, ForcedPass2 = 40;
constexpr int CardPass1 = 65, CardPass2 = 97, LocalDisarm = 67, ClosedViolation = 68;
constexpr int GuardViolation = 69, TimeViolation1 = 71, TimeViolation2 = 103;
constexpr int PlaceViolation1 = 72, PlaceViolation2 = 104;
} // namespace Ev
constexpr int CardEvent = 0, PlainEvent = 1;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

int fromBcd(quint8 b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}

quint32 cardKey(int family, int number)
{
    return (quint32(family & 0xFF) << 16) | quint32(number & 0xFFFF);
}
} // namespace

SimConfig SimConfig::demo()
{
    SimConfig c;
    c.controllers = {{1, 1, 1000}, {2, 2, 2000}, {3, 3, 2000}, {4, 1, 1000}, {5, 5, 2000}};
    return c;
}

bool SimConfig::load(const QString& path, SimConfig& config, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QFileInfo::exists(path))
        return fail(QStringLiteral("Нет файла конфигурации %1").arg(path));
    IniFile ini(path);
    SimConfig c;
    c.delayMs =
        qBound(0, ini.readInteger(QStringLiteral("Driver"), QStringLiteral("Delay"), 200), 600000);
    c.journalCapacity = qBound(
        1, ini.readInteger(QStringLiteral("Driver"), QStringLiteral("JournalCapacity"), 4000),
        DriverCodec::MaxEvents);
    QList<int> seen;
    for (const QString& s : ini.sections()) {
        if (!s.startsWith(QLatin1String("controller"), Qt::CaseInsensitive))
            continue;
        SimControllerConfig cc;
        cc.number = ini.readInteger(s, QStringLiteral("Number"), 0);
        cc.model = ini.readInteger(s, QStringLiteral("Model"), 0);
        cc.capacity = ini.readInteger(s, QStringLiteral("Capacity"), cc.model == 1 ? 1000 : 2000);
        if (cc.number < 1 || cc.number > 65534 || seen.contains(cc.number))
            return fail(QStringLiteral("Неверный номер контроллера в разделе [%1]").arg(s));
        if (cc.model < 1 || cc.model > 5)
            return fail(QStringLiteral("Неверная модель контроллера в разделе [%1]").arg(s));
        if (cc.capacity < 1 || cc.capacity > 16383)
            return fail(QStringLiteral("Неверная емкость контроллера в разделе [%1]").arg(s));
        seen.append(cc.number);
        c.controllers.append(cc);
    }
    if (c.controllers.isEmpty())
        return fail(QStringLiteral("В конфигурации нет контроллеров"));
    if (c.controllers.size() > DriverCodec::MaxControllers)
        return fail(QStringLiteral("В конфигурации больше %1 контроллеров")
                        .arg(DriverCodec::MaxControllers));
    config = c;
    return true;
}

SimDriver::SimDriver(const SimConfig& config)
    : m_delayMs(config.delayMs), m_journalCapacity(config.journalCapacity)
{
    for (const SimControllerConfig& cc : config.controllers) {
        Controller c;
        c.cfg = cc;
        c.zones = QByteArray(DriverCodec::ZoneBytes, '\0'); // whole day until zones are loaded
        c.holidays = QByteArray(DriverCodec::HolidayBytes, '\0');
        m_controllers.append(c);
    }
}

SimDriver::Controller* SimDriver::find(int device)
{
    for (Controller& c : m_controllers)
        if (c.cfg.number == device)
            return &c;
    return nullptr;
}

const SimDriver::Controller* SimDriver::find(int device) const
{
    return const_cast<SimDriver*>(this)->find(device);
}

QDateTime SimDriver::clockOf(const Controller& c) const
{
    return QDateTime::currentDateTime().addMSecs(c.clockOffsetMs);
}

quint8 SimDriver::stateOf(const Controller& c) const
{
    quint8 s = 0;
    if (c.fault)
        s |= 1;
    if (!c.journal.empty())
        s |= 2;
    if (c.alarm && c.cfg.model == 1)
        s |= 4;
    return s;
}

void SimDriver::log(Controller& c, int type, int code, int family, int number)
{
    const QDateTime t = clockOf(c);
    Event e;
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
    while (int(c.journal.size()) > m_journalCapacity)
        c.journal.pop_front();
}

SimDriver::OwnerScope::OwnerScope(quint64 owner) : m_previous(t_owner)
{
    t_owner = owner;
}

SimDriver::OwnerScope::~OwnerScope()
{
    t_owner = m_previous;
}

void SimDriver::setOwnerShare(int commands)
{
    QMutexLocker lock(&m_mutex);
    m_ownerShare = qBound(0, commands, MaxLiveCommands);
}

void SimDriver::setFinishedLifetime(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_finishedLifetimeMs = qMax(0, ms);
}

void SimDriver::dropOwner(quint64 owner)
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

SimDriver::Command* SimDriver::findOwn(int cmd)
{
    auto it = m_commands.find(cmd);
    if (it == m_commands.end() || it->owner != t_owner)
        return nullptr;
    return &*it;
}

void SimDriver::expireFinished()
{
    const qint64 now = nowMs();
    for (auto it = m_commands.begin(); it != m_commands.end();) {
        finishIfDue(*it);
        if (it->finished && now - it->finishedAt >= m_finishedLifetimeMs) {
            it = m_commands.erase(it);
            ++m_expired;
        } else {
            ++it;
        }
    }
}

int SimDriver::issue(int& cmd, int device, std::function<int()> effect, bool journal)
{
    // 11: the queue is full (for this caller, or as a whole).
    if (m_commands.size() >= MaxLiveCommands)
        expireFinished();
    if (m_commands.size() >= MaxLiveCommands)
        return 11;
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
                return 11;
        }
    }
    Command c;
    c.owner = t_owner;
    c.doneAt = nowMs() + m_delayMs;
    c.effect = std::move(effect);
    c.device = device;
    c.journal = journal;
    do {
        cmd = m_nextCmd++;
        if (m_nextCmd <= 0)
            m_nextCmd = 1;
    } while (m_commands.contains(cmd));
    m_commands.insert(cmd, c);
    m_peakCommands = qMax(m_peakCommands, int(m_commands.size()));
    return 0;
}

void SimDriver::finishIfDue(Command& c)
{
    if (c.finished || nowMs() < c.doneAt)
        return;
    if (c.device != 0 && c.device != AllControllers) {
        if (const Controller* ctl = find(c.device); ctl && ctl->hung)
            return;
    }
    c.finished = true;
    c.finishedAt = nowMs();
    c.result = c.effect ? c.effect() : 0;
}

int SimDriver::d77_SetPortNumber(int& port)
{
    QMutexLocker lock(&m_mutex);
    return port >= 1 && port <= 255 ? 0 : 4;
}

int SimDriver::d77_CloseComPort()
{
    return 0;
}

int SimDriver::d77_Autoconfig(int& cmd)
{
    QMutexLocker lock(&m_mutex);
    return issue(cmd, 0, [] { return 0; });
}

int SimDriver::d77_GetCommandState(int& cmd)
{
    QMutexLocker lock(&m_mutex);
    Command* it = findOwn(cmd);
    if (!it)
        return 12;
    finishIfDue(*it);
    return it->finished ? it->result : -1;
}

int SimDriver::d77_DelCommand(int& cmd)
{
    QMutexLocker lock(&m_mutex);
    if (!findOwn(cmd))
        return 12;
    auto it = m_commands.find(cmd);
    // A journal leaves the controller only once the console is done with the command.
    if (it->journal && it->listDelivered && it->lastSeq >= 0) {
        if (Controller* c = find(it->device))
            while (!c->journal.empty() && c->journal.front().seq <= it->lastSeq)
                c->journal.pop_front();
    }
    if (it->journal) {
        m_spareEvents = std::move(it->events);
        m_spareEvents.resize(0);
        m_spareSeqs = std::move(it->seqs);
        m_spareSeqs.resize(0);
    }
    m_commands.erase(it);
    ++m_deleted;
    return 0;
}

int SimDriver::d77_GetDriverList(int& cmd, QByteArray& list, int& count)
{
    QMutexLocker lock(&m_mutex);
    if (cmd != 0) {
        Command* it = findOwn(cmd);
        if (!it)
            return 12;
        finishIfDue(*it);
        if (!it->finished)
            return 13;
    }
    QList<TDriverRec> recs;
    for (const Controller& c : m_controllers)
        recs.append({c.cfg.number, quint8(c.cfg.model), stateOf(c), c.mode});
    const QByteArray encoded = DriverCodec::encodeDriverList(recs);
    if (list.size() < encoded.size())
        list.resize(encoded.size());
    std::copy(encoded.begin(), encoded.end(), list.begin());
    count = qMin(int(recs.size()), DriverCodec::MaxControllers);
    return 0;
}

int SimDriver::d77_sendDriverParam(int& device, quint8& openTime, quint8& unblockTime,
                                   quint8& signalFlags, quint8& directionFlags, quint8& zoneControl,
                                   quint8& reserved, int& cmd)
{
    QMutexLocker lock(&m_mutex);
    if (!find(device))
        return 20;
    const quint8 p[6] = {openTime, unblockTime, signalFlags, directionFlags, zoneControl, reserved};
    const int dev = device;
    return issue(cmd, dev, [this, dev, p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3], p4 = p[4]] {
        Controller* c = find(dev);
        const quint8 v[6] = {p0, p1, p2, p3, p4, 0};
        std::copy(v, v + 6, c->params);
        c->fault = false; // fresh parameters bring a faulty controller back
        return 0;
    });
}

int SimDriver::d77_SetMode(int& device, quint8& mode, int& cmd)
{
    QMutexLocker lock(&m_mutex);
    if (!find(device))
        return 20;
    if (mode < 1 || mode > 4)
        return 12;
    const int dev = device;
    const quint8 m = mode;
    return issue(cmd, dev, [this, dev, m] {
        Controller* c = find(dev);
        if (c->fault)
            return 21;
        c->mode = m;
        static const int codes[5] = {0, Ev::OperatorUnblock, Ev::OperatorBlock, Ev::OperatorNormal,
                                     Ev::OperatorGuard};
        log(*c, PlainEvent, codes[m]);
        return 0;
    });
}

int SimDriver::d77_RiaseAlarm(int& device, int& cmd)
{
    QMutexLocker lock(&m_mutex);
    if (device != AllControllers && !find(device))
        return 20;
    const int dev = device;
    return issue(cmd, dev, [this, dev] {
        for (Controller& c : m_controllers)
            if ((dev == AllControllers || c.cfg.number == dev) && c.cfg.model == 1)
                c.alarm = true;
        return 0;
    });
}

int SimDriver::d77_DropAlarm(int& device, int& cmd)
{
    QMutexLocker lock(&m_mutex);
    if (device != AllControllers && !find(device))
        return 20;
    const int dev = device;
    return issue(cmd, dev, [this, dev] {
        for (Controller& c : m_controllers) {
            if ((dev == AllControllers || c.cfg.number == dev) && c.alarm) {
                c.alarm = false;
                log(c, PlainEvent, Ev::AlarmDropped);
            }
        }
        return 0;
    });
}

int SimDriver::d77_SendCardList(int& device, QByteArray& cards, int count, int& cmd)
{
    QMutexLocker lock(&m_mutex);
    Controller* c = find(device);
    if (!c)
        return 20;
    if (count < 0 || qint64(count) * 4 > cards.size())
        return 12;
    QMap<quint32, quint8> list;
    for (int i = 0; i < count; ++i) {
        const int number = quint8(cards[4 * i]) | (quint8(cards[4 * i + 1]) << 8);
        list.insert(cardKey(quint8(cards[4 * i + 2]), number), quint8(cards[4 * i + 3]));
    }
    const int dev = device;
    return issue(cmd, dev, [this, dev, list] {
        Controller* c = find(dev);
        if (c->fault)
            return 21;
        if (list.size() > c->cfg.capacity)
            return 13;
        c->cards = list;
        return 0;
    });
}

int SimDriver::d77_ClearCardList(int& device, int& cmd)
{
    QMutexLocker lock(&m_mutex);
    if (!find(device))
        return 20;
    const int dev = device;
    return issue(cmd, dev, [this, dev] {
        Controller* c = find(dev);
        if (c->fault)
            return 21;
        c->cards.clear();
        return 0;
    });
}

int SimDriver::d77_ChangeCardMode(int& device, quint8& cardFamily, int& cardNumber,
                                  quint8& accessByte, int& cmd)
{
    QMutexLocker lock(&m_mutex);
    if (!find(device))
        return 20;
    const int dev = device;
    const quint32 key = cardKey(cardFamily, cardNumber);
    const quint8 access = accessByte;
    return issue(cmd, dev, [this, dev, key, access] {
        Controller* c = find(dev);
        if (c->fault)
            return 21;
        if (!c->cards.contains(key) && c->cards.size() >= c->cfg.capacity)
            return 13;
        c->cards.insert(key, access);
        return 0;
    });
}

int SimDriver::d77_GetDriveState(int& device, quint8& state, quint8& mode)
{
    QMutexLocker lock(&m_mutex);
    const Controller* c = find(device);
    if (!c)
        return 20;
    state = stateOf(*c);
    mode = c->mode;
    return 0;
}

int SimDriver::d77_GetRegJornal(int& cmd, int& device)
{
    QMutexLocker lock(&m_mutex);
    if (!find(device))
        return 20;
    const int dev = device;
    const int rc = issue(cmd, dev, nullptr, true);
    if (rc != 0)
        return rc;
    const int handle = cmd;
    m_commands[handle].effect = [this, dev, handle] {
        Controller* c = find(dev);
        Command& me = m_commands[handle];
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
        return 0;
    };
    return 0;
}

int SimDriver::d77_GetEventList(int& cmd, QVector<qint32>& events, int& count)
{
    QMutexLocker lock(&m_mutex);
    Command* it = findOwn(cmd);
    if (!it || !it->journal)
        return 12;
    finishIfDue(*it);
    if (!it->finished)
        return 13;
    const int room = int(events.size()) / DriverCodec::EventInts;
    const int n = qMin(int(it->events.size()) / DriverCodec::EventInts, room);
    std::copy(it->events.begin(), it->events.begin() + n * DriverCodec::EventInts, events.begin());
    count = n;
    // Only what was handed out is forgotten on delete.
    it->lastSeq = n > 0 ? it->seqs[n - 1] : -1;
    it->listDelivered = true;
    return 0;
}

int SimDriver::d77_SetTime()
{
    QMutexLocker lock(&m_mutex);
    for (Controller& c : m_controllers)
        c.clockOffsetMs = 0;
    return 0;
}

int SimDriver::d77_AllowCard(int& device, int& cardNumber, int& cardFamily, int& direction,
                             int& spare)
{
    QMutexLocker lock(&m_mutex);
    Controller* c = find(device);
    if (!c)
        return 20;
    log(*c, PlainEvent, direction == 0 ? Ev::ConsolePass1 : Ev::ConsolePass2);
    return 0;
}

int SimDriver::d77_SendZoneList(int& device, QByteArray& intervals, int size, int& spare)
{
    QMutexLocker lock(&m_mutex);
    Controller* c = find(device);
    if (!c)
        return 20;
    if (size != DriverCodec::ZoneBytes || intervals.size() < size)
        return 12;
    c->zones = intervals.left(size);
    return 0;
}

int SimDriver::d77_SendHoley(int& device, QByteArray& bitmap, int size, int& spare)
{
    QMutexLocker lock(&m_mutex);
    Controller* c = find(device);
    if (!c)
        return 20;
    if (size != DriverCodec::HolidayBytes || bitmap.size() < size)
        return 12;
    c->holidays = bitmap.left(size);
    return 0;
}

bool SimDriver::timeAllowed(const Controller& c, int zone) const
{
    const QDateTime now = clockOf(c);
    int day = now.date().dayOfWeek() % 7; // 0 = Sunday
    const int month = now.date().month() - 1, dom = now.date().day() - 1;
    const quint8 holidayByte = quint8(c.holidays[month * 4 + dom / 8]);
    if ((holidayByte >> (dom % 8)) & 1)
        day = 0; // holidays follow the Sunday intervals
    const int minutes = now.time().hour() * 60 + now.time().minute();
    for (int j = 0; j < 3; ++j) {
        const int k = ((day * 8 + zone) * 3 + j) * 4;
        const quint8 b[4] = {quint8(c.zones[k]), quint8(c.zones[k + 1]), quint8(c.zones[k + 2]),
                             quint8(c.zones[k + 3])};
        if (b[0] == 0xFF && b[1] == 0xFF && b[2] == 0xFF && b[3] == 0xFF)
            continue;
        if (!b[0] && !b[1] && !b[2] && !b[3])
            return true;
        const int from = fromBcd(b[0]) * 60 + fromBcd(b[1]);
        const int to = fromBcd(b[2]) * 60 + fromBcd(b[3]);
        if (minutes >= from && minutes <= to)
            return true;
    }
    return false;
}

int SimDriver::presentCard(int device, int reader, int family, int number, int* eventCode)
{
    QMutexLocker lock(&m_mutex);
    Controller* c = find(device);
    if (!c)
        return 20;
    if (reader != 1 && reader != 2)
        return 12;
    const bool second = reader == 2;
    int code;
    auto it = c->cards.constFind(cardKey(family, number));
    if (c->mode == 1) {
        code = second ? Ev::CardPass2 : Ev::CardPass1;
    } else if (it == c->cards.constEnd() || (*it & 0x03) == 1) {
        code = second ? Ev::PlaceViolation2 : Ev::PlaceViolation1;
    } else if (c->mode == 2) {
        code = Ev::ClosedViolation;
    } else if (c->mode == 4) {
        if ((*it & 0x03) == 2) {
            c->mode = 3;
            code = Ev::LocalDisarm;
        } else {
            code = Ev::GuardViolation;
        }
    } else {
        const bool freeZone = *it & 0x04;
        if (freeZone || timeAllowed(*c, (*it >> 3) & 0x07))
            code = second ? Ev::CardPass2 : Ev::CardPass1;
        else
            code = second ? Ev::TimeViolation2 : Ev::TimeViolation1;
    }
    log(*c, CardEvent, code, family, number & 0xFFFF);
    if (eventCode)
        *eventCode = code;
    return 0;
}

int SimDriver::pressExit(int device, int reader)
{
    QMutexLocker lock(&m_mutex);
    Controller* c = find(device);
    if (!c)
        return 20;
    if (reader != 1 && reader != 2)
        return 12;
    log(*c, PlainEvent, reader == 1 ? Ev::ConsolePass1 : Ev::ConsolePass2);
    return 0;
}

int SimDriver::forceDoor(int device, int reader)
{
    QMutexLocker lock(&m_mutex);
    Controller* c = find(device);
    if (!c)
        return 20;
    if (reader != 1 && reader != 2)
        return 12;
    log(*c, PlainEvent, reader == 1 ? Ev::ForcedPass1 : Ev::ForcedPass2);
    if (c->cfg.model == 1) {
        c->alarm = true;
        log(*c, PlainEvent, Ev::DoorAlarm);
    }
    return 0;
}

int SimDriver::setFault(int device, bool on)
{
    QMutexLocker lock(&m_mutex);
    Controller* c = find(device);
    if (!c)
        return 20;
    c->fault = on;
    return 0;
}

int SimDriver::setHung(int device, bool on)
{
    QMutexLocker lock(&m_mutex);
    Controller* c = find(device);
    if (!c)
        return 20;
    c->hung = on;
    return 0;
}

int SimDriver::fillJournal(int device, int n)
{
    QMutexLocker lock(&m_mutex);
    Controller* c = find(device);
    if (!c)
        return 20;
    if (n < 0)
        return 12;
    n = qMin(n, m_journalCapacity);
    for (int i = 0; i < n; ++i)
        log(*c, CardEvent, i % 2 ? Ev::CardPass2 : Ev::CardPass1, 1 + i % 200, 1 + i % 60000);
    return 0;
}

int SimDriver::setClock(int device, const QDateTime& time)
{
    QMutexLocker lock(&m_mutex);
    Controller* c = find(device);
    if (!c)
        return 20;
    if (!time.isValid())
        return 12;
    c->clockOffsetMs = QDateTime::currentDateTime().msecsTo(time);
    return 0;
}

int SimDriver::addRawEvent(int device, const QVector<qint32>& values)
{
    QMutexLocker lock(&m_mutex);
    Controller* c = find(device);
    if (!c)
        return 20;
    if (values.size() != DriverCodec::EventInts)
        return 12;
    Event e;
    e.seq = m_nextSeq++;
    std::copy(values.begin(), values.end(), e.v);
    c->journal.push_back(e);
    while (int(c->journal.size()) > m_journalCapacity)
        c->journal.pop_front();
    return 0;
}

int SimDriver::cardsOf(int device, QStringList& lines) const
{
    QMutexLocker lock(&m_mutex);
    const Controller* c = find(device);
    if (!c)
        return 20;
    lines.clear();
    for (auto it = c->cards.constBegin(); it != c->cards.constEnd(); ++it)
        lines << QStringLiteral("%1 %2 %3").arg(it.key() >> 16).arg(it.key() & 0xFFFF).arg(*it);
    return 0;
}

bool SimDriver::isReadOnlyControl(const QString& verb)
{
    static const QStringList verbs = {QStringLiteral("list"),  QStringLiteral("stats"),
                                      QStringLiteral("peak"),  QStringLiteral("dropped"),
                                      QStringLiteral("cards"), QStringLiteral("params"),
                                      QStringLiteral("zones"), QStringLiteral("holidays")};
    return verbs.contains(verb.toLower());
}

int SimDriver::paramsOf(int device, QString& text) const
{
    QMutexLocker lock(&m_mutex);
    const Controller* c = find(device);
    if (!c)
        return 20;
    text = QStringLiteral("open=%1 unblock=%2 signal=%3 direction=%4 zonecontrol=%5 reserved=%6")
               .arg(c->params[0])
               .arg(c->params[1])
               .arg(c->params[2])
               .arg(c->params[3])
               .arg(c->params[4])
               .arg(c->params[5]);
    return 0;
}

int SimDriver::zonesOf(int device, QStringList& lines) const
{
    QMutexLocker lock(&m_mutex);
    const Controller* c = find(device);
    if (!c)
        return 20;
    lines.clear();
    for (int day = 0; day < 7; ++day) {
        for (int zone = 0; zone < 8; ++zone) {
            for (int j = 0; j < 3; ++j) {
                const int k = ((day * 8 + zone) * 3 + j) * 4;
                const quint8 b[4] = {quint8(c->zones[k]), quint8(c->zones[k + 1]),
                                     quint8(c->zones[k + 2]), quint8(c->zones[k + 3])};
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
    return 0;
}

int SimDriver::holidaysOf(int device, QStringList& lines) const
{
    QMutexLocker lock(&m_mutex);
    const Controller* c = find(device);
    if (!c)
        return 20;
    lines.clear();
    for (int month = 0; month < 12; ++month)
        for (int dom = 0; dom < 32; ++dom)
            if ((quint8(c->holidays[month * 4 + dom / 8]) >> (dom % 8)) & 1)
                lines << QStringLiteral("%1.%2")
                             .arg(dom + 1, 2, 10, QLatin1Char('0'))
                             .arg(month + 1, 2, 10, QLatin1Char('0'));
    return 0;
}

void SimDriver::setDelay(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_delayMs = qBound(0, ms, 600000);
}

int SimDriver::deletedCommands() const
{
    QMutexLocker lock(&m_mutex);
    return m_deleted;
}

int SimDriver::peakCommands() const
{
    QMutexLocker lock(&m_mutex);
    return m_peakCommands;
}

int SimDriver::droppedCommands() const
{
    QMutexLocker lock(&m_mutex);
    return m_dropped;
}

int SimDriver::expiredCommands() const
{
    QMutexLocker lock(&m_mutex);
    return m_expired;
}

int SimDriver::liveCommands() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_commands.size());
}

int SimDriver::journalSize(int device) const
{
    QMutexLocker lock(&m_mutex);
    const Controller* c = find(device);
    return c ? int(c->journal.size()) : -1;
}

QStringList SimDriver::describe() const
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

QString SimDriver::controlHelp()
{
    return QStringLiteral(
        "list | present DEV READER FAMILY NUMBER | exit DEV READER | "
        "force DEV READER | fault DEV on|off | fill DEV N | delay MS | "
        "time DEV yyyy-MM-ddTHH:mm:ss | stats | peak | dropped | hang DEV on|off | "
        "cards DEV | params DEV | zones DEV | holidays DEV | "
        "event DEV SEC MIN HOUR DAY MONTH YEAR [CONTROLLER] TYPE CODE FAMILY "
        "NUMBER");
}

int SimDriver::control(const QStringList& args, QString& text)
{
    const QString verb = args.value(0).toLower();
    QList<int> n;
    bool allNumbers = true;
    for (int i = 1; i < args.size(); ++i) {
        bool ok = false;
        n.append(args[i].toInt(&ok));
        allNumbers = allNumbers && ok;
    }
    auto need = [&](int count) { return args.size() == count + 1; };
    int rc = 12;
    if (verb == QLatin1String("list") && need(0)) {
        text = describe().join(QLatin1Char('\n'));
        return 0;
    } else if (verb == QLatin1String("stats") && need(0)) {
        text = QStringLiteral("live=%1 deleted=%2").arg(liveCommands()).arg(deletedCommands());
        return 0;
    } else if (verb == QLatin1String("peak") && need(0)) {
        // The most commands that were in flight at once since the service started.
        text = QStringLiteral("peak=%1").arg(peakCommands());
        return 0;
    } else if (verb == QLatin1String("dropped") && need(0)) {
        text =
            QStringLiteral("dropped=%1 expired=%2").arg(droppedCommands()).arg(expiredCommands());
        return 0;
    } else if (verb == QLatin1String("hang") && need(2)) {
        bool ok = false;
        const int dev = args[1].toInt(&ok);
        const QString v = args[2].toLower();
        if (ok && (v == QLatin1String("on") || v == QLatin1String("off")))
            rc = setHung(dev, v == QLatin1String("on"));
    } else if (verb == QLatin1String("present") && need(4) && allNumbers) {
        int code = 0;
        rc = presentCard(n[0], n[1], n[2], n[3], &code);
        if (rc == 0)
            text = QStringLiteral("event %1").arg(code);
    } else if (verb == QLatin1String("exit") && need(2) && allNumbers) {
        rc = pressExit(n[0], n[1]);
    } else if (verb == QLatin1String("force") && need(2) && allNumbers) {
        rc = forceDoor(n[0], n[1]);
    } else if (verb == QLatin1String("fault") && need(2)) {
        bool ok = false;
        const int dev = args[1].toInt(&ok);
        const QString v = args[2].toLower();
        if (ok && (v == QLatin1String("on") || v == QLatin1String("off")))
            rc = setFault(dev, v == QLatin1String("on"));
    } else if (verb == QLatin1String("fill") && need(2) && allNumbers) {
        rc = fillJournal(n[0], n[1]);
    } else if (verb == QLatin1String("delay") && need(1) && allNumbers && n[0] >= 0) {
        setDelay(n[0]);
        rc = 0;
    } else if (verb == QLatin1String("cards") && need(1) && allNumbers) {
        QStringList lines;
        rc = cardsOf(n[0], lines);
        if (rc == 0)
            text = lines.join(QLatin1Char('\n'));
    } else if (verb == QLatin1String("params") && need(1) && allNumbers) {
        rc = paramsOf(n[0], text);
    } else if ((verb == QLatin1String("zones") || verb == QLatin1String("holidays")) && need(1) &&
               allNumbers) {
        QStringList lines;
        rc = verb == QLatin1String("zones") ? zonesOf(n[0], lines) : holidaysOf(n[0], lines);
        if (rc == 0)
            text = lines.join(QLatin1Char('\n'));
    } else if (verb == QLatin1String("event") && (need(11) || need(12)) && allNumbers) {
        // The record's own controller number is DEV unless given after YEAR (a record that
        // names another controller).
        QVector<qint32> rec(n.begin() + 1, n.end());
        if (need(11))
            rec.insert(6, n[0]);
        rc = addRawEvent(n[0], rec);
    } else if (verb == QLatin1String("time") && need(2)) {
        bool ok = false;
        const int dev = args[1].toInt(&ok);
        const QDateTime t = QDateTime::fromString(args[2], Qt::ISODate);
        if (ok && t.isValid())
            rc = setClock(dev, t);
    }
    if (rc == 12 && text.isEmpty())
        text = QStringLiteral("Некорректная команда: ") + controlHelp();
    else if (rc == 20)
        text = QStringLiteral("Неверный номер контроллера.");
    return rc;
}

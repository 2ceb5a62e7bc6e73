/*
 * Runs a decoded driver call against an IDriver. dispatch copies the call's arguments into the
 * reply and hands them to dispatchInPlace. That function switches on the method, converts
 * byte-sized arguments, restores array sizes, optionally deletes a fetched command and reads the
 * new command's state. A journal issue marked thenDelete whose command finished at once also gets
 * its event list through fetchJournal, so the reply carries the list in the same exchange.
 * JournalFetch keeps the event array between fetches and records how much was filled, so each
 * fetch clears only that part.
 */
#include "simulator/driverdispatch.h"

#include <QVarLengthArray>
#include <algorithm>
#include <utility>

#include "controllers/driverresult.h"

using namespace DriverWire;

namespace DriverDispatch {

Reply dispatch(IDriver& d, const Call& call)
{
    Reply r;
    r.method = call.method;
    r.args = call.args;
    r.result = dispatchInPlace(d, call.method, r.args, &r.state, call.thenDelete);
    // The list is fetched only when the issue succeeded and its command already reports Ok;
    // otherwise listed is false and the list stays empty.
    if (call.thenDelete && call.method == quint16(Method::GetRegJornal)) {
        r.thenDelete = true;
        r.listed = r.result == DriverResult::Ok && r.state == DriverResult::Ok;
        if (r.listed) {
            JournalFetch f;
            // The first argument, as the driver left it, is taken as the journal command to fetch.
            fetchJournal(d, r.args[0].i, f);
            r.list = f.args;
            r.listResult = f.result;
        }
    }
    return r;
}

qint32 dispatchInPlace(IDriver& d, quint16 method, QList<Value>& a, qint32* state, bool thenDelete)
{
    // A method not in the switch keeps BadCommand, and nothing is called on the driver.
    qint32 result = DriverResult::BadCommand;
    // The caller's arrays keep their size whatever the driver did with them.
    QVarLengthArray<std::pair<qsizetype, qsizetype>, 8> sizes;
    for (const Value& v : a)
        sizes.append({v.bytes.size(), v.ints.size()});
    // Byte parameters travel as ints and are cut to their low eight bits: 300 becomes 44 and -1
    // becomes 255. The value the driver left is written back after the call, so these arguments
    // come back in 0..255.
    auto byteArg = [&](int i) {
        quint8 v = quint8(a[i].i);
        return v;
    };
    switch (Method(method)) {
    case Method::SetPortNumber:
        result = d.d77_SetPortNumber(a[0].i);
        break;
    case Method::CloseComPort:
        result = d.d77_CloseComPort();
        break;
    case Method::Autoconfig:
        result = d.d77_Autoconfig(a[0].i);
        break;
    case Method::GetCommandState:
        result = d.d77_GetCommandState(a[0].i);
        break;
    case Method::DelCommand:
        result = d.d77_DelCommand(a[0].i);
        break;
    case Method::GetDriverList:
        result = d.d77_GetDriverList(a[0].i, a[1].bytes, a[2].i);
        break;
    case Method::SendDriverParam: {
        quint8 v[6];
        for (int i = 0; i < 6; ++i)
            v[i] = byteArg(i + 1);
        result = d.d77_sendDriverParam(a[0].i, v[0], v[1], v[2], v[3], v[4], v[5], a[7].i);
        for (int i = 0; i < 6; ++i)
            a[i + 1].i = v[i];
        break;
    }
    case Method::SetMode: {
        quint8 m = byteArg(1);
        result = d.d77_SetMode(a[0].i, m, a[2].i);
        a[1].i = m;
        break;
    }
    case Method::RiaseAlarm:
        result = d.d77_RiaseAlarm(a[0].i, a[1].i);
        break;
    case Method::DropAlarm:
        result = d.d77_DropAlarm(a[0].i, a[1].i);
        break;
    case Method::SendCardList:
        result = d.d77_SendCardList(a[0].i, a[1].bytes, a[2].i, a[3].i);
        break;
    case Method::ClearCardList:
        result = d.d77_ClearCardList(a[0].i, a[1].i);
        break;
    case Method::ChangeCardMode: {
        quint8 fam = byteArg(1), acc = byteArg(3);
        result = d.d77_ChangeCardMode(a[0].i, fam, a[2].i, acc, a[4].i);
        a[1].i = fam;
        a[3].i = acc;
        break;
    }
    case Method::GetDriveState: {
        quint8 s = byteArg(1), m = byteArg(2);
        result = d.d77_GetDriveState(a[0].i, s, m);
        a[1].i = s;
        a[2].i = m;
        break;
    }
    case Method::GetRegJornal:
        result = d.d77_GetRegJornal(a[0].i, a[1].i);
        break;
    case Method::GetEventList:
        result = d.d77_GetEventList(a[0].i, a[1].ints, a[2].i);
        break;
    case Method::SetTime:
        result = d.d77_SetTime();
        break;
    case Method::AllowCard:
        result = d.d77_AllowCard(a[0].i, a[1].i, a[2].i, a[3].i, a[4].i);
        break;
    case Method::SendZoneList:
        result = d.d77_SendZoneList(a[0].i, a[1].bytes, a[2].i, a[3].i);
        break;
    case Method::SendHoley:
        result = d.d77_SendHoley(a[0].i, a[1].bytes, a[2].i, a[3].i);
        break;
    default:
        result = DriverResult::BadCommand;
        break;
    }
    // The caller's arrays keep their size whatever the driver did with them.
    for (int i = 0; i < a.size(); ++i) {
        // Byte arrays are padded with zeros or cut back to their sent length; int arrays are
        // resized the same way, with new values zero.
        if (a[i].bytes.size() != sizes[i].first)
            a[i].bytes.resize(sizes[i].first, '\0');
        if (a[i].ints.size() != sizes[i].second)
            a[i].ints.resize(sizes[i].second);
    }
    // A command number of 0 is never deleted, and the result of the deletion is ignored.
    if (thenDelete && fetchesList(method) && a[0].i != 0) {
        int cmd = a[0].i;
        d.d77_DelCommand(cmd);
    }
    // state stays Running unless the method has a command argument and the call returned Ok; only
    // then is the command's state read from the driver.
    if (state) {
        const int at = commandArgument(method);
        *state = DriverResult::Running;
        if (at >= 0 && result == DriverResult::Ok) {
            int cmd = a[at].i;
            *state = d.d77_GetCommandState(cmd);
        }
    }
    return result;
}

void fetchJournal(IDriver& d, int cmd, JournalFetch& f)
{
    // On the first fetch, or when f has another shape, f gets three fresh arguments with a zeroed
    // array of JournalArraySize values; a reused fetch keeps its array.
    if (f.args.size() != 3 || f.args[1].ints.size() != JournalArraySize) {
        f.args = {Value::ofInt(0), Value::ofInts(QVector<qint32>(JournalArraySize), JournalRow),
                  Value::ofInt(0)};
    } else {
        // Only what the last fetch filled is zeroed: the array is 176 KB.
        QVector<qint32>& ints = f.args[1].ints;
        std::fill_n(ints.begin(), qBound<qsizetype>(0, f.used, ints.size()), 0);
    }
    f.args[0].i = cmd;
    f.args[2].i = 0;
    f.used = JournalArraySize; // until the driver says how much it filled
    // No state is read. thenDelete is passed, so the command is deleted when GetEventList is one
    // of the fetching methods.
    f.result = dispatchInPlace(d, quint16(Method::GetEventList), f.args, nullptr, true);
    // The driver's count is in rows. used is that count times JournalRow, kept within
    // 0..JournalArraySize, so a negative count gives 0 and an oversized one gives the whole array.
    f.used = qBound(qsizetype(0), qsizetype(f.args[2].i) * JournalRow, qsizetype(JournalArraySize));
}

} // namespace DriverDispatch

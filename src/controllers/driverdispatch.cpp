/*
 * Executes one decoded wire call against an IDriver and packs its result, with the possibly
 * changed arguments, into a Reply. The switch maps each Method to its d77_ call by argument
 * position. Byte out-parameters pass through 8-bit locals and are written back. Arrays are passed
 * from a copy of the arguments, which the driver may fill. An unknown method yields 12 without
 * touching the driver.
 */
#include "controllers/driverdispatch.h"

using namespace DriverWire;

namespace DriverDispatch {

Reply dispatch(IDriver& d, const Call& call)
{
    Reply r;
    r.method = call.method;
    // Copied so the driver can write outputs into a while call keeps the original sizes that the
    // final loop restores.
    QList<Value> a = call.args; // decodeCall has checked the types
    auto byteArg = [&](int i) {
        // Keeps only the low 8 bits, so 300 arrives as 44.
        quint8 v = quint8(a[i].i);
        return v;
    };
    switch (Method(call.method)) {
    case Method::SetPortNumber:
        r.result = d.d77_SetPortNumber(a[0].i);
        break;
    case Method::CloseComPort:
        r.result = d.d77_CloseComPort();
        break;
    case Method::Autoconfig:
        r.result = d.d77_Autoconfig(a[0].i);
        break;
    case Method::GetCommandState:
        r.result = d.d77_GetCommandState(a[0].i);
        break;
    case Method::DelCommand:
        r.result = d.d77_DelCommand(a[0].i);
        break;
    case Method::GetDriverList:
        r.result = d.d77_GetDriverList(a[0].i, a[1].bytes, a[2].i);
        break;
    case Method::SendDriverParam: {
        // Arguments 1 to 6 are the byte parameters between the leading and trailing ints.
        quint8 v[6];
        for (int i = 0; i < 6; ++i)
            v[i] = byteArg(i + 1);
        r.result = d.d77_sendDriverParam(a[0].i, v[0], v[1], v[2], v[3], v[4], v[5], a[7].i);
        for (int i = 0; i < 6; ++i)
            a[i + 1].i = v[i];
        break;
    }
    case Method::SetMode: {
        quint8 m = byteArg(1);
        r.result = d.d77_SetMode(a[0].i, m, a[2].i);
        a[1].i = m;
        break;
    }
    case Method::RiaseAlarm:
        r.result = d.d77_RiaseAlarm(a[0].i, a[1].i);
        break;
    case Method::DropAlarm:
        r.result = d.d77_DropAlarm(a[0].i, a[1].i);
        break;
    case Method::SendCardList:
        r.result = d.d77_SendCardList(a[0].i, a[1].bytes, a[2].i, a[3].i);
        break;
    case Method::ClearCardList:
        r.result = d.d77_ClearCardList(a[0].i, a[1].i);
        break;
    case Method::ChangeCardMode: {
        quint8 fam = byteArg(1), acc = byteArg(3);
        r.result = d.d77_ChangeCardMode(a[0].i, fam, a[2].i, acc, a[4].i);
        a[1].i = fam;
        a[3].i = acc;
        break;
    }
    case Method::GetDriveState: {
        quint8 s = byteArg(1), m = byteArg(2);
        r.result = d.d77_GetDriveState(a[0].i, s, m);
        a[1].i = s;
        a[2].i = m;
        break;
    }
    case Method::GetRegJornal:
        r.result = d.d77_GetRegJornal(a[0].i, a[1].i);
        break;
    case Method::GetEventList:
        r.result = d.d77_GetEventList(a[0].i, a[1].ints, a[2].i);
        break;
    case Method::SetTime:
        r.result = d.d77_SetTime();
        break;
    case Method::AllowCard:
        r.result = d.d77_AllowCard(a[0].i, a[1].i, a[2].i, a[3].i, a[4].i);
        break;
    case Method::SendZoneList:
        r.result = d.d77_SendZoneList(a[0].i, a[1].bytes, a[2].i, a[3].i);
        break;
    case Method::SendHoley:
        r.result = d.d77_SendHoley(a[0].i, a[1].bytes, a[2].i, a[3].i);
        break;
    default:
        r.result = 12;
        break;
    }
    // The caller's arrays keep their size whatever the driver did with them.
    for (int i = 0; i < a.size(); ++i) {
        // Example: a 640-byte list the driver grew to 700 goes back as 640 bytes, and a shrunk
        // array is zero-filled back to its size.
        a[i].bytes.resize(call.args[i].bytes.size(), '\0');
        a[i].ints.resize(call.args[i].ints.size());
    }
    r.args = a;
    return r;
}

} // namespace DriverDispatch

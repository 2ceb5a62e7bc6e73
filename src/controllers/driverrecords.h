#pragma once

#include <QDate>
#include <QTime>
#include <QtGlobal>

// Records exchanged between the gateway and its callers. They are ordinary structs: nothing
// outside this process sees their memory layout (the wire format is in driverwire.h).

struct TDriverRec
{
    qint32 Number = 0;  // controller number
    quint8 DevType = 0; // hardware model 1..5
    quint8 State = 0;   // bit 0 fault, bit 1 journal has events, bit 2 alarm
    quint8 Mode = 0;    // 1 open, 2 closed, 3 control, 4 guard; 0 none reported
};

struct TCardRec
{
    quint8 CardFam = 0;
    qint32 CardNo = 0;
    quint8 Accs = 0; // 1 = prohibited
    quint8 ZoneNo = 0;
};

struct TEventRec
{
    QDate EvDate; // null when the controller sent an impossible date
    QTime EvTime; // null when the controller sent an impossible time
    qint32 Device = 0;
    quint8 EvType = 0; // 0 card event, 1 event without a card
    quint8 EvCode = 0;
    quint8 CardFam = 0;
    qint32 CardNo = 0;
};

// One time-zone interval as the controller stores it: packed BCD hours and minutes.
struct TZoneInfo
{
    qint32 Day = 0;  // 0 = Sunday .. 6 = Saturday
    qint32 Zone = 0; // 0..7
    quint8 BeginHour = 0;
    quint8 BeginMin = 0;
    quint8 EndHour = 0;
    quint8 EndMin = 0;
};

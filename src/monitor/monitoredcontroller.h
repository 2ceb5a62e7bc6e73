#pragma once

#include <QString>
#include <QtGlobal>

// One controller as the monitor shows it. The driver's error and a missing mode are kept apart
// from the state bits, which come only from a successful poll: an unreachable controller never
// reads as "events pending" or "fault" by accident.
struct MonitoredController
{
    int deviceId = 0;
    int number = 0; // the controller number (CODE); 0 when CODE is not one
    int model = 0;  // 1..5; 0 when the type is no model's
    QString name;
    bool ctrlTimZones = false;
    bool antiPass = false;
    bool configured = true; // false: ABSENT in the database or not in the driver's list

    bool polled = false; // a poll succeeded since the last error
    quint8 bits = 0;     // bit 0 fault, bit 1 events, bit 2 alarm (from the last good poll)
    quint8 mode = 0;     // 0: no mode reported
    int error = 0;       // the driver's result of the last failed request; 0 none

    static constexpr int LockModel = 1;
    static constexpr int TurnstileModel = 2;

    bool isLock() const { return model == LockModel; }
    // A good answer that carried a mode.
    bool healthy() const { return configured && polled && error == 0 && mode != 0; }
    bool fault() const { return healthy() && (bits & 1); }
    bool hasEvents() const { return healthy() && (bits & 2); }
    bool alarm() const { return healthy() && isLock() && (bits & 4); }
    // The controller accepts commands: configured with a mode shown.
    bool commandable() const { return healthy(); }

    // A successful poll: State and Mode as reported.
    void setPolled(quint8 state, quint8 reportedMode);
    // A failed request: the mode column empties and the state column shows the error.
    void setError(int result);

    QString modeText() const;  // "Открыто" .. "Охрана", empty without a mode
    QString stateText() const; // "Норма,нет событий", "Сбой", a driver error, ...
    QString zonesText() const;    // "Вкл."/"Выкл."
    QString antiPassText() const; // blank for locks
};

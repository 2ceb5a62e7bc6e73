/*
 * Updates and describes one monitored controller. setPolled and setError are the two writers of
 * the poll fields here. The text methods read those fields so that a driver error, a missing mode
 * and the state bits each show in their own way, and a row with an error never shows stale bits.
 */
#include "monitor/monitoredcontroller.h"

#include "controllers/engine.h"

void MonitoredController::setPolled(quint8 state, quint8 reportedMode)
{
    polled = true;
    error = 0;
    // Only the three low bits (fault, events, alarm) are kept. For example, a state of 0x0E stores
    // 0x06: events and alarm, no fault.
    bits = state & 0x07;
    mode = reportedMode;
}

void MonitoredController::setError(int result)
{
    polled = false;
    error = result;
    // The bits stay from the last good poll but no longer count, because healthy() needs polled
    // and a nonzero mode.
    mode = 0;
}

QString MonitoredController::modeText() const
{
    if (!healthy())
        return {};
    switch (mode) {
    case 1:
        return QStringLiteral("Открыто");
    case 2:
        return QStringLiteral("Закрыто");
    case 3:
        return QStringLiteral("Контроль");
    case 4:
        return QStringLiteral("Охрана");
    default:
        return {};
    }
}

QString MonitoredController::stateText() const
{
    if (!configured)
        return {};
    // The error is checked before polled because setError clears polled. A failed controller
    // therefore shows the driver's text, not an empty cell.
    if (error != 0)
        return DriverErrorText(error);
    if (!polled)
        return {};
    if (mode == 0)
        return QStringLiteral("Контроллер ответил без режима");
    QString text = (bits & 1) ? QStringLiteral("Сбой") : QStringLiteral("Норма");
    text += (bits & 2) ? QStringLiteral(",есть события") : QStringLiteral(",нет событий");
    // Bit 2 is read only for locks. A turnstile whose state has bit 2 set shows only fault and
    // events.
    if (isLock() && (bits & 4))
        text += QStringLiteral(",ТРЕВОГА");
    return text;
}

QString MonitoredController::zonesText() const
{
    return ctrlTimZones ? QStringLiteral("Вкл.") : QStringLiteral("Выкл.");
}

QString MonitoredController::antiPassText() const
{
    if (isLock())
        return {};
    return antiPass ? QStringLiteral("Вкл.") : QStringLiteral("Выкл.");
}

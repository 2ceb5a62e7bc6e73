#pragma once

class DriverGateway;

// Who asked for the time to be sent. The button reports success too; the start-up and the
// hourly send report only a failure.
enum class TimeSendCause { Button, StartUp, Hourly };

// Sends the current time to the controllers and returns the driver's result (DriverBusyResult
// when another command is in flight: nothing is sent and nothing is shown). A failure box is
// shown at most once at a time: a send that fails while an earlier failure box is still open
// (an hourly tick inside that box's loop) only returns its result. boxAllowed false (another
// window is modal and nobody may be there) keeps the failure out of a box as well.
int SendTimeEnv(DriverGateway& gateway, TimeSendCause cause, bool boxAllowed = true);

#pragma once

#include "controllers/driverwire.h"
#include "controllers/idriver.h"

// The service side of a driver call: runs a decoded call on a driver and builds the reply
// with every argument as the driver left it.
namespace DriverDispatch {
DriverWire::Reply dispatch(IDriver& driver, const DriverWire::Call& call);
// The same on the call's own arguments (decoded, so of the method's types), without copying
// them: they are left as the driver left them, arrays at their sent sizes. The result.
// A method that issued a command also asks for its state at once (state: a command that
// finishes at once is answered in one exchange).
// A fetch marked thenDelete deletes its command right after it.
qint32 dispatchInPlace(IDriver& driver, quint16 method, QList<DriverWire::Value>& args,
                       qint32* state = nullptr, bool thenDelete = false);

// The list a journal issue takes along when its command finished at once (see
// DriverWire::Reply::listed). Kept between reads, so that its array is reused.
struct JournalFetch
{
    QList<DriverWire::Value> args; // cmd, events, count
    qint32 result = 0;
    qsizetype used = 0; // values the last fetch filled; the rest of the array is zero
};
// Fetches the list of the finished journal command cmd into f and deletes the command, as a
// fetch marked thenDelete does.
void fetchJournal(IDriver& driver, int cmd, JournalFetch& f);
} // namespace DriverDispatch

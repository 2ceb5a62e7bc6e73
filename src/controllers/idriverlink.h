#pragma once

#include <optional>

// What a driver reached over a link offers beyond the calls (IDriver::link()): the link's
// state, and the shortcuts that spare exchanges. Its calls run on the driver worker's thread
// unless they say otherwise.
class IDriverLink
{
public:
    virtual ~IDriverLink() = default;

    virtual bool isOpen() const = 0; // any thread
    // Collects the answers still due (briefly) before the link goes.
    virtual void close() = 0;
    // The service closed its end (a look, nothing read or sent), between exchanges.
    virtual bool peerClosed() const = 0;
    // Ends the exchange now waiting for its answer (any thread): the link closes.
    // clearAbort() before the next request.
    virtual void abortWait() = 0;
    virtual void clearAbort() = 0;

    // The state of the command this link issued last, when the issue's answer already said it
    // had finished: known without an exchange.
    virtual std::optional<int> settledState(int cmd) const = 0;
    // d77_DelCommand without waiting for its answer, for callers that need not know whether
    // the delete succeeded.
    virtual void postDelCommand(int cmd) = 0;
    // The next list fetch of this command takes its delete along.
    virtual void deleteWithFetch(int cmd) = 0;
    // Whether a fetch took the delete of this command along (asked once; any thread).
    virtual bool takeDeletedWithFetch(int cmd) = 0;
    // The next journal issue asks for the list at once (see DriverClient::listWithIssue).
    virtual void listWithIssue() = 0;
};

#pragma once

#include <functional>

#include "controllers/drivercommand.h"

class DriverGateway;
class IDriver;

// Carries out the gateway's requests on the driver worker inside the command guard: a command
// is issued, polled until it finishes (showing its wait, which the operator may cancel), its
// list fetched and the command deleted; a single call is run once.
class DriverCommandRunner
{
public:
    explicit DriverCommandRunner(DriverGateway& gateway);

    // The command's result code (DriverBusyResult: refused, nothing sent).
    int run(bool show, const DriverCommand& plan);
    // fn on the driver worker inside the guard; DriverBusyResult when refused, 26 without a
    // link, onRaise when fn throws.
    int runSingle(const char* what, int onRaise, const std::function<int(IDriver&)>& fn);

private:
    class CallWatch;
    int runGuarded(bool show, const DriverCommand& plan);

    DriverGateway& m_g;
};

/*
 * Gives the process one lazily built driver worker, shared by every caller.
 */
#include "controllers/driverworker.h"

DriverWorker& DriverWorker::instance()
{
    static DriverWorker worker;
    return worker;
}

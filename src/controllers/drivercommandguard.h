/*
 * Calls beginCommand on construction and endCommand on destruction, but only when begin succeeded.
 * Copying is deleted, so the end runs exactly once.
 */
#pragma once

#include "controllers/drivergateway.h"

// Holds the gateway's command guard for one request.
class DriverCommandGuard
{
public:
    explicit DriverCommandGuard(DriverGateway& g) : m_g(g), m_ok(g.beginCommand()) {}
    ~DriverCommandGuard()
    {
        if (m_ok)
            m_g.endCommand();
    }
    DriverCommandGuard(const DriverCommandGuard&) = delete;
    DriverCommandGuard& operator=(const DriverCommandGuard&) = delete;
    bool refused() const { return !m_ok; }

private:
    DriverGateway& m_g;
    bool m_ok;
};

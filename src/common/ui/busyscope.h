#pragma once

#include "common/ui/framehost.h"

// The busy indication of a step, undone on every path (exceptions included): BusyOn, and with
// lockShell the side panel and tool bars disabled. Nothing happens without a host.
class BusyScope
{
public:
    explicit BusyScope(IFrameHost* host, bool lockShell = false) : m_host(host), m_lock(lockShell)
    {
        if (!m_host)
            return;
        m_host->BusyOn();
        if (m_lock)
            m_host->setShellEnabled(false);
    }
    ~BusyScope()
    {
        if (!m_host)
            return;
        if (m_lock)
            m_host->setShellEnabled(true);
        m_host->BusyOff();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    IFrameHost* m_host;
    bool m_lock;
};

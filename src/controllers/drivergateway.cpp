#include "controllers/drivergateway.h"

namespace {
DriverGateway* g_current = nullptr;
} // namespace

DriverGateway::DriverGateway(QObject* parent) : QObject(parent) {}

DriverGateway::~DriverGateway()
{
    if (g_current == this)
        g_current = nullptr;
}

DriverGateway& DriverGateway::current()
{
    if (!g_current) {
        static DriverGateway fallback;
        g_current = &fallback;
    }
    return *g_current;
}

void DriverGateway::setCurrent(DriverGateway* gateway)
{
    g_current = gateway;
}

QString DriverGateway::busyText()
{
    return QStringLiteral("Идёт обмен данными с контроллерами. Дождитесь его окончания.");
}

bool DriverGateway::beginCommand()
{
    if (m_commands > 0)
        return false;
    const bool was = isBusy();
    ++m_commands;
    if (!was)
        Q_EMIT busyChanged(true);
    return true;
}

void DriverGateway::endCommand()
{
    --m_commands;
    if (!isBusy())
        Q_EMIT busyChanged(false);
}

void DriverGateway::beginJob()
{
    const bool was = isBusy();
    ++m_jobs;
    if (!was)
        Q_EMIT busyChanged(true);
}

void DriverGateway::endJob()
{
    --m_jobs;
    if (!isBusy())
        Q_EMIT busyChanged(false);
}

DriverJobScope::DriverJobScope(DriverGateway& gateway) : m_gateway(gateway)
{
    m_gateway.beginJob();
}

DriverJobScope::~DriverJobScope()
{
    m_gateway.endJob();
}

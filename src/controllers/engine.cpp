#include "controllers/engine.h"

int LastDriverResult = 0;

int ConnectDriver(const QString&, int)
{
    return 26;
}

void DisconnectDriver() {}

QString DriverErrorText(int code)
{
    if (code == 0)
        return QStringLiteral("Успешная операция.");
    if (code == 26)
        return QStringLiteral("Не установлена связь с сервером системы.");
    return QStringLiteral("Нештатная ситуация.");
}

bool DriverIsConnected()
{
    return false;
}

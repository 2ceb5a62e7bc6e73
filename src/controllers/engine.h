#pragma once

#include <QString>

// The driver gateway: the only code that calls the controller driver.
int ConnectDriver(const QString& computerName, int port); // result code; 26 if anything raises
void DisconnectDriver();
QString DriverErrorText(int code);
bool DriverIsConnected();
extern int LastDriverResult;

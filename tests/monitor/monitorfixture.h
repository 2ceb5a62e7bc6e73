#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <gtest/gtest.h>
#include <memory>

#include "support/driverdatabasetest.h"

// A fresh home and database, a real acsdriverd with its demo installation (controllers 1 and 4
// locks; 2, 3 and 5 passage devices of models 2, 3 and 5) and the devices auto-configured.
class MonitorTest : public DriverDatabaseTest
{
protected:
    MonitorTest() : DriverDatabaseTest(QStringLiteral("monitor")) {}
    // The service, then the auto-configuration of its controllers.
    void startDriver(int delayMs = 20) override;
    QString control1(const QString& line);
    // Adds n cards of new staff to the device's CARD_LIST (numbers from firstNo); the last
    // card's id.
    int addCards(int deviceId, int n, int firstNo = 1000);
};

inline void settleMonitor(int ms = 50)
{
    settleEvents(ms);
}

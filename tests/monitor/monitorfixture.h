#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <gtest/gtest.h>
#include <memory>

#include "support/driverprocess.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

// A fresh home and database, a real acsdriverd with its demo installation (controllers 1 and 4
// locks; 2, 3 and 5 passage devices of models 2, 3 and 5) and the devices auto-configured.
class MonitorTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void startDriver(int delayMs = 20);
    // The service's control set over a second link.
    int control(const QStringList& args, QString* text = nullptr);
    QString control1(const QString& line);
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    int deviceOfCode(int code);
    // Adds n cards of new staff to the device's CARD_LIST (numbers from firstNo); the last
    // card's id.
    int addCards(int deviceId, int n, int firstNo = 1000);

    TempHome m_home;
    ScriptedMessageService m_msg;
    QSqlDatabase m_db;
    std::unique_ptr<DriverProcess> m_driver;
};

void settleMonitor(int ms = 50);

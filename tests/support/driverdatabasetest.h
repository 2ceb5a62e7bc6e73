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

// A fresh home and database on the engine under test and, when asked, a real acsdriverd with
// its demo installation (controllers 1 and 4 locks; 2, 3 and 5 passage devices of models 2, 3
// and 5) connected to the console's gateway.
class DriverDatabaseTest : public ::testing::Test
{
protected:
    explicit DriverDatabaseTest(QString connection) : m_connection(std::move(connection)) {}
    void SetUp() override;
    void TearDown() override;
    // Starts the service with the delay of its commands and connects the gateway to it.
    virtual void startDriver(int delayMs = 20);
    // The service's control set over a second link (while the gateway waits, too).
    int control(const QStringList& args, QString* text = nullptr);
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    int deviceOfCode(int code);

    TempHome m_home;
    ScriptedMessageService m_msg;
    QSqlDatabase m_db;
    std::unique_ptr<DriverProcess> m_driver;

private:
    QString m_connection;
};

// Runs the event loop for a while, deleting what was scheduled for deletion.
void settleEvents(int ms = 50);

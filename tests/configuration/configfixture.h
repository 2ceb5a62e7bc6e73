#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <gtest/gtest.h>
#include <memory>

class QWidget;

#include "support/driverprocess.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

// A fresh home and database on the engine under test, and when asked a real acsdriverd with
// its demo installation (controllers 1 and 4 locks, 2, 3 and 5 passage devices of models 2, 3
// and 5) connected to the console's gateway.
class ConfigTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the service with the delay of its commands and connects the gateway to it.
    void startDriver(int delayMs = 20);
    // The service's control set over a second link (while the gateway waits, too).
    int control(const QStringList& args, QString* text = nullptr);
    // "open=.. unblock=.. ..." the controller holds.
    QString heldParams(int controller);

    QVariant scalar(const QString& sql, const QVariantList& params = {});
    int count(const QString& sql, const QVariantList& params = {});
    // A device row written directly (as another workstation or an older version left it).
    int insertDevice(const QString& code, const QString& name, int type, bool absent,
                     int reader = 123);
    int deviceOfCode(int code);
    int yearBase();

    TempHome m_home;
    ScriptedMessageService m_msg;
    QSqlDatabase m_db;
    std::unique_ptr<DriverProcess> m_driver;
};

// Runs the event loop briefly.
void settle(int ms = 50);
// With ACS_SCREENSHOTS set, saves a picture of the widget there as <name>.png (for a person to
// look at); otherwise does nothing.
void snap(QWidget* widget, const QString& name);

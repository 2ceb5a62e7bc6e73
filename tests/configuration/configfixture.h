#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <gtest/gtest.h>
#include <memory>

class QWidget;

#include "support/driverdatabasetest.h"

// A fresh home and database on the engine under test, and when asked a real acsdriverd with
// its demo installation (controllers 1 and 4 locks, 2, 3 and 5 passage devices of models 2, 3
// and 5) connected to the console's gateway.
class ConfigTest : public DriverDatabaseTest
{
protected:
    ConfigTest() : DriverDatabaseTest(QStringLiteral("config")) {}
    // "open=.. unblock=.. ..." the controller holds.
    QString heldParams(int controller);
    int count(const QString& sql, const QVariantList& params = {});
    // A device row written directly (as another workstation or an older version left it).
    int insertDevice(const QString& code, const QString& name, int type, bool absent,
                     int reader = 123);
    int yearBase();
};

// Runs the event loop briefly.
inline void settle(int ms = 50)
{
    settleEvents(ms);
}
// With ACS_SCREENSHOTS set, saves a picture of the widget there as <name>.png (for a person to
// look at); otherwise does nothing.
void snap(QWidget* widget, const QString& name);

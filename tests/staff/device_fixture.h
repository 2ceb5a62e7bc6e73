#pragma once

#include <QStringList>
#include <memory>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/startupstate.h"
#include "stafffixture.h"
#include "support/driverprocess.h"

class QTableWidget;
class TfrmDevice;

// The room-access area on a fresh database: the application context, optionally a real
// acsdriverd with its demo installation auto-configured (controllers 1 and 4 locks; 2, 3 and 5
// passage devices), and the frame found by its widgets' names.
class DeviceAreaTest : public StaffTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    void startDriver();
    QString control(const QString& line);
    TfrmDevice* open();
    int deviceOfCode(int code);
    // A device of that model (1 lock, 2..5 passage devices) made without a driver.
    int addDevice(int code, const QString& name, int model);
    void grant(int deviceId, int staffId, int accs = 0, int zoneNo = 0);

    template <class T> T* w(const char* name)
    {
        T* widget = frameChild<T>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    template <class T> T* frameChild(const QString& name);
    // Triggers the action and, when the log window opens, starts its job and closes it after;
    // the window's explanation and lines are kept.
    void runInLogWindow(const char* actionName);
    // The texts of a grid's column.
    static QStringList column(QTableWidget* grid, int column);
    static int rowOfKey(QTableWidget* grid, int key);

    StartupState m_state;
    StartupState m_savedState; // the process-wide one, restored afterwards
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<TdmSCD77> m_dm;
    std::unique_ptr<AppContext> m_ctx;
    std::unique_ptr<DriverProcess> m_driver;
    TfrmDevice* m_frame = nullptr;
    QString m_logExplanation;
    QStringList m_logLines;
    bool m_logShown = false;
};

#include "access/ui/frmdevice.h"

template <class T> T* DeviceAreaTest::frameChild(const QString& name)
{
    return m_frame ? m_frame->findChild<T*>(name) : nullptr;
}

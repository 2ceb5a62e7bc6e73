#include <QTimer>
#include <QToolButton>

#include "admin/ui/fradminmain.h"
#include "adminarea.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"
#include "shell/ui/frmmain.h"
#include "support/driverprocess.h"

namespace {

QString currentTitle(TfrmMain& w)
{
    Tframe0* f = w.frameAt(w.currentFrameIndex());
    return f ? f->objectName() : QString();
}

} // namespace

// While a driver command waits for the service, every way out of the present work area and of
// the program refuses with the busy text, the hourly tick starts no command of its own, and the
// link stays up; once the command is done the same requests go through.
TEST_F(AdminArea, SlowDriverCommandHoldsNavigationExitAndTheHourlyTick)
{
    DriverProcess service;
    ASSERT_TRUE(service.started());
    ASSERT_TRUE(start());
    TfrAdminMain* adminFrame = admin();
    openTestArea(QStringLiteral("frTestArea"));
    ASSERT_EQ(window->frameCount(), 2);
    ASSERT_EQ(ConnectDriver(service.computer(), 1), 0);
    window->ConnectOrNot(true);
    QString text;
    ASSERT_EQ(DriverControl({QStringLiteral("delay"), QStringLiteral("1500")}, text), 0)
        << text.toStdString();
    settings->setSynchronizeTime(false);
    const QString syncBefore =
        settings->ini().readString(QStringLiteral("MONITOR"), QStringLiteral("SynchronizeTime"));
    messages.clear();

    struct Attempt
    {
        const char* what;
        std::function<void()> run;
    };
    const Attempt attempts[] = {
        {"exit", [&] { EXPECT_FALSE(window->close()); }},
        {"close the frame", [&] { window->findChild<QToolButton*>("tbFrameClose")->click(); }},
        {"back", [&] { window->findChild<QToolButton*>("tbPrior")->click(); }},
        {"side button", [&] { window->sideButton(TagAdmin)->click(); }},
        {"open by name",
         [&] { EXPECT_EQ(window->ShowFrame(QStringLiteral("frAdminMain")), nullptr); }},
        {"database switch", [&] { EXPECT_FALSE(adminFrame->ChangeDatabase(dbDir)); }},
    };
    bool busyDuringCommand = false;
    int ticked = 0;
    QTimer::singleShot(200, [&] {
        busyDuringCommand = DriverGateway::current().isBusy();
        for (const Attempt& a : attempts) {
            a.run();
            EXPECT_EQ(window->frameCount(), 2) << a.what;
            EXPECT_EQ(currentTitle(*window), QStringLiteral("frTestArea")) << a.what;
        }
        window->Timer1Timer();
        ++ticked;
    });
    EXPECT_EQ(SetDeviceMode(false, 1, 2), 0); // the slow command itself completes
    ASSERT_EQ(ticked, 1);
    EXPECT_TRUE(busyDuringCommand);
    EXPECT_FALSE(DriverGateway::current().isBusy());
    EXPECT_EQ(shown(), QStringList(std::size(attempts), DriverGateway::busyText()));
    // The tick neither marked the time for sending nor sent it.
    EXPECT_EQ(
        settings->ini().readString(QStringLiteral("MONITOR"), QStringLiteral("SynchronizeTime")),
        syncBefore);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(DriverIsConnected());
    EXPECT_TRUE(state.DriverConnected);

    // Afterwards the same requests are served.
    ASSERT_EQ(DriverControl({QStringLiteral("delay"), QStringLiteral("0")}, text), 0);
    messages.clear();
    window->findChild<QToolButton*>("tbPrior")->click();
    EXPECT_EQ(currentTitle(*window), QStringLiteral("frAdminMain"));
    EXPECT_TRUE(shown().isEmpty()) << shown().join('|').toStdString();
    DisconnectDriver();
    state.DriverConnected = false;
}

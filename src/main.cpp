/*
 * Starts the console. It sets up the application, translation, message service and regional
 * settings, shows a splash while the data module is created, then builds and shows the main window
 * and runs the event loop. If DataModuleCreate throws, the error is shown through Msg and the
 * program exits with code 1. If FormCreate returns false, the splash is deleted and the program
 * exits with code 0.
 */
#include "shell/ui/acsapplication.h"
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <cstdio>
#include <stdexcept>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/regional.h"
#include "app/startupstate.h"
#include "common/messageservice.h"
#include "common/ui/qtmessageservice.h"
#include "common/ui/qttranslation.h"
#include "shell/ui/frmmain.h"

namespace {
QWidget* makeSplash()
{
    auto* splash = new QLabel;
    splash->setObjectName(QStringLiteral("Splash"));
    splash->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    splash->setEnabled(false);
    splash->setAlignment(Qt::AlignCenter);
    splash->setFixedSize(420, 200);
    splash->setStyleSheet(QStringLiteral("background:#000080;color:white;font:bold 28px;"));
    splash->setText(QStringLiteral("Arvena-S-77\n\nЗагрузка..."));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        splash->move(screen->geometry().center() - splash->rect().center());
    return splash;
}
} // namespace

int main(int argc, char* argv[])
{
    AcsApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("acsconsole"));
    // No display name: the window system would append it to every caption.
    InstallQtTranslation();
    QtMessageService messages(QStringLiteral("Arvena-S-77"));
    // Installed before start-up work begins, so a data-module failure below reaches the user
    // through this service.
    Msg::install(&messages);
    Regional::apply();

    QWidget* splash = makeSplash();
    splash->show();
    // repaint and processEvents draw the splash before the blocking start-up work, which runs
    // before the event loop starts.
    splash->repaint();
    QApplication::processEvents();

    StartupState& state = StartupState::instance();
    AppSettings settings;
    TdmSCD77 dm(settings, state);
    try {
        dm.DataModuleCreate();
    } catch (const std::exception& e) {
        Msg::error(QString::fromUtf8(e.what()));
        return 1;
    }

    AppContext context(settings, state, dm);
    TfrmMain mainWindow(context, splash);
    if (!mainWindow.FormCreate()) {
        delete splash;
        return 0;
    }
    mainWindow.show();
    mainWindow.FormShow();
    // What other workstations change shows without leaving the area.
    context.watchChanges();
    return app.exec();
}

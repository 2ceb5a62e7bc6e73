#pragma once

#include <QSqlDatabase>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/startupstate.h"
#include "common/ui/frame0.h"
#include "shell/ui/frmmain.h"
#include "support/modaldriver.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

class QWidget;
class TfrAdminMain;

// A work area of another subsystem for the history walks; it may refuse to close.
class TestArea : public Tframe0
{
    Q_OBJECT
public:
    explicit TestArea(QWidget* parent = nullptr) : Tframe0(parent) {}
    void FrameInit() override { setTitle(objectName()); }
    bool FrameCanClose() override { return !refuse; }
    bool refuse = false;
};

// A fresh home with a database in home/db on alias SCD77, and the real console started on it.
class AdminArea : public ::testing::Test
{
public:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Creation and show steps of the main window; the login is answered with name/password.
    bool start(const QString& name = QStringLiteral("admin"), const QString& password = {},
               bool answerLogin = true);
    // The boxes shown, without the hourly timer's notice about the driver.
    QStringList shown() const;
    void stop();
    // The database-work area, opened when needed.
    TfrAdminMain* admin();
    // A test work area: "frTestArea" (tag 4), "frTestRefusing" (tag 5, refuses to close),
    // "frTestMonitor" (tag 3, refuses to close).
    TestArea* openTestArea(const QString& frameName);

    // A second database (alias OTHER, so SCD77 stays where it is).
    QString makeDatabase(const QString& name);
    QSqlDatabase dbAt(const QString& dir);
    void addOperator(const QString& dir, const QString& name, const QString& password,
                     const QString& rights);
    QString aliasPath();
    int globalCounter(const QString& dir);

    TempHome home;
    ScriptedMessageService messages;
    ModalDriver driver;
    StartupState state;
    QString dbDir;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<TdmSCD77> dm;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<TfrmMain> window;
};

// Modal actions for the directory chooser and the operator dialog.
namespace Act {
// The chooser: shows `dir` (typed when typing is allowed) and applies.
ModalDriver::Action chooseDirectory(const QString& dir);
// The operator dialog: records what it showed, fills and applies (or cancels).
ModalDriver::Action fillOperator(const QString& name, const QString& password,
                                 QString* shownName = nullptr, QString* shownPassword = nullptr,
                                 bool* nameEnabled = nullptr);
ModalDriver::Action cancel(QString* shownName = nullptr);
// Pictures the dialog (see snap) before running the action.
ModalDriver::Action snapped(const QString& name, ModalDriver::Action then);
} // namespace Act

// With ACS_SCREENSHOTS set, saves a picture of the widget there as <name>.png (for a person to
// look at the screens under Xvfb); otherwise does nothing.
void snap(QWidget* widget, const QString& name);

// Runs the event loop briefly so deferred deletions and timers settle.
void settle();

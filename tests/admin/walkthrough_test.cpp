/*
 * Walks the admin area through one session by queuing an answer for each modal dialog before
 * clicking the button that opens it, then checking the application state after settle(). Screens
 * are snapped at each step, some from inside queued actions so the dialog itself is captured. A
 * restart and login as the newly added operator then confirms the operator and its rights were
 * stored.
 */
#include <QCheckBox>
#include <QPushButton>
#include <QTableView>

#include "admin/ui/fradminmain.h"
#include "adminarea.h"
#include "app/operators.h"
#include "database/aliasregistry.h"
#include "database/dbengine.h"

// What an administrator does in one sitting: creates a second database, switches to it and back,
// adds an operator there and that operator logs in. Run under Xvfb with ACS_SCREENSHOTS=DIR to
// look at the screens.
TEST_F(AdminArea, AdministratorWalkthrough)
{
    // Returning to the first database works by choosing its directory, which a server engine does
    // not use.
    if (TempHome::serverEngine())
        GTEST_SKIP() << "goes back by choosing the first database's directory";
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    snap(window.get(), QStringLiteral("01-admin-area"));

    const QString second = home.path() + QStringLiteral("/second");
    // This Yes answers the single create-directory prompt that shown() checks near the end.
    messages.answer(IMessageService::Answer::Yes); // create the typed directory
    // Queued actions run in order as dialogs open: the directory chooser first, then the login on
    // the new database.
    driver.then(
        Act::snapped(QStringLiteral("02-new-database-directory"), Act::chooseDirectory(second)));
    driver.then(Act::snapped(QStringLiteral("03-login-on-new-database"),
                             ModalDriver::login(QStringLiteral("admin"), QString())));
    f->findChild<QPushButton*>(QStringLiteral("btNewDB"))->click();
    settle();
    ASSERT_EQ(state.DatabaseDir, second);
    snap(window.get(), QStringLiteral("04-on-new-database"));

    driver.then(Act::snapped(QStringLiteral("05-change-back"), Act::chooseDirectory(dbDir)));
    driver.then(ModalDriver::login(QStringLiteral("admin"), QString()));
    f->findChild<QPushButton*>(QStringLiteral("btChangeDB"))->click();
    settle();
    ASSERT_EQ(state.DatabaseDir, dbDir);
    // Switching back must also re-point the SCD77 alias at the first database's directory.
    EXPECT_EQ(AliasRegistry().alias(QStringLiteral("SCD77")).path, dbDir);
    snap(window.get(), QStringLiteral("06-back-on-first-database"));

    driver.then(
        Act::snapped(QStringLiteral("07-add-operator"),
                     Act::fillOperator(QStringLiteral("Смирнова"), QStringLiteral("смена"))));
    f->findChild<QPushButton*>(QStringLiteral("btAddUser"))->click();
    for (const char* right : {"cbAdmin", "cbStaff", "cbReport"})
        f->findChild<QCheckBox*>(QString::fromLatin1(right))->click();
    snap(window.get(), QStringLiteral("08-operator-added"));
    // Zero pending means every queued dialog action ran, so no expected dialog was skipped.
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_EQ(shown(),
              QStringList{QStringLiteral("Указанная директория не существует. Создать ?")});

    stop();
    // Queued before start() so that it answers the login dialog raised during startup.
    driver.then(
        Act::snapped(QStringLiteral("09-operator-logs-in"),
                     ModalDriver::login(QStringLiteral("Смирнова"), QStringLiteral("смена"))));
    ASSERT_TRUE(start({}, {}, false));
    EXPECT_EQ(state.OperatorName, QStringLiteral("Смирнова"));
    // Rights 1, 4, 5 and 8 are expected on and right 2 off.
    EXPECT_TRUE(state.right(1) && state.right(4) && state.right(5) && state.right(8));
    EXPECT_FALSE(state.right(2));
    // The form is fetched again because the pointer from before stop() is not reused.
    f = admin();
    snap(window.get(), QStringLiteral("10-operator-in-database-area"));
    EXPECT_EQ(window->statusText(1), QStringLiteral("ПОЛЬЗОВАТЕЛЬ: Смирнова"));
}

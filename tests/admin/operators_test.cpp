#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "admin/ui/fradminmain.h"
#include "adminarea.h"
#include "app/dmscd77.h"
#include "app/operators.h"
#include "database/aliasregistry.h"
#include "shell/ui/frmmain.h"

namespace {

QTableView* grid(TfrAdminMain* f)
{
    return f->findChild<QTableView*>(QStringLiteral("dgPassword"));
}

QPushButton* bt(TfrAdminMain* f, const char* name)
{
    return f->findChild<QPushButton*>(QString::fromLatin1(name));
}

QCheckBox* cb(TfrAdminMain* f, const char* name)
{
    return f->findChild<QCheckBox*>(QString::fromLatin1(name));
}

QStringList gridNames(TfrAdminMain* f)
{
    QStringList r;
    const QAbstractItemModel* m = grid(f)->model();
    for (int i = 0; i < m->rowCount(); ++i)
        r << m->index(i, 0).data().toString();
    return r;
}

QString selectedName(TfrAdminMain* f)
{
    const QModelIndex i = grid(f)->currentIndex();
    return i.isValid() ? grid(f)->model()->index(i.row(), 0).data().toString() : QString();
}

void select(TfrAdminMain* f, const QString& name)
{
    const QAbstractItemModel* m = grid(f)->model();
    for (int i = 0; i < m->rowCount(); ++i)
        if (m->index(i, 0).data().toString() == name)
            grid(f)->setCurrentIndex(m->index(i, 0));
    ASSERT_EQ(selectedName(f), name);
}

} // namespace

// The administrator manages operators through the real panel: add, a refused duplicate, rights
// written back and read again, rename without touching the password, a new password that then
// opens the console, deletion only after confirmation, and the administrator's own row untouched.
TEST_F(AdminArea, AdministratorManagesOperatorsThroughThePanel)
{
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->findChild<QGroupBox*>(QStringLiteral("paOperators"))->isEnabled());
    EXPECT_EQ(gridNames(f), QStringList{QStringLiteral("admin")});
    // The password column is there for the administrator and shows nothing of the password.
    EXPECT_FALSE(grid(f)->isColumnHidden(1));
    EXPECT_EQ(grid(f)->model()->index(0, 1).data().toString(), QStringLiteral("********"));
    const int counterBefore = globalCounter(dbDir);

    // Add.
    driver.then(Act::fillOperator(QStringLiteral("Иванов"), QStringLiteral("пароль1")));
    bt(f, "btAddUser")->click();
    EXPECT_EQ(gridNames(f), (QStringList{QStringLiteral("admin"), QStringLiteral("Иванов")}));
    EXPECT_EQ(selectedName(f), QStringLiteral("Иванов"));
    Operators ops(dbAt(dbDir));
    ops.GetZNList();
    auto ivanov = ops.findByName(QStringLiteral("иванов"));
    ASSERT_TRUE(ivanov);
    EXPECT_EQ(ivanov->about, QStringLiteral("      "));
    EXPECT_TRUE(ops.checkPassword(*ivanov, QStringLiteral("пароль1")));
    EXPECT_TRUE(bt(f, "btDelUser")->isEnabled());

    // "Admin" is the administrator's name in another case: refused, asked again with the name
    // cleared.
    QString askedAgainWith = QStringLiteral("not asked");
    driver.then(Act::fillOperator(QStringLiteral("Admin"), QStringLiteral("x")));
    driver.then(Act::cancel(&askedAgainWith));
    bt(f, "btAddUser")->click();
    EXPECT_TRUE(shown().contains(QStringLiteral("Пользователь \"Admin\" уже есть в системе")))
        << shown().join('|').toStdString();
    EXPECT_EQ(askedAgainWith, QString());
    EXPECT_EQ(ops.list().size(), 2);

    // Rights: each click writes the string back; the list is read again.
    select(f, QStringLiteral("Иванов"));
    ASSERT_TRUE(cb(f, "cbConfig")->isEnabled());
    cb(f, "cbConfig")->click();
    cb(f, "CbTimesheet")->click();
    EXPECT_EQ(ops.findByName(QStringLiteral("Иванов"))->about, QStringLiteral(" S    S"));
    EXPECT_EQ(selectedName(f), QStringLiteral("Иванов"));
    f->FrameDeactivate();
    f->FrameActivate();
    select(f, QStringLiteral("Иванов"));
    EXPECT_TRUE(cb(f, "cbConfig")->isChecked());
    EXPECT_TRUE(cb(f, "CbTimesheet")->isChecked());
    EXPECT_FALSE(cb(f, "cbAdmin")->isChecked());
    // A stored last subsystem survives a change of rights.
    ops.setRights(ivanov->global, QStringLiteral(" S    S4"));
    f->FrameActivate();
    select(f, QStringLiteral("Иванов"));
    cb(f, "cbAdmin")->click();
    EXPECT_EQ(ops.findByName(QStringLiteral("Иванов"))->about, QStringLiteral("SS    S4"));

    // Rename: the dialog shows the name but no password; an empty password keeps it.
    QString shownName, shownPassword;
    driver.then(Act::fillOperator(QStringLiteral("Петров"), QString(), &shownName, &shownPassword));
    bt(f, "btEditUser")->click();
    EXPECT_EQ(shownName, QStringLiteral("Иванов"));
    EXPECT_EQ(shownPassword, QString());
    auto petrov = ops.findByName(QStringLiteral("Петров"));
    ASSERT_TRUE(petrov);
    EXPECT_EQ(petrov->global, ivanov->global);
    EXPECT_TRUE(ops.checkPassword(*petrov, QStringLiteral("пароль1")));
    EXPECT_EQ(selectedName(f), QStringLiteral("Петров"));

    // Renaming to another operator's name is refused the same way.
    messages.clear();
    driver.then(Act::fillOperator(QStringLiteral("ADMIN"), QString()));
    driver.then(Act::cancel());
    bt(f, "btEditUser")->click();
    EXPECT_TRUE(messages.saw(QStringLiteral("Пользователь \"ADMIN\" уже есть в системе")));
    EXPECT_TRUE(ops.findByName(QStringLiteral("Петров")));

    // A new password.
    driver.then(Act::fillOperator(QStringLiteral("Петров"), QStringLiteral("Новый-2")));
    bt(f, "btEditUser")->click();
    petrov = ops.findByName(QStringLiteral("Петров"));
    EXPECT_TRUE(ops.checkPassword(*petrov, QStringLiteral("новый-2")));
    EXPECT_FALSE(ops.checkPassword(*petrov, QStringLiteral("пароль1")));

    // The administrator's own row: no deletion, no rights, name kept.
    select(f, QStringLiteral("admin"));
    EXPECT_FALSE(bt(f, "btDelUser")->isEnabled());
    EXPECT_FALSE(cb(f, "cbConfig")->isEnabled());
    EXPECT_TRUE(cb(f, "cbConfig")->isChecked());
    messages.clear();
    f->DeleteOperator(); // as a menu or a stray call would
    EXPECT_TRUE(messages.saw(QStringLiteral("Доступ закрыт")));
    EXPECT_TRUE(ops.findByName(QStringLiteral("admin")));
    bool nameEnabled = true;
    driver.then(Act::fillOperator(QStringLiteral("ignored"), QStringLiteral("adm"), nullptr,
                                  nullptr, &nameEnabled));
    bt(f, "btEditUser")->click();
    EXPECT_FALSE(nameEnabled);
    EXPECT_TRUE(ops.findByName(QStringLiteral("admin")));
    EXPECT_TRUE(ops.checkPassword(*ops.findByName(QStringLiteral("admin")), QStringLiteral("ADM")));

    // Delete: No keeps, Yes deletes; the GLOBAL counter never goes down.
    select(f, QStringLiteral("Петров"));
    messages.clear();
    messages.answer(IMessageService::Answer::No);
    bt(f, "btDelUser")->click();
    EXPECT_EQ(shown(), QStringList{QStringLiteral(
                           "Вы действительно хотите удалить пользователя \"Петров\" ?")});
    EXPECT_TRUE(ops.findByName(QStringLiteral("Петров")));
    const int counterAfterAdd = globalCounter(dbDir);
    EXPECT_EQ(counterAfterAdd, counterBefore + 1);
    EXPECT_EQ(counterAfterAdd, petrov->global); // the deleted row holds the counter's value
    messages.answer(IMessageService::Answer::Yes);
    bt(f, "btDelUser")->click();
    EXPECT_FALSE(ops.findByName(QStringLiteral("Петров")));
    EXPECT_EQ(gridNames(f), QStringList{QStringLiteral("admin")});
    EXPECT_EQ(globalCounter(dbDir), counterAfterAdd);
    driver.then(Act::fillOperator(QStringLiteral("Сидоров"), QString()));
    bt(f, "btAddUser")->click();
    EXPECT_GT(ops.findByName(QStringLiteral("Сидоров"))->global, petrov->global);
}

// An operator added in the panel logs in with the password it was given and gets its rights;
// it sees no operators and cannot run the administrator's commands even when called directly.
TEST_F(AdminArea, AddedOperatorLogsInAndCannotManage)
{
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    driver.then(Act::fillOperator(QStringLiteral("Оператор"), QStringLiteral("вход")));
    bt(f, "btAddUser")->click();
    select(f, QStringLiteral("Оператор"));
    cb(f, "cbAdmin")->click();
    cb(f, "cbReport")->click();
    stop();

    driver.then(ModalDriver::login(QStringLiteral("Оператор"), QStringLiteral("неверно")));
    ASSERT_TRUE(start(QStringLiteral("оператор"), QStringLiteral("ВХОД")));
    EXPECT_TRUE(messages.saw(QStringLiteral("Ошибка при вводе имени или пароля")));
    EXPECT_EQ(state.OperatorName, QStringLiteral("Оператор"));
    EXPECT_TRUE(state.right(1));
    EXPECT_TRUE(state.right(5));
    EXPECT_FALSE(state.right(2));
    EXPECT_EQ(window->statusText(1), QStringLiteral("ПОЛЬЗОВАТЕЛЬ: Оператор"));

    f = admin();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->findChild<QGroupBox*>(QStringLiteral("paOperators"))->isEnabled());
    EXPECT_TRUE(grid(f)->isColumnHidden(1));
    EXPECT_FALSE(bt(f, "btNewDB")->isEnabled());
    EXPECT_FALSE(bt(f, "btRestore")->isEnabled());
    EXPECT_FALSE(bt(f, "btClearJournal")->isEnabled());
    EXPECT_TRUE(bt(f, "btChangeDB")->isEnabled());
    EXPECT_FALSE(window->menuAction(QStringLiteral("miNewDB"))->isEnabled());
    EXPECT_TRUE(window->menuAction(QStringLiteral("miChangeDB"))->isEnabled());
    EXPECT_FALSE(bt(f, "btNewServerDB")->isEnabled());
    EXPECT_TRUE(bt(f, "btChangeServerDB")->isEnabled());
    EXPECT_FALSE(window->menuAction(QStringLiteral("miNewServerDB"))->isEnabled());
    EXPECT_TRUE(window->menuAction(QStringLiteral("miChangeServerDB"))->isEnabled());

    messages.clear();
    f->AddOperator();
    EXPECT_FALSE(f->CreateNewDatabase());
    window->menuAction(QStringLiteral("miNewDB"))->trigger();
    EXPECT_EQ(shown().count(QStringLiteral("Доступ закрыт")), 2);
    Operators ops(dbAt(dbDir));
    EXPECT_EQ(ops.list().size(), 2);
    EXPECT_EQ(driver.pending(), 0);
}

// The keyboard reaches every control of the frame: Tab leaves the operators grid for the rights
// and the buttons, and the walk comes round to where it began.
TEST_F(AdminArea, TabWalksEveryControlOfTheFrame)
{
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    QApplication::setActiveWindow(window.get());
    auto* first = f->findChild<QWidget*>(QStringLiteral("edOrgName"));
    first->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), first);
    QStringList walked;
    for (int i = 0; i < 60; ++i) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        if (f->isAncestorOf(w))
            walked << w->objectName();
        QTest::keyClick(w, Qt::Key_Tab);
        if (QApplication::focusWidget() == first)
            break;
    }
    for (const char* name :
         {"btSaveOrg", "btNewDB", "btChangeDB", "edNetComp", "cbComPort", "cbReaderPort",
          "btFindReader", "dgPassword", "btAddUser", "btEditUser"})
        EXPECT_TRUE(walked.contains(QString::fromLatin1(name)))
            << name << " in " << walked.join(',').toStdString();
    EXPECT_EQ(walked.count(QStringLiteral("dgPassword")), 1);
    const int at = walked.indexOf(QStringLiteral("dgPassword"));
    ASSERT_GE(at, 0);
    ASSERT_LT(at + 1, walked.size());
    EXPECT_NE(walked[at + 1], QStringLiteral("dgPassword"));
}

// With no database open the maintenance commands have nothing to work on: their buttons and
// menu items are disabled; changing to or creating a database stays possible.
TEST_F(AdminArea, MaintenanceNeedsAnOpenDatabase)
{
    // An alias without a database, whichever engine the first one is on.
    AliasRegistry().createStandard(QStringLiteral("SCD77"), QString());
    ASSERT_TRUE(start(QStringLiteral("admin"), {}, false));
    ASSERT_FALSE(state.DbAvailable);
    TfrAdminMain* f = admin();
    const std::pair<const char*, const char*> maintenance[] = {
        {"btReindex", "miReindex"},
        {"btCheckStruct", "miCheckStruct"},
        {"btCheckIntegrity", "miCheckIntegrity"},
        {"btBackup", "miBackup"},
        {"btArchive", "miArchive"},
        {"btRestore", "miRestore"}};
    for (const auto& [button, item] : maintenance) {
        EXPECT_FALSE(bt(f, button)->isEnabled()) << button;
        EXPECT_FALSE(window->menuAction(QString::fromLatin1(item))->isEnabled()) << item;
    }
    EXPECT_FALSE(bt(f, "btClearJournal")->isEnabled());
    EXPECT_TRUE(bt(f, "btChangeDB")->isEnabled());
    EXPECT_TRUE(bt(f, "btNewDB")->isEnabled());
    EXPECT_TRUE(window->menuAction(QStringLiteral("miChangeDB"))->isEnabled());
    EXPECT_TRUE(window->menuAction(QStringLiteral("miNewDB"))->isEnabled());
    EXPECT_TRUE(window->menuAction(QStringLiteral("miChangeServerDB"))->isEnabled());
    EXPECT_TRUE(window->menuAction(QStringLiteral("miNewServerDB"))->isEnabled());
}

// The database-work frame fits a 1280x800 screen (less a window title) without scrolling, and a
// 1024x768 one keeps every control reachable; its title bar never scrolls.
TEST_F(AdminArea, FrameFitsTheScreen)
{
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    auto* scroll = f->findChild<QScrollArea*>(QStringLiteral("scBody"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->isAncestorOf(f->titleBar()));

    window->showNormal();
    window->resize(1280, 800 - 30);
    QApplication::processEvents();
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(bt(f, "btDelUser")->isVisibleTo(window.get()));

    window->resize(1024, 768 - 30);
    QApplication::processEvents();
    EXPECT_EQ(window->width(), 1024);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
}

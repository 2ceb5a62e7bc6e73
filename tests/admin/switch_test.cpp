#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTest>
#include <QTreeView>

#include "admin/ui/fmselectdr.h"
#include "admin/ui/fradminmain.h"
#include "adminarea.h"
#include "app/databaseswitch.h"
#include "app/dmscd77.h"
#include "app/operators.h"
#include "database/aliasregistry.h"
#include "database/dbengine.h"
#include "database/lists.h"
#include "database/readonlydir.h"
#include "database/sqlexec.h"
#include "shell/ui/frmmain.h"

namespace {

QString dirLabel(TfrAdminMain* f)
{
    return f->findChild<QLabel*>(QStringLiteral("lbDatabaseDir"))->text();
}

// Whichever connection is open, it is on `dir`.
void expectAllConnectionsOn(const QString& dir, const QString& notDir)
{
    EXPECT_TRUE(DatabaseSwitch::connectionsOn(notDir).isEmpty())
        << DatabaseSwitch::connectionsOn(notDir).join(',').toStdString();
    for (const char* name : {TdmSCD77::MainConnection, TdmSCD77::WorkConnection})
        EXPECT_TRUE(DatabaseSwitch::connectionsOn(dir).contains(QString::fromLatin1(name))) << name;
}

// A login role of the test server with a password of its own, not the one the client library
// offers: connecting as it fails as a wrong password does.
QString otherRole(const AliasDef& server)
{
    const QString role = QStringLiteral("acs_other_%1").arg(QCoreApplication::applicationPid());
    const QString name = DbEngine::uniqueConnectionName(QStringLiteral("role"));
    {
        const QSqlDatabase db = DbEngine::openServer(name, server);
        if (Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM pg_roles WHERE rolname = ?"),
                        {role})
                .toInt() == 0)
            Sql::exec(
                db, QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'acs-other-password'").arg(role));
    }
    DbEngine::close(name);
    return role;
}

// A port of this computer where nothing listens: a server that is down.
int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// The server dialog: the fields it shows are read into *shown, then the target is typed in.
ModalDriver::Action serverDialog(const AliasDef& target, AliasDef* shown = nullptr)
{
    return [target, shown](QWidget* dialog) {
        auto* host = dialog->findChild<QLineEdit*>(QStringLiteral("edHost"));
        auto* port = dialog->findChild<QSpinBox*>(QStringLiteral("sePort"));
        auto* database = dialog->findChild<QLineEdit*>(QStringLiteral("edDatabase"));
        auto* user = dialog->findChild<QLineEdit*>(QStringLiteral("edUser"));
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("btOk"));
        ASSERT_TRUE(host && port && database && user && ok);
        if (shown) {
            shown->host = host->text();
            shown->port = port->value();
            shown->database = database->text();
            shown->user = user->text();
        }
        host->setText(target.host);
        port->setValue(target.port > 0 ? target.port : 5432);
        user->setText(target.user);
        database->setText(target.database);
        ok->click();
    };
}

} // namespace

// "Перейти к БД на сервере" that cannot connect says why, in the operator's words first and
// the server's after: no such database, a server that does not answer, a user it refuses. The
// old database stays in use. Without the test server only the server that is down is tried.
TEST_F(AdminArea, ServerConnectionFailuresAreToldApart)
{
    for (const QString& name : QSqlDatabase::connectionNames())
        DbEngine::close(name);
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    const bool server = TempHome::serverEngine();
    const AliasDef here = server ? home.server() : AliasDef{};
    struct Case
    {
        const char* what;
        AliasDef target;
        QString text;
    };
    QList<Case> cases;
    AliasDef down;
    down.host = QStringLiteral("127.0.0.1");
    down.port = closedPort();
    down.database = QStringLiteral("acs_anything");
    down.user = QStringLiteral("acs");
    cases.append({"server down", down, QStringLiteral("сервер не отвечает")});
    if (server) {
        AliasDef missing = here;
        missing.database = QStringLiteral("acs_missing_%1").arg(QCoreApplication::applicationPid());
        cases.append({"no database", missing, QStringLiteral("нет такой БД на сервере")});
        AliasDef stranger = here;
        stranger.user = QStringLiteral("acs_nobody");
        cases.append({"refused user", stranger, QStringLiteral("неверный пароль или нет прав")});
        // A user of the server whose password is not the one the client library offers.
        AliasDef other = here;
        other.user = otherRole(here);
        cases.append({"wrong password", other, QStringLiteral("неверный пароль или нет прав")});
    }
    const QString prefix = QStringLiteral("Переход к другой БД невозможен :\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        EXPECT_FALSE(f->ChangeToServerDatabase(c.target));
        settle();
        const QStringList seen = shown();
        ASSERT_EQ(seen.size(), 1) << seen.join('|').toStdString();
        EXPECT_TRUE(seen.first().startsWith(prefix + c.text + QStringLiteral("\r\n")))
            << seen.first().toStdString();
        // The server's own reason follows on its line.
        EXPECT_GT(seen.first().size(), prefix.size() + c.text.size() + 10);
        EXPECT_FALSE(seen.first().contains(QStringLiteral("Не найден файл БД")));
        EXPECT_EQ(state.DatabaseDir, dbDir);
        EXPECT_TRUE(state.DbAvailable);
    }
    // The same server down when a new database is to be made there: Russian words first.
    messages.clear();
    EXPECT_FALSE(f->CreateNewServerDatabase(down));
    settle();
    const QStringList seen = shown();
    ASSERT_EQ(seen.size(), 1) << seen.join('|').toStdString();
    EXPECT_TRUE(seen.first().startsWith(
        QStringLiteral("Ошибка при создании новой БД\r\nНе удалось создать базу данных "
                       "acs_anything на сервере: сервер не отвечает\r\n")))
        << seen.first().toStdString();
    EXPECT_FALSE(seen.first().contains(QStringLiteral("QPSQL")));
    EXPECT_EQ(state.DatabaseDir, dbDir);
}

// The server dialogs show what was typed in them last (the switch and the creation each their
// own database), also after an attempt that failed; no password is kept.
TEST_F(AdminArea, ServerDialogsRememberTheLastServer)
{
    for (const QString& name : QSqlDatabase::connectionNames())
        DbEngine::close(name);
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    AliasDef down;
    down.host = QStringLiteral("127.0.0.1");
    down.port = closedPort();
    down.database = QStringLiteral("acs_switched");
    down.user = QStringLiteral("acs_operator");

    AliasDef first;
    driver.then(serverDialog(down, &first));
    EXPECT_FALSE(f->ChangeToServerDatabase());
    AliasDef again;
    driver.then([&again](QWidget* dialog) {
        again.host = dialog->findChild<QLineEdit*>(QStringLiteral("edHost"))->text();
        again.port = dialog->findChild<QSpinBox*>(QStringLiteral("sePort"))->value();
        again.database = dialog->findChild<QLineEdit*>(QStringLiteral("edDatabase"))->text();
        again.user = dialog->findChild<QLineEdit*>(QStringLiteral("edUser"))->text();
        dialog->findChild<QPushButton*>(QStringLiteral("btCancel"))->click();
    });
    EXPECT_FALSE(f->ChangeToServerDatabase());
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_EQ(again.host, down.host);
    EXPECT_EQ(again.port, down.port);
    EXPECT_EQ(again.database, down.database);
    EXPECT_EQ(again.user, down.user);

    // The creation keeps its own database name and shares the server and the user.
    AliasDef creating;
    AliasDef made = down;
    made.database = QStringLiteral("acs_created");
    driver.then(serverDialog(made, &creating));
    EXPECT_FALSE(f->CreateNewServerDatabase());
    EXPECT_EQ(creating.host, down.host);
    EXPECT_EQ(creating.user, down.user);
    EXPECT_TRUE(creating.database.isEmpty());
    AliasDef creatingAgain;
    driver.then(serverDialog(made, &creatingAgain));
    EXPECT_FALSE(f->CreateNewServerDatabase());
    EXPECT_EQ(creatingAgain.database, made.database);
    AliasDef switching;
    driver.then(serverDialog(down, &switching));
    EXPECT_FALSE(f->ChangeToServerDatabase());
    EXPECT_EQ(switching.database, down.database);
    EXPECT_EQ(driver.pending(), 0);

    // Nothing of a password in what is remembered (the fixture's own [SECURITY] key aside).
    QFile ini(home.file(QStringLiteral("ACSMAIN.INI")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(ini.readAll());
    text.remove(QStringLiteral("RequirePassword="));
    EXPECT_FALSE(text.contains(QStringLiteral("assword"), Qt::CaseInsensitive));
}

// "Перейти к другой БД" to a database in a directory that may not be written: an access error
// naming the directory, never "not found"; the old database stays.
TEST_F(AdminArea, ReadOnlyDatabaseIsRefusedAsAnAccessError)
{
    const QString second = makeDatabase(QStringLiteral("second"));
    for (const QString& name : QSqlDatabase::connectionNames())
        DbEngine::close(name);
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    ReadOnlyDir ro(second);
    if (!ro.ok())
        GTEST_SKIP() << "no way to make a directory read-only here";
    messages.clear();
    driver.then(Act::chooseDirectory(second));
    window->menuAction(QStringLiteral("miChangeDB"))->trigger();
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_EQ(shown(),
              QStringList{QStringLiteral("Переход к другой БД невозможен :\r\nНет доступа "
                                         "к директории\r\nНет права записи в директорию ") +
                          second});
    EXPECT_EQ(state.DatabaseDir, dbDir);
    EXPECT_TRUE(state.DbAvailable);
    EXPECT_FALSE(state.DbDamaged);
    EXPECT_EQ(aliasPath(), dbDir);
    EXPECT_EQ(dirLabel(f), dbDir);
}

// "Перейти к другой БД" on an empty directory chosen in the chooser: the table check's message
// after the prefix, and everything stays on the old database.
TEST_F(AdminArea, EmptyDirectoryIsRefusedAndTheOldDatabaseStays)
{
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    openTestArea(QStringLiteral("frTestArea"));
    f = admin();
    const QString empty = home.makeDir(QStringLiteral("empty"));
    messages.clear();
    driver.then(Act::chooseDirectory(empty));
    window->menuAction(QStringLiteral("miChangeDB"))->trigger();
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_EQ(shown(),
              QStringList{QStringLiteral("Переход к другой БД невозможен :\r\nНет файлов БД\r\n")});
    EXPECT_EQ(state.DatabaseDir, dbDir);
    EXPECT_TRUE(state.DbAvailable);
    EXPECT_EQ(state.OperatorName, QStringLiteral("admin"));
    EXPECT_EQ(aliasPath(), dbDir);
    expectAllConnectionsOn(dbDir, empty);
    EXPECT_TRUE(window->frameAt(window->currentFrameIndex()) == f);
    EXPECT_TRUE(f->isActive());
    EXPECT_EQ(dirLabel(f), dbDir);
    EXPECT_EQ(window->statusText(1), QStringLiteral("ПОЛЬЗОВАТЕЛЬ: admin"));
    EXPECT_EQ(Operators(dm->mainDb()).list().size(), 1);
    EXPECT_FALSE(QFile::exists(DbEngine::databaseFile(empty)));
}

// Two real databases: there and back twice. Each time the other work areas are gone, every
// connection (also one of another module opened on the database) follows, the operator of that
// database is logged in and the status bar names it.
TEST_F(AdminArea, SwitchingBetweenTwoDatabasesAndBack)
{
    if (TempHome::serverEngine())
        GTEST_SKIP() << "goes back by choosing the first database's directory; see "
                        "SwitchingFromAServerToADirectoryAndBack";
    const QString second = makeDatabase(QStringLiteral("second"));
    addOperator(second, QStringLiteral("Сидоров"), QStringLiteral("2"), QStringLiteral("SS     "));
    addOperator(dbDir, QStringLiteral("Кузнецов"), QStringLiteral("1"), QStringLiteral("S  S   "));
    for (const QString& name : QSqlDatabase::connectionNames())
        DbEngine::close(name);
    ASSERT_TRUE(start());
    // Another module's own connection on the database (the pass templates keep one).
    DbEngine::openDirectory(QStringLiteral("PROPUSK"), dbDir, false);

    struct Step
    {
        QString to, from, name, password;
    };
    const Step steps[] = {
        {second, dbDir, QStringLiteral("сидоров"), QStringLiteral("2")},
        {dbDir, second, QStringLiteral("Кузнецов"), QStringLiteral("1")},
        {second, dbDir, QStringLiteral("admin"), QString()},
        {dbDir, second, QStringLiteral("admin"), QString()},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.to.toStdString());
        openTestArea(QStringLiteral("frTestArea"));
        TfrAdminMain* f = admin();
        ASSERT_EQ(window->frameCount(), 2);
        messages.clear();
        driver.then(ModalDriver::login(s.name, s.password));
        ASSERT_TRUE(f->ChangeDatabase(s.to)) << shown().join('|').toStdString();
        settle();
        EXPECT_EQ(state.DatabaseDir, s.to);
        EXPECT_EQ(aliasPath(), s.to);
        EXPECT_TRUE(state.DbAvailable);
        EXPECT_EQ(state.OperatorName.toLower(), s.name.toLower());
        EXPECT_EQ(window->frameCount(), 1);
        EXPECT_EQ(window->frameAt(0), f);
        EXPECT_EQ(window->currentFrameIndex(), 0);
        EXPECT_EQ(state.CurrentSubsystem, 1);
        EXPECT_TRUE(f->isActive());
        EXPECT_EQ(dirLabel(f), s.to);
        EXPECT_EQ(window->statusText(1), QStringLiteral("ПОЛЬЗОВАТЕЛЬ: ") + state.OperatorName);
        expectAllConnectionsOn(s.to, s.from);
        EXPECT_TRUE(QSqlDatabase::database(QStringLiteral("PROPUSK"), false).isOpen());
        EXPECT_TRUE(DatabaseSwitch::connectionsOn(s.to).contains(QStringLiteral("PROPUSK")));
        // The rights are those of the new database's operator.
        EXPECT_EQ(state.right(2),
                  s.name == QStringLiteral("сидоров") || s.name == QStringLiteral("admin"));
        EXPECT_EQ(state.right(4), s.name != QStringLiteral("сидоров"));
    }
    EXPECT_TRUE(shown().isEmpty()) << shown().join('|').toStdString();
}

// A cancelled login on the other database keeps the old database, operator and rights.
TEST_F(AdminArea, CancelledLoginKeepsTheOldDatabaseAndOperator)
{
    const QString second = makeDatabase(QStringLiteral("second"));
    addOperator(dbDir, QStringLiteral("Кузнецов"), QStringLiteral("1"), QStringLiteral("S  S   "));
    for (const QString& name : QSqlDatabase::connectionNames())
        DbEngine::close(name);
    ASSERT_TRUE(start(QStringLiteral("Кузнецов"), QStringLiteral("1")));
    TfrAdminMain* f = admin();
    const auto rights = state.SubsystemRights;
    const int global = state.OperatorGlobal;

    driver.then(Act::cancel());
    EXPECT_FALSE(f->ChangeDatabase(second));
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_EQ(state.DatabaseDir, dbDir);
    EXPECT_EQ(aliasPath(), dbDir);
    EXPECT_EQ(state.OperatorName, QStringLiteral("Кузнецов"));
    EXPECT_EQ(state.OperatorGlobal, global);
    EXPECT_EQ(state.SubsystemRights, rights);
    expectAllConnectionsOn(dbDir, second);
    EXPECT_TRUE(f->isActive());
    EXPECT_EQ(window->statusText(1), QStringLiteral("ПОЛЬЗОВАТЕЛЬ: Кузнецов"));
}

// A work area that refuses to close stops the change before anything else happens.
TEST_F(AdminArea, RefusingWorkAreaStopsTheChange)
{
    const QString second = makeDatabase(QStringLiteral("second"));
    for (const QString& name : QSqlDatabase::connectionNames())
        DbEngine::close(name);
    ASSERT_TRUE(start());
    TestArea* refusing = openTestArea(QStringLiteral("frTestRefusing"));
    openTestArea(QStringLiteral("frTestArea"));
    TfrAdminMain* f = admin();
    ASSERT_EQ(window->frameCount(), 3);
    EXPECT_FALSE(f->ChangeDatabase(second));
    settle();
    EXPECT_EQ(state.DatabaseDir, dbDir);
    EXPECT_EQ(aliasPath(), dbDir);
    // The area after the refusing one was closed; the refusing one is current.
    EXPECT_EQ(window->frameCount(), 2);
    EXPECT_EQ(window->frameAt(window->currentFrameIndex()), refusing);
    EXPECT_EQ(state.CurrentSubsystem, 5);
    expectAllConnectionsOn(dbDir, second);
}

// A monitor-like work area that refuses: the operator is told, the walk still closes the others,
// and the database does not change.
TEST_F(AdminArea, RefusingMonitorAreaIsReportedAndTheDatabaseStays)
{
    const QString second = makeDatabase(QStringLiteral("second"));
    for (const QString& name : QSqlDatabase::connectionNames())
        DbEngine::close(name);
    ASSERT_TRUE(start());
    openTestArea(QStringLiteral("frTestArea"));
    TestArea* monitor = openTestArea(QStringLiteral("frTestMonitor"));
    TfrAdminMain* f = admin();
    ASSERT_EQ(window->frameCount(), 3);
    messages.clear();
    EXPECT_FALSE(f->ChangeDatabase(second));
    settle();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Не удалось корректно закрыть активную БД")});
    EXPECT_EQ(window->frameCount(), 2);
    EXPECT_EQ(window->frameAt(0), monitor);
    EXPECT_EQ(window->frameAt(window->currentFrameIndex()), f);
    EXPECT_TRUE(f->isActive());
    EXPECT_EQ(state.DatabaseDir, dbDir);
    expectAllConnectionsOn(dbDir, second);
}

// Creation that fails in the engine: its message, then "Ошибка при создании новой БД", and the
// old database stays.
TEST_F(AdminArea, FailedCreationKeepsTheOldDatabase)
{
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    const QString blocked = home.makeDir(QStringLiteral("blocked"));
    // The database file's place is taken by a directory.
    QDir().mkpath(DbEngine::databaseFile(blocked));
    messages.clear();
    driver.then(Act::chooseDirectory(blocked));
    EXPECT_FALSE(f->CreateNewDatabase());
    EXPECT_EQ(driver.pending(), 0);
    ASSERT_EQ(shown().size(), 2) << shown().join('|').toStdString();
    EXPECT_TRUE(shown()[0].startsWith(QStringLiteral("Не удалось создать базу данных\r\nКласс=")));
    EXPECT_EQ(shown()[1], QStringLiteral("Ошибка при создании новой БД"));
    EXPECT_EQ(state.DatabaseDir, dbDir);
    EXPECT_EQ(aliasPath(), dbDir);
    EXPECT_EQ(state.OperatorName, QStringLiteral("admin"));
    expectAllConnectionsOn(dbDir, blocked);
    EXPECT_TRUE(f->isActive());
}

// "Создать новую БД": a missing typed directory is offered to be created; the new database
// logs in as "admin" with an empty password and holds the initial lists; the other work areas
// are gone.
TEST_F(AdminArea, NewDatabaseInATypedMissingDirectory)
{
    ASSERT_TRUE(start());
    openTestArea(QStringLiteral("frTestArea"));
    TfrAdminMain* f = admin();
    const QString fresh = home.path() + QStringLiteral("/new/base");
    messages.clear();
    messages.answer(IMessageService::Answer::Yes);
    driver.then(Act::chooseDirectory(fresh));
    QString offered;
    driver.then(ModalDriver::login(QStringLiteral("admin"), QString(), &offered));
    window->menuAction(QStringLiteral("miNewDB"))->trigger();
    settle();
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_EQ(shown(),
              QStringList{QStringLiteral("Указанная директория не существует. Создать ?")});
    EXPECT_EQ(offered, QStringLiteral("ADMIN"));
    EXPECT_EQ(state.DatabaseDir, fresh);
    EXPECT_EQ(aliasPath(), fresh);
    EXPECT_EQ(state.OperatorName, QStringLiteral("admin"));
    for (int tag = 1; tag <= 8; ++tag)
        EXPECT_TRUE(state.right(tag)) << tag;
    EXPECT_EQ(window->frameCount(), 1);
    EXPECT_EQ(window->frameAt(0), f);
    EXPECT_TRUE(f->isActive());
    EXPECT_EQ(dirLabel(f), fresh);
    EXPECT_EQ(window->statusText(1), QStringLiteral("ПОЛЬЗОВАТЕЛЬ: admin"));
    expectAllConnectionsOn(fresh, dbDir);
    Lists lists(dm->mainDb());
    EXPECT_EQ(lists.itemsByCode(QStringLiteral("ACCESS_TYPE")).size(), 3);
    EXPECT_EQ(lists.LoadDeviceTypes().size(), 5);
    EXPECT_EQ(Operators(dm->mainDb()).list().size(), 1);
}

// A directory holding a database, or only one table of the system, is refused for creation.
TEST_F(AdminArea, CreationRefusedWhereADatabaseIs)
{
    const QString second = makeDatabase(QStringLiteral("second"));
    const QString oneTable = home.makeDir(QStringLiteral("onetable"));
    Sql::exec(DbEngine::openDirectory(QStringLiteral("one"), oneTable, true),
              QStringLiteral("CREATE TABLE ADM (X INTEGER)"));
    DbEngine::close(QStringLiteral("one"));
    for (const QString& name : QSqlDatabase::connectionNames())
        DbEngine::close(name);
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    QStringList places{second, oneTable};
    if (!TempHome::serverEngine())
        places << dbDir; // the first database is a directory too
    for (const QString& dir : std::as_const(places)) {
        SCOPED_TRACE(dir.toStdString());
        messages.clear();
        driver.then(Act::chooseDirectory(dir));
        EXPECT_FALSE(f->CreateNewDatabase());
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_EQ(shown(), QStringList{QStringLiteral(
                               "В выбранной директории обнаружена БД системы Arvena-S-77")});
        EXPECT_EQ(state.DatabaseDir, dbDir);
        EXPECT_EQ(aliasPath(), dbDir);
    }
    QSqlDatabase db = DbEngine::openDirectory(QStringLiteral("one"), oneTable, false);
    EXPECT_EQ(db.tables(), QStringList{QStringLiteral("ADM")});
}

// A cancelled login on a just created database: the old database and operator stay; the new
// files stay in their directory for a later change.
TEST_F(AdminArea, CancelledLoginOnANewDatabaseKeepsTheOldOne)
{
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    const QString fresh = home.makeDir(QStringLiteral("fresh"));
    driver.then(Act::chooseDirectory(fresh));
    driver.then(Act::cancel());
    EXPECT_FALSE(f->CreateNewDatabase());
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_EQ(state.DatabaseDir, dbDir);
    EXPECT_EQ(aliasPath(), dbDir);
    EXPECT_EQ(state.OperatorName, QStringLiteral("admin"));
    expectAllConnectionsOn(dbDir, fresh);
    EXPECT_TRUE(f->isActive());
    EXPECT_TRUE(DbEngine::databaseExists(fresh));
}

// With no database open (the alias has no directory), anyone may create one; the start-up then
// had only the database-work area.
TEST_F(AdminArea, NewDatabaseWhenNoneIsOpen)
{
    // An alias without a database, whichever engine the first one is on.
    AliasRegistry().createStandard(QStringLiteral("SCD77"), QString());
    ASSERT_TRUE(start({}, {}, false));
    settle();
    EXPECT_FALSE(state.DbAvailable);
    TfrAdminMain* f = admin();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dirLabel(f), QStringLiteral("НЕТ АКТИВНОЙ БД системы Arvena-S-77"));
    EXPECT_TRUE(f->findChild<QPushButton*>(QStringLiteral("btNewDB"))->isEnabled());
    const QString fresh = home.makeDir(QStringLiteral("fresh"));
    driver.then(Act::chooseDirectory(fresh));
    driver.then(ModalDriver::login(QStringLiteral("admin"), QString()));
    EXPECT_TRUE(f->CreateNewDatabase());
    EXPECT_TRUE(state.DbAvailable);
    EXPECT_EQ(state.DatabaseDir, fresh);
    EXPECT_EQ(aliasPath(), fresh);
    EXPECT_EQ(state.OperatorName, QStringLiteral("admin"));
    EXPECT_EQ(dirLabel(f), fresh);
}

// The chooser keeps the current folder in sight, and a typed path that names a directory brings
// the tree and the file list there while the text stays as typed.
TEST_F(AdminArea, DirectoryChooserFollowsTheTypedPath)
{
    QStringList levels;
    for (int i = 0; i < 12; ++i)
        levels << QStringLiteral("level%1").arg(i);
    ASSERT_TRUE(QDir(home.path()).mkpath(levels.join('/')));
    const QString deep = QDir::cleanPath(home.path() + '/' + levels.join('/'));
    const QString other = home.makeDir(QStringLiteral("other"));
    QFile(other + QStringLiteral("/DEVICES.DB")).open(QIODevice::WriteOnly);

    TfmSelectDR dlg(QStringLiteral("Директория для новой БД"), QStringLiteral("Директория БД"),
                    QStringLiteral("*.DB"), false, true);
    dlg.resize(640, 300);
    dlg.selectDirectory(deep);
    dlg.show();
    auto* tree = dlg.findChild<QTreeView*>(QStringLiteral("tvDirs"));
    ASSERT_NE(tree, nullptr);
    const bool inSight = QTest::qWaitFor(
        [&] {
            const QRect r = tree->visualRect(tree->currentIndex());
            return tree->currentIndex().isValid() && r.isValid() &&
                   tree->viewport()->rect().contains(r.center());
        },
        5000);
    EXPECT_TRUE(inSight);
    EXPECT_EQ(dlg.chosenDirectory(), deep);

    auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("edPath"));
    edit->selectAll();
    QTest::keyClicks(edit, other);
    EXPECT_EQ(edit->text(), other);
    EXPECT_EQ(dlg.chosenDirectory(), other);
    auto* files = dlg.findChild<QListView*>(QStringLiteral("lvFiles"));
    auto* fileModel = qobject_cast<QFileSystemModel*>(files->model());
    ASSERT_NE(fileModel, nullptr);
    EXPECT_EQ(fileModel->filePath(files->rootIndex()), other);
    dlg.reject();
}

// The chooser on its own: a typed missing directory is created only on Yes; one that cannot be
// created is reported; the tree's directory is the answer when typing is not allowed.
TEST_F(AdminArea, DirectoryChooser)
{
    const QString blocker = home.file(QStringLiteral("plainfile"));
    QFile(blocker).open(QIODevice::WriteOnly);
    struct Case
    {
        QString typed;
        IMessageService::Answer answer;
        bool created;
        QString error;
    };
    const Case cases[] = {
        {home.path() + QStringLiteral("/a/b"), IMessageService::Answer::No, false, {}},
        {home.path() + QStringLiteral("/a/b"), IMessageService::Answer::Yes, true, {}},
        {blocker + QStringLiteral("/sub"), IMessageService::Answer::Yes, false,
         QStringLiteral("Не удалось создать директорию")},
    };
    for (const Case& c : cases) {
        messages.clear();
        messages.answer(c.answer);
        driver.then(Act::chooseDirectory(c.typed));
        const QString r = SelectDirectoryDialog(QStringLiteral("Директория для новой БД"),
                                                QStringLiteral("Директория БД"),
                                                QStringLiteral("*.DB"), false, true, home.path());
        EXPECT_EQ(r, c.created ? c.typed : QString());
        EXPECT_EQ(QDir(c.typed).exists(), c.created);
        EXPECT_EQ(shown().value(0),
                  QStringLiteral("Указанная директория не существует. Создать ?"));
        EXPECT_EQ(shown().value(1), c.error);
    }
    // Without typing the tree decides; the field follows it.
    const QString sub = home.makeDir(QStringLiteral("tree"));
    QString shown;
    driver.then([&](QWidget* dialog) {
        auto* dlg = qobject_cast<TfmSelectDR*>(dialog);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Выбор директории с БД системы Arvena-S-77"));
        dlg->selectDirectory(sub);
        shown = dlg->findChild<QLineEdit*>(QStringLiteral("edPath"))->text();
        dlg->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    });
    EXPECT_EQ(SelectDirectoryDialog(QStringLiteral("Выбор директории с БД системы Arvena-S-77"),
                                    QStringLiteral("Директория БД"), QStringLiteral("*.DB"), false,
                                    false, home.path()),
              sub);
    EXPECT_EQ(shown, sub);
    driver.then(Act::cancel());
    EXPECT_EQ(SelectDirectoryDialog(QString(), QString(), QString(), false, false, sub), QString());
}

// ClearTempDir empties TEMP of files only.
TEST_F(AdminArea, ClearTempDirRemovesFilesOnly)
{
    QDir().mkpath(home.file(QStringLiteral("TEMP/keep")));
    for (const char* name : {"TEMP/a.clm", "TEMP/TAB1.DB", "TEMP/keep/inner.txt"}) {
        QFile file(home.file(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    DatabaseSwitch::ClearTempDir();
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("TEMP/a.clm"))));
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("TEMP/TAB1.DB"))));
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("TEMP/keep/inner.txt"))));
}

// On a server: from the server database to a directory and back to the server. Each time the
// alias is of the database's kind, the connections follow and that database's operator logs in.
TEST_F(AdminArea, SwitchingFromAServerToADirectoryAndBack)
{
    if (!TempHome::serverEngine())
        GTEST_SKIP() << "needs the test server (ACS_TEST_ENGINE=postgres)";
    const QString second = makeDatabase(QStringLiteral("second"));
    addOperator(second, QStringLiteral("Сидоров"), QStringLiteral("2"), QStringLiteral("SS     "));
    addOperator(dbDir, QStringLiteral("Кузнецов"), QStringLiteral("1"), QStringLiteral("S  S   "));
    for (const QString& name : QSqlDatabase::connectionNames())
        DbEngine::close(name);
    ASSERT_TRUE(start());
    EXPECT_EQ(state.DatabaseDir, dbDir);

    TfrAdminMain* f = admin();
    driver.then(ModalDriver::login(QStringLiteral("сидоров"), QStringLiteral("2")));
    ASSERT_TRUE(f->ChangeDatabase(second)) << shown().join('|').toStdString();
    settle();
    EXPECT_EQ(state.DatabaseDir, second);
    EXPECT_EQ(AliasRegistry().alias(QStringLiteral("SCD77")).driver, QStringLiteral("SQLITE"));
    EXPECT_EQ(aliasPath(), second);
    EXPECT_EQ(state.OperatorName.toLower(), QStringLiteral("сидоров"));
    expectAllConnectionsOn(second, dbDir);

    // A cancelled login on the way back keeps the directory database.
    DatabaseSwitch sw(*settings, state, *dm);
    driver.then(ModalDriver::cancel());
    EXPECT_FALSE(sw.ChangeToServer(home.server()));
    settle();
    EXPECT_EQ(state.DatabaseDir, second);
    EXPECT_EQ(aliasPath(), second);
    EXPECT_EQ(state.OperatorName.toLower(), QStringLiteral("сидоров"));

    driver.then(ModalDriver::login(QStringLiteral("Кузнецов"), QStringLiteral("1")));
    ASSERT_TRUE(sw.ChangeToServer(home.server())) << shown().join('|').toStdString();
    settle();
    EXPECT_EQ(state.DatabaseDir, dbDir);
    const AliasDef alias = AliasRegistry().alias(QStringLiteral("SCD77"));
    EXPECT_TRUE(alias.isServer());
    EXPECT_EQ(alias.location(), dbDir);
    EXPECT_EQ(state.OperatorName, QStringLiteral("Кузнецов"));
    expectAllConnectionsOn(dbDir, second);
    EXPECT_EQ(Operators(dm->mainDb()).list().size(), 2);
}

// The server databases through the area's own commands and dialog: a new one created and used,
// then back to the first one; a name the server cannot take keeps OK disabled.
TEST_F(AdminArea, ServerDatabaseCreatedAndChosenThroughTheDialog)
{
    if (!TempHome::serverEngine())
        GTEST_SKIP() << "needs the test server (ACS_TEST_ENGINE=postgres)";
    for (const QString& name : QSqlDatabase::connectionNames())
        DbEngine::close(name);
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    const AliasDef first = home.server();
    const QString fresh = QStringLiteral("acs_dialog_%1").arg(QCoreApplication::applicationPid());

    auto fill = [](const AliasDef& target, bool* refusedBadName = nullptr) {
        return [target, refusedBadName](QWidget* dialog) {
            auto* host = dialog->findChild<QLineEdit*>(QStringLiteral("edHost"));
            auto* port = dialog->findChild<QSpinBox*>(QStringLiteral("sePort"));
            auto* database = dialog->findChild<QLineEdit*>(QStringLiteral("edDatabase"));
            auto* user = dialog->findChild<QLineEdit*>(QStringLiteral("edUser"));
            auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("btOk"));
            ASSERT_TRUE(host && port && database && user && ok);
            host->setText(target.host);
            if (target.port > 0)
                port->setValue(target.port);
            user->setText(target.user);
            if (refusedBadName) {
                database->setText(QStringLiteral("1; drop"));
                *refusedBadName = !ok->isEnabled();
            }
            database->setText(target.database);
            ok->click();
        };
    };

    AliasDef wanted = first;
    wanted.database = fresh;
    bool refused = false;
    driver.then(fill(wanted, &refused));
    driver.then(ModalDriver::login(QStringLiteral("admin"), QString()));
    ASSERT_TRUE(f->CreateNewServerDatabase()) << shown().join('|').toStdString();
    settle();
    EXPECT_TRUE(refused);
    AliasDef alias = AliasRegistry().alias(QStringLiteral("SCD77"));
    EXPECT_TRUE(alias.isServer());
    EXPECT_EQ(alias.database, fresh);
    EXPECT_TRUE(state.DbAvailable);
    EXPECT_EQ(state.DatabaseDir, alias.location());

    driver.then(fill(first));
    driver.then(ModalDriver::login(QStringLiteral("admin"), QString()));
    ASSERT_TRUE(f->ChangeToServerDatabase()) << shown().join('|').toStdString();
    settle();
    alias = AliasRegistry().alias(QStringLiteral("SCD77"));
    EXPECT_EQ(alias.database, first.database);
    EXPECT_EQ(state.DatabaseDir, first.location());
    EXPECT_TRUE(state.DbAvailable);
}

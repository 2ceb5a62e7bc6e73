/*
 * Drives the console's start-up against a real database in a temporary home. The Startup fixture
 * builds settings, the TdmSCD77 data module, the AppContext and the main window in that order, and
 * FormCreate runs the login. Queued ModalDriver steps answer the modal dialogs one by one, and
 * ScriptedMessageService records every message box. Each test then checks StartupState,
 * ACSMAIN.INI, stored operator rows or message texts. The cases cover passwords, rights strings,
 * orphaned access rows, local and server databases that cannot be opened, a read-only directory,
 * the driver port and malformed settings.
 */
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTcpServer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/operators.h"
#include "app/startupstate.h"
#include "common/inifile.h"
#include "database/aliasregistry.h"
#include "database/dbcreator.h"
#include "database/dbengine.h"
#include "database/readonlydir.h"
#include "database/sqlexec.h"
#include "shell/ui/frmmain.h"
#include "support/modaldriver.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

namespace {

// A fresh home with a new database in home/db on alias SCD77, and a console
// started on it.
class Startup : public ::testing::Test
{
public:
    void SetUp() override
    {
        // Each test starts from a new database in home/db on alias SCD77; an empty result means it
        // could not be created.
        m_dbDir = home.createDatabase();
        ASSERT_FALSE(m_dbDir.isEmpty());
        // Gives admin the empty password, so the tests log in with QString().
        ASSERT_TRUE(SetInitialAdminPassword(QStringLiteral("SCD77"), QString()));
        // Most cases log in with the empty password; the rule that replaces it has its own.
        IniFile(home.file("ACSMAIN.INI")).writeString("SECURITY", "RequirePassword", "0");
        // Cleared last, so only boxes raised by the test itself are counted.
        messages.clear();
    }

    void TearDown() override
    {
        // Destroys in the reverse of start()'s order, because the window holds the context and the
        // context holds dm. The "test" connection that db() uses is closed last, so a following
        // case can replace or delete the database files.
        window.reset();
        context.reset();
        dm.reset();
        DbEngine::close(QStringLiteral("test"));
    }

    // Runs the main window's creation step; the login dialog is answered by
    // `driver`.
    bool start()
    {
        // Each object is built on references to the ones made before it. When a test calls start()
        // again, the old window and data module are reset first (see
        // OperatorWithoutRightsIsRefused and the looped cases).
        settings = std::make_unique<AppSettings>();
        dm = std::make_unique<TdmSCD77>(*settings, state);
        dm->DataModuleCreate();
        context = std::make_unique<AppContext>(*settings, state, *dm);
        window = std::make_unique<TfrmMain>(*context);
        // False when the login is cancelled or refused. True once the window is up, including when
        // no usable database was found.
        return window->FormCreate();
    }

    // Every helper and direct check goes through the "test" connection on the fixture's directory;
    // TearDown and several cases close it before the files are touched.
    QSqlDatabase db() { return home.openAt(QStringLiteral("test"), m_dbDir); }

    void addOperator(const QString& name, const QString& password, const QString& rights)
    {
        Operators ops(db());
        // The list must be loaded before add, as in the other helpers.
        ops.GetZNList();
        ops.add(password, name, rights);
    }

    QString aboutOf(const QString& name)
    {
        Operators ops(db());
        ops.GetZNList();
        const auto op = ops.findByName(name);
        // about holds the rights string (compared as "SSSSSSS5" below); a name with no operator
        // gives an empty string.
        return op ? op->about : QString();
    }

    TempHome home;
    ScriptedMessageService messages;
    ModalDriver driver;
    StartupState state;
    QString m_dbDir;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<TdmSCD77> dm;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<TfrmMain> window;
};

TEST_F(Startup, NewDatabaseLogsInAsAdminWithEmptyPasswordAndAllRights)
{
    QString prefilled;
    // The login step also captures the name the dialog was prefilled with, which is upper-cased
    // even though "admin" is typed.
    driver.then(ModalDriver::login(QStringLiteral("admin"), QString(), &prefilled));
    ASSERT_TRUE(start());
    EXPECT_EQ(prefilled, QStringLiteral("ADMIN"));
    EXPECT_TRUE(state.DbAvailable);
    EXPECT_FALSE(state.DbDamaged);
    EXPECT_EQ(state.DatabaseDir, m_dbDir);
    EXPECT_EQ(state.OperatorName, QStringLiteral("admin"));
    // A new database's admin holds every right from 1 to 8, while tag 9 stays false.
    for (int tag = 1; tag <= 8; ++tag)
        EXPECT_TRUE(state.right(tag)) << tag;
    EXPECT_FALSE(state.right(9));
    EXPECT_EQ(state.StartSubsystem, 1);
    // Port 0: the operator chose not to connect, so no box says there is no connection, at
    // the start or with the hourly tick; the status bar still shows it.
    EXPECT_FALSE(messages.saw(QStringLiteral("Нет соединения с драйвером системы")));
    // Two ticks, because the first tick only hides the splash (see
    // FailedDriverConnectShowsOneBox); the second is the one that could raise the box.
    window->Timer1Timer();
    window->Timer1Timer();
    EXPECT_FALSE(messages.saw(QStringLiteral("Нет соединения с драйвером системы")));
    EXPECT_EQ(window->statusText(2), QStringLiteral("Нет соединения с драйвером"));
    // Written-back defaults.
    IniFile ini(home.file("ACSMAIN.INI"));
    EXPECT_EQ(ini.readString("DATA", "AliasName"), QStringLiteral("SCD77"));
    EXPECT_EQ(ini.readString("DComConnect", "TimeUpdate"), QStringLiteral("60"));
    // Only FormShow fills the operator panel and switches to the start subsystem.
    window->FormShow();
    EXPECT_EQ(window->statusText(1), QStringLiteral("ПОЛЬЗОВАТЕЛЬ: admin"));
    EXPECT_EQ(state.CurrentSubsystem, 1);
}

TEST_F(Startup, PasswordInAnotherCaseLogsInAndAWrongOneIsRefused)
{
    {
        Operators ops(db());
        ops.GetZNList();
        // The admin row is found by name and its password is changed through its global key before
        // the console starts.
        ops.setPassword(ops.findByName(QStringLiteral("admin"))->global, QStringLiteral("Секрет1"));
    }
    driver.then(ModalDriver::login(QStringLiteral("admin"), QStringLiteral("wrong")));
    // The wrong password is not offered again.
    QString passwordOnRetry = QStringLiteral("?");
    // The second dialog's password field is read before it is answered, then name and password are
    // typed in a case different from the stored ones.
    driver.then([&passwordOnRetry](QWidget* dialog) {
        passwordOnRetry = dialog->findChild<QLineEdit*>(QStringLiteral("edPassword"))->text();
        ModalDriver::login(QStringLiteral("ADMIN"), QStringLiteral("сЕКРЕТ1"))(dialog);
    });
    ASSERT_TRUE(start());
    EXPECT_EQ(passwordOnRetry, QString());
    // Exactly one error box, for the wrong attempt only.
    EXPECT_EQ(messages.texts().count(QStringLiteral("Ошибка при вводе имени или пароля")), 1);
    EXPECT_EQ(state.OperatorName, QStringLiteral("admin"));
    // Nothing readable is stored.
    QSqlQuery q =
        Sql::exec(db(), QStringLiteral("SELECT CODE, PWHASH FROM LIST_EL WHERE GLOBAL = 171"));
    ASSERT_TRUE(q.next());
    // CODE stays empty, so only PWHASH holds anything.
    EXPECT_TRUE(q.value(0).toString().isEmpty());
    // Neither the password as typed nor the case-folded form that is hashed, in any case, as
    // text or as its UTF-8 bytes in hex or base64.
    const QString stored = q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
    const QString typed = QStringLiteral("Секрет1");
    // Both the typed form and its case-folded form are searched, each as plain text, as hex of its
    // UTF-8 bytes and as base64.
    for (const QString& clear : {typed, typed.toCaseFolded()}) {
        const QByteArray utf8 = clear.toUtf8();
        for (const QString& form :
             {clear, QString::fromLatin1(utf8.toHex()), QString::fromLatin1(utf8.toBase64())})
            EXPECT_FALSE(stored.contains(form, Qt::CaseInsensitive))
                << form.toStdString() << " in " << stored.toStdString();
    }
    // An inner fragment of the word catches a partial copy that the whole-word forms above would
    // miss.
    EXPECT_FALSE(stored.contains(QStringLiteral("екрет"), Qt::CaseInsensitive));
}

// An empty password is replaced at login: typed twice, never stored as typed; cancelling
// returns to the login dialog.
TEST_F(Startup, EmptyPasswordIsReplacedBeforeTheLoginGoesOn)
{
    // SetUp turned RequirePassword off, so this test turns it back on.
    IniFile(home.file("ACSMAIN.INI")).writeString("SECURITY", "RequirePassword", "1");
    const auto newPassword = [](const QString& first, const QString& second) {
        return [=](QWidget* dialog) {
            ASSERT_EQ(dialog->objectName(), QStringLiteral("fmNewPassword"));
            dialog->findChild<QLineEdit*>(QStringLiteral("edNewPassword"))->setText(first);
            dialog->findChild<QLineEdit*>(QStringLiteral("edRepeatPassword"))->setText(second);
            dialog->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
        };
    };
    // The sequence is: an empty password opens the new-password dialog, and cancel returns to
    // login. The second login reaches the same dialog. A mismatched pair raises one box, and the
    // matching pair is accepted.
    driver.then(ModalDriver::login(QStringLiteral("admin"), QString()));
    driver.then(ModalDriver::cancel()); // the new password dialog: back to the login
    driver.then(ModalDriver::login(QStringLiteral("admin"), QString()));
    driver.then(newPassword(QStringLiteral("Пароль7"), QStringLiteral("Пароль8")));
    driver.then(newPassword(QStringLiteral("Пароль7"), QStringLiteral("Пароль7")));
    ASSERT_TRUE(start());
    EXPECT_EQ(state.OperatorName, QStringLiteral("admin"));
    EXPECT_EQ(messages.texts().count(QStringLiteral("Пароли не совпадают")), 1);
    // All five queued steps were used, so no dialog was skipped and none appeared beyond them.
    EXPECT_EQ(driver.pending(), 0);

    Operators ops(db());
    ops.GetZNList();
    const auto admin = ops.findByName(QStringLiteral("admin"));
    ASSERT_TRUE(admin);
    EXPECT_TRUE(ops.checkPassword(*admin, QStringLiteral("Пароль7")));
    // After the replacement the empty password no longer matches.
    EXPECT_FALSE(ops.checkPassword(*admin, QString()));
}

TEST_F(Startup, CancelledLoginEndsTheProgram)
{
    driver.then(ModalDriver::cancel());
    // Cancelling the login dialog makes FormCreate fail, which ends the program.
    EXPECT_FALSE(start());
}

TEST_F(Startup, RightsAndStartSubsystemFromTheRightsString)
{
    addOperator(QStringLiteral("Петров"), QStringLiteral("p"), QStringLiteral("S S    4"));
    // The stored name and password are both matched without regard to case: "петров" and "P"
    // against "Петров" and "p".
    driver.then(ModalDriver::login(QStringLiteral("петров"), QStringLiteral("P")));
    ASSERT_TRUE(start());
    std::vector<bool> got;
    for (int tag = 1; tag <= 9; ++tag)
        got.push_back(state.right(tag));
    // In "S S    4", the 'S' at positions 1 and 3 grants tags 1 and 3; the blanks grant nothing,
    // and tags 8 and 9 are false as well.
    EXPECT_EQ(got,
              (std::vector<bool>{true, false, true, false, false, false, false, false, false}));
    EXPECT_EQ(state.StartSubsystem, 1);
}

TEST_F(Startup, OperatorWithoutRightsIsRefused)
{
    // "nobody" has a full-length string with no 'S'; "short" has only three characters. Only the
    // short string adds the line that sends the user to the administrator.
    addOperator(QStringLiteral("nobody"), QString(), QStringLiteral("N      3"));
    addOperator(QStringLiteral("short"), QString(), QStringLiteral("   "));
    driver.then(ModalDriver::login(QStringLiteral("nobody"), QString()));
    EXPECT_FALSE(start());
    EXPECT_TRUE(messages.saw(QStringLiteral("\"nobody\": не определен доступ в систему")));
    EXPECT_FALSE(messages.saw(QStringLiteral("Обратитесь к администратору")));
    // The window and data module are dropped before the second start, and messages are cleared so
    // that the second refusal is checked on its own.
    window.reset();
    dm.reset();
    messages.clear();
    driver.then(ModalDriver::login(QStringLiteral("short"), QString()));
    EXPECT_FALSE(start());
    EXPECT_TRUE(messages.saw(QStringLiteral("\"short\": не определен доступ в "
                                            "систему\r\nОбратитесь к администратору")));
}

TEST_F(Startup, AdministratorRightsAreRepairedAndTheLastSubsystemStored)
{
    // Admin's rights are cut down to tag 1 before the start. Logging in restores all 'S' and keeps
    // the trailing digit.
    Operators(db()).setRights(171, QStringLiteral("S      5"));
    driver.then(ModalDriver::login(QStringLiteral("admin"), QString()));
    ASSERT_TRUE(start());
    EXPECT_EQ(aboutOf(QStringLiteral("admin")), QStringLiteral("SSSSSSS5"));
    // Closing while the pass-template frame (tag 7) is current stores "8".
    state.CurrentSubsystem = 7;
    // Stores the current subsystem into the rights string; the existing comment above gives the
    // digit this writes.
    dm->UpdateStartInfo(false);
    EXPECT_EQ(aboutOf(QStringLiteral("admin")), QStringLiteral("SSSSSSS8"));
}

TEST_F(Startup, AccessRowsOfVanishedDevicesAreDeleted)
{
    // Only device 500 exists. The CARD_LIST row for 501 and the STAFF_LIST row for 502 point at
    // devices that are absent, so exactly one row of each must survive the start.
    Sql::exec(db(), QStringLiteral("INSERT INTO DEVICES (DEVICE_ID, TYPE, CODE, "
                                   "NAME) VALUES (500, 151, '1', 'Дверь')"));
    Sql::exec(db(), QStringLiteral("INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) "
                                   "VALUES (500, 1, 0, 1), (501, 1, 0, 1)"));
    Sql::exec(db(), QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, "
                                   "ZONENO) VALUES (500, 7, 0, 1), (502, 7, 0, 1)"));
    driver.then(ModalDriver::login(QStringLiteral("admin"), QString()));
    ASSERT_TRUE(start());
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM CARD_LIST")).toInt(), 1);
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM STAFF_LIST")).toInt(), 1);
}

// The start-up outcomes when the database cannot be used: only the
// database-work subsystem remains, and the operator sees why.
TEST_F(Startup, OutcomesWithoutAUsableDatabase)
{
    struct Case
    {
        const char* name;
        std::function<void(Startup&)> prepare;
        const char* message; // nullptr: no box expected besides the driver's
        bool damaged;
    };
    // Each case builds a fresh database and then breaks it in its own way through prepare.
    const QList<Case> cases = {
        {"alias missing", [](Startup& t) { QFile::remove(t.home.file("aliases.ini")); }, nullptr,
         false},
        {"path blank",
         [](Startup&) { AliasRegistry().setPath(QStringLiteral("SCD77"), QString()); }, nullptr,
         false},
        {"table missing",
         [](Startup& t) { Sql::exec(t.db(), QStringLiteral("DROP TABLE HOLYDAY")); },
         "Нет таблицы HOLYDAY.DB (ПРАЗДНИЧНЫЕ)", false},
        {"field missing",
         [](Startup& t) {
             // A column the software expects is dropped, which is reported as a version mismatch
             // naming the table.
             Sql::exec(t.db(), QStringLiteral("ALTER TABLE STAFF DROP COLUMN ADDFIELDS"));
         },
         "Несоответствие версий БД и ПО Arvena-S-77\r\nТаблица: STAFF.DB", false},
        {"database file damaged",
         [](Startup& t) {
             // The connection is closed before the file is truncated and filled with 8192 'x'
             // bytes, so it no longer reads as a database.
             DbEngine::close(QStringLiteral("test"));
             QFile f(DbEngine::databaseFile(t.m_dbDir));
             f.open(QIODevice::WriteOnly | QIODevice::Truncate);
             f.write(QByteArray(8192, 'x'));
         },
         // The directory is unusable; the database is not flagged damaged.
         "Невозможно открыть БД в директории\r\n%1\r\n\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with nothing open and a fresh StartupState. aliases.ini is removed so
        // that CreateDatabaseFiles registers this case's own directory.
        TearDown();
        state = StartupState();
        QFile::remove(home.file("aliases.ini"));
        // The directory is named after the case with spaces made underscores, e.g. "alias missing"
        // gives db_alias_missing.
        const QString dir = home.makeDir(
            QStringLiteral("db_%1").arg(QString::fromLatin1(c.name).replace(' ', '_')));
        ASSERT_TRUE(CreateDatabaseFiles(QStringLiteral("SCD77"), dir));
        m_dbDir = dir;
        c.prepare(*this);
        // prepare may have opened the "test" connection through t.db(), so it is closed before the
        // console opens the database itself.
        DbEngine::close(QStringLiteral("test"));
        messages.clear();
        ASSERT_TRUE(start());
        EXPECT_FALSE(state.DbAvailable);
        EXPECT_EQ(state.DbDamaged, c.damaged);
        // Only right 1 is left, the database-work subsystem.
        EXPECT_TRUE(state.right(1));
        for (int tag = 2; tag <= 9; ++tag)
            EXPECT_FALSE(state.right(tag));
        if (c.message)
            EXPECT_TRUE(messages.saw(QString::fromUtf8(c.message).replace("%1", dir)))
                << messages.texts().join(" | ").toStdString();
        EXPECT_EQ(driver.handled(), 0) << "no login without a database";
        window->FormShow();
        EXPECT_EQ(state.CurrentSubsystem, 1);
    }
    EXPECT_TRUE(AliasRegistry().exists(QStringLiteral("SCD77")));
}

namespace {
// A login role of the test server with a password of its own, not the one the client library
// offers: connecting as it fails as a wrong password does.
QString otherRole(const AliasDef& server)
{
    // The process id in the role name keeps parallel runs from sharing a role. The role is created
    // only when pg_roles lacks it, so a second call in the same process reuses it.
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
    // The QSqlDatabase handle has gone out of scope with the block before the connection is
    // removed, as QSqlDatabase::removeDatabase requires.
    DbEngine::close(name);
    return role;
}

} // namespace

// A server database that cannot be opened at the start says why after its place: no such
// database, a server that does not answer, a user it refuses; the console opens without it.
TEST_F(Startup, ServerDatabaseThatCannotBeOpenedSaysWhy)
{
    struct Case
    {
        const char* what;
        AliasDef alias;
        QString text;
    };
    QList<Case> cases;
    AliasDef down;
    down.name = QStringLiteral("SCD77");
    down.driver = QStringLiteral("POSTGRES");
    down.host = QStringLiteral("127.0.0.1");
    {
        // Port 0 makes the probe take a free port. The listener closes when the block ends, so
        // nothing answers on down.port.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        down.port = probe.serverPort();
    }
    down.database = QStringLiteral("acs_anything");
    cases.append({"server down", down, QStringLiteral("сервер не отвечает")});
    // The cases that need a live server run only when a server engine is configured.
    if (TempHome::serverEngine()) {
        AliasDef missing = home.server();
        missing.name = QStringLiteral("SCD77");
        // The process id gives a database name that the server does not hold.
        missing.database = QStringLiteral("acs_missing_%1").arg(QCoreApplication::applicationPid());
        cases.append({"no database", missing, QStringLiteral("нет такой БД на сервере")});
        AliasDef stranger = home.server();
        stranger.name = QStringLiteral("SCD77");
        stranger.user = QStringLiteral("acs_nobody");
        cases.append({"refused user", stranger, QStringLiteral("неверный пароль или нет прав")});
        // A user of the server whose password is not the one the client library offers.
        AliasDef wrong = home.server();
        wrong.name = QStringLiteral("SCD77");
        wrong.user = otherRole(home.server());
        cases.append({"wrong password", wrong, QStringLiteral("неверный пароль или нет прав")});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        state = StartupState();
        // Each case replaces the SCD77 alias with its own server definition before the start.
        ASSERT_TRUE(AliasRegistry().setServer(QStringLiteral("SCD77"), c.alias));
        messages.clear();
        ASSERT_TRUE(start());
        EXPECT_FALSE(state.DbAvailable);
        // The expected box is the heading, the alias location, a blank line, then the reason line.
        EXPECT_TRUE(messages.saw(QStringLiteral("Невозможно открыть БД\r\n") + c.alias.location() +
                                 QStringLiteral("\r\n\r\n") + c.text + QStringLiteral("\r\n")))
            << messages.texts().join(" | ").toStdString();
    }
}

// A database directory that may not be written is refused by name as an access error: the data
// are intact, so nothing says it is damaged.
TEST_F(Startup, ReadOnlyDatabaseIsRefusedByNameAndNotDamaged)
{
    // A server keeps its own files, so this check only runs on a local database.
    if (TempHome::serverEngine())
        GTEST_SKIP() << "a read-only database directory; the server keeps its own files";
    DbEngine::close(QStringLiteral("test"));
    ReadOnlyDir ro(m_dbDir);
    // If the platform cannot make the directory read-only, the test is skipped rather than failed.
    if (!ro.ok())
        GTEST_SKIP() << "no way to make a directory read-only here";
    ASSERT_TRUE(start());
    EXPECT_FALSE(state.DbAvailable);
    EXPECT_FALSE(state.DbDamaged);
    // A refused directory is not recorded as the database directory.
    EXPECT_TRUE(state.DatabaseDir.isEmpty());
    EXPECT_TRUE(messages.saw(QStringLiteral("Невозможно открыть БД в директории\r\n") + m_dbDir +
                             QStringLiteral("\r\n\r\nНет доступа к директории")))
        << messages.texts().join(" | ").toStdString();
    // The access error must be the only reason given; the not-found and generic open-failure
    // wordings must not appear.
    for (const QString& t : messages.texts()) {
        EXPECT_FALSE(t.contains(QStringLiteral("Не найден файл БД"))) << t.toStdString();
        EXPECT_FALSE(t.contains(QStringLiteral("Не удалось открыть БД"))) << t.toStdString();
    }
    // No database means no login dialog is shown.
    EXPECT_EQ(driver.handled(), 0);
}

// The driver port is taken whatever its number; a value outside 0..255 is reported once and
// reads as 0.
TEST_F(Startup, DriverPortOutsideTheRangeIsReportedOnce)
{
    const QString bad = QStringLiteral(
        "Номер COM-порта драйвера в ACSMAIN.INI ([DComConnect] ComPortNum=300) недопустим: "
        "ожидается число от 0 до 255.\r\nПорт не выбран, соединение с драйвером не "
        "устанавливается.");
    {
        IniFile ini(home.file("ACSMAIN.INI"));
        ini.writeString("DComConnect", "ComPortNum", "300");
    }
    driver.then(ModalDriver::login(QStringLiteral("admin"), QString()));
    ASSERT_TRUE(start());
    // 300 is outside 0..255, so it reads as 0, which means no connection.
    EXPECT_EQ(state.ComPortNum, 0);
    EXPECT_EQ(messages.texts().count(bad), 1) << messages.texts().join(" | ").toStdString();
}

// A driver that cannot be reached at start-up is reported in one box; the timer's ticks add no
// second box, neither right after the start nor over a box still open.
TEST_F(Startup, FailedDriverConnectShowsOneBox)
{
    {
        // The probe only supplies a free port number and is closed when the block ends. Port 1 is
        // nonzero, so a connection to that address is attempted.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        IniFile ini(home.file("ACSMAIN.INI"));
        ini.writeString("DComConnect", "ComPortNum", "1");
        ini.writeString("DComConnect", "NameNetComp",
                        QStringLiteral("127.0.0.2:%1").arg(probe.serverPort()));
    }
    driver.then(ModalDriver::login(QStringLiteral("admin"), QString()));
    ASSERT_TRUE(start());
    EXPECT_FALSE(state.DriverConnected);
    // A single box from the failed connect at start-up.
    EXPECT_EQ(messages.texts().size(), 1) << messages.texts().join(" | ").toStdString();
    window->Timer1Timer(); // the first tick only hides the splash
    EXPECT_EQ(messages.texts().size(), 1) << messages.texts().join(" | ").toStdString();

    // While an application-modal dialog is active, a tick must not open a further box over it.
    QDialog open;
    open.setWindowModality(Qt::ApplicationModal);
    open.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &open);
    window->Timer1Timer();
    EXPECT_EQ(messages.texts().size(), 1);
    open.hide();
    // After the modal dialog is hidden, a tick may report again, but the no-connection text
    // appears only once in all.
    window->Timer1Timer();
    EXPECT_EQ(messages.texts().count(QStringLiteral("Нет соединения с драйвером системы")), 1);
}

TEST_F(Startup, MalformedSettingsFallBackToDefaults)
{
    {
        IniFile ini(home.file("ACSMAIN.INI"));
        ini.writeString("DComConnect", "ComPortNum", "abc");
        ini.writeString("DComConnect", "TimeUpdate", "x");
        ini.writeString("FORMS", "MAIN", "1,2");
        ini.writeString("CONFIG", "SORTDEV", "d.NAME; DROP TABLE STAFF");
    }
    driver.then(ModalDriver::login(QStringLiteral("admin"), QString()));
    ASSERT_TRUE(start());
    EXPECT_EQ(state.ComPortNum, 0);
    EXPECT_EQ(state.TimeUpdate, 60);
    // "1,2" is not a valid form value, so the main window falls back to maximized.
    EXPECT_TRUE(settings->mainMaximized());
    // A sort order holding a statement separator is dropped, and the device query falls back to
    // ordering by d.NAME.
    EXPECT_EQ(settings->sortDev(), QString());
    EXPECT_TRUE(dm->devConfigSql().endsWith(QStringLiteral("ORDER BY d.NAME")));
    // The static form normalizes a valid order: "NAMETYPE DESC, d.CODEInt" loses the space after
    // the comma and the "d." prefix, giving "NAMETYPE DESC,CODEInt".
    EXPECT_TRUE(TdmSCD77::devConfigSql(QStringLiteral("NAMETYPE DESC, d.CODEInt"))
                    .endsWith(QStringLiteral("ORDER BY NAMETYPE DESC,CODEInt")));
}

} // namespace

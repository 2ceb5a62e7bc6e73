/*
 * Provides the fixture that starts the real main window on a fresh temporary home and database,
 * along with helpers and scripted dialog actions that the admin tests share. SetUpTestSuite
 * registers three test work areas once per process. SetUp makes the database and writes
 * RequirePassword=0. start builds settings, data module, context and window in that order, each
 * later object taking references to the earlier ones; stop undoes this in reverse, and TearDown
 * then closes every named SQL connection. The Act functions return closures that a ModalDriver
 * runs on whichever dialog comes up, and settle pumps the event loop so deferred deletions happen
 * before assertions.
 */
#include "adminarea.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <tuple>

#include "admin/ui/fmselectdr.h"
#include "admin/ui/fradminmain.h"
#include "app/appcontext.h"
#include "app/dmscd77.h"
#include "app/operators.h"
#include "app/ui/arearegistry.h"
#include "common/inifile.h"
#include "database/aliasregistry.h"
#include "database/dbcreator.h"
#include "database/dbengine.h"
#include "database/sqlexec.h"
#include "shell/ui/frmmain.h"

void AdminArea::SetUpTestSuite()
{
    // AreaRegistry is process-wide, so this static guard keeps a second suite on this fixture from
    // adding the same three descriptors again.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // Each tuple is frame name, tag and initial refuse flag; for example, frTestMonitor gets tag 3
    // and starts out refusing to close.
    for (auto [name, tag, refuse] : {std::tuple{"frTestArea", 4, false},
                                     {"frTestMonitor", 3, true},
                                     {"frTestRefusing", 5, true}}) {
        AreaDescriptor d;
        d.className = QStringLiteral("TestArea");
        d.frameName = QString::fromLatin1(name);
        // The stand-in for the monitor outlives the walk before a change, as the monitor does.
        d.closesBeforeDatabaseSwitch = tag != 3;
        // The factory captures tag and refuse by value, so every frame made from one descriptor
        // starts with the same settings; the parent is passed on and the context is ignored.
        d.create = [tag, refuse](QWidget* p, AppContext&) -> Tframe0* {
            auto* f = new TestArea(p);
            f->setTag(tag);
            f->refuse = refuse;
            return f;
        };
        AreaRegistry::add(std::move(d));
    }
}

void AdminArea::SetUp()
{
    // The first database is on the engine the tests run on; the others are directories.
    dbDir = home.createDatabase();
    // An empty path means no database was made; the fatal assertion ends SetUp, and gtest then
    // skips the test body.
    ASSERT_FALSE(dbDir.isEmpty());
    // These tests log in with the new database's empty administrator password.
    IniFile(home.file(QStringLiteral("ACSMAIN.INI")))
        .writeString(QStringLiteral("SECURITY"), QStringLiteral("RequirePassword"),
                     QStringLiteral("0"));
    // Drops recorded texts and queued answers so each test's shown() sees only its own boxes.
    messages.clear();
}

void AdminArea::TearDown()
{
    // stop runs first, so window, context and data module are destroyed before any named
    // connection is closed.
    stop();
    for (const QString& name : QSqlDatabase::connectionNames())
        DbEngine::close(name);
}

void AdminArea::stop()
{
    // A TestArea with refuse set would block closeAllFrames, so every test area's flag is cleared
    // first, walking from the last frame down.
    if (window) {
        for (int i = window->frameCount() - 1; i >= 0; --i)
            if (auto* f = qobject_cast<TestArea*>(window->frameAt(i)))
                f->refuse = false;
        window->closeAllFrames();
    }
    // Released in reverse of start, because the window was built on the context and the context on
    // the data module.
    window.reset();
    context.reset();
    dm.reset();
    // Lets frames closed above with pending deferred deletes actually be deleted before the next
    // test.
    settle();
}

bool AdminArea::start(const QString& name, const QString& password, bool answerLogin)
{
    // The login answer is queued before anything is created, so it is already waiting when
    // FormCreate brings the login dialog; pass false to queue a different action yourself.
    if (answerLogin)
        driver.then(ModalDriver::login(name, password));
    settings = std::make_unique<AppSettings>();
    dm = std::make_unique<TdmSCD77>(*settings, state);
    dm->DataModuleCreate();
    context = std::make_unique<AppContext>(*settings, state, *dm);
    window = std::make_unique<TfrmMain>(*context);
    // On failure the window is not shown, and the objects already built stay until stop releases
    // them.
    if (!window->FormCreate())
        return false;
    window->show();
    window->FormShow();
    settle();
    return true;
}

QStringList AdminArea::shown() const
{
    QStringList r = messages.texts();
    // removeAll drops every copy of this notice, so results don't depend on whether the hourly
    // timer fired during the test.
    r.removeAll(QStringLiteral("Нет соединения с драйвером системы"));
    return r;
}

TfrAdminMain* AdminArea::admin()
{
    // An admin frame that is already open is reused; it is only brought to the front through
    // ShowFrame when another frame is current.
    for (int i = 0; i < window->frameCount(); ++i)
        if (auto* f = qobject_cast<TfrAdminMain*>(window->frameAt(i))) {
            if (window->frameAt(window->currentFrameIndex()) != f)
                window->ShowFrame(QStringLiteral("frAdminMain"));
            return f;
        }
    // When none is open, ShowFrame creates it; the cast yields null if ShowFrame returns null or a
    // frame of another type.
    return qobject_cast<TfrAdminMain*>(window->ShowFrame(QStringLiteral("frAdminMain")));
}

TestArea* AdminArea::openTestArea(const QString& frameName)
{
    // Null when ShowFrame shows nothing or the frame is not a TestArea.
    return qobject_cast<TestArea*>(window->ShowFrame(frameName));
}

QString AdminArea::makeDatabase(const QString& name)
{
    const QString dir = home.makeDir(name);
    // Alias OTHER leaves SCD77 on the first database; a failed creation is only recorded, and the
    // directory is still returned.
    EXPECT_TRUE(CreateDatabaseFiles(QStringLiteral("OTHER"), dir));
    return dir;
}

// Any other directory gets a connection named test_ plus its last path part; for example, …/second
// becomes test_second.
QSqlDatabase AdminArea::dbAt(const QString& dir)
{
    // The first database's connection is "test_db" on either engine.
    return home.openAt(dir == dbDir ? QStringLiteral("test_db")
                                    : QStringLiteral("test_") + QFileInfo(dir).fileName(),
                       dir);
}

void AdminArea::addOperator(const QString& dir, const QString& name, const QString& password,
                            const QString& rights)
{
    // The operator list is read first, and the new operator is then added with the rights string
    // exactly as given.
    Operators ops(dbAt(dir));
    ops.GetZNList();
    ops.add(password, name, rights);
}

QString AdminArea::aliasPath()
{
    // Read from a new AliasRegistry on each call, so it reflects where SCD77 points now.
    return AliasRegistry().alias(QStringLiteral("SCD77")).location();
}

int AdminArea::globalCounter(const QString& dir)
{
    // The counter lives in the LIST_EL row with LIST 4 and EL 1; if the scalar comes back null,
    // toInt gives 0.
    return Sql::scalar(dbAt(dir), QStringLiteral("SELECT BASE FROM LIST_EL WHERE LIST = 4 AND "
                                                 "EL = 1"))
        .toInt();
}

void snap(QWidget* widget, const QString& name)
{
    // An unset or empty variable, or a null widget, makes this a no-op.
    const QString dir = qEnvironmentVariable("ACS_SCREENSHOTS");
    if (dir.isEmpty() || !widget)
        return;
    QDir().mkpath(dir);
    // Settling first lets pending layout and paint work finish, so the grab shows the final state.
    settle();
    widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

void settle()
{
    // Five rounds of at most 20 ms each: deletions posted while one round runs are flushed in the
    // next.
    for (int i = 0; i < 5; ++i) {
        // processEvents does not deliver DeferredDelete events, so they are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

namespace Act {

ModalDriver::Action chooseDirectory(const QString& dir)
{
    return [dir](QWidget* dialog) {
        // If a different dialog came up, the action stops with a failure that names that dialog's
        // objectName.
        auto* dlg = qobject_cast<TfmSelectDR*>(dialog);
        ASSERT_NE(dlg, nullptr) << dialog->objectName().toStdString();
        auto* ed = dlg->findChild<QLineEdit*>(QStringLiteral("edPath"));
        // A read-only path field can only be set through the dialog's own selectDirectory;
        // otherwise the path is typed, as a user would.
        if (ed->isReadOnly())
            dlg->selectDirectory(dir);
        else
            ed->setText(dir);
        dlg->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    };
}

ModalDriver::Action fillOperator(const QString& name, const QString& password, QString* shownName,
                                 QString* shownPassword, bool* nameEnabled)
{
    // The output pointers are captured by value, so the caller's variables must outlive the
    // dialog; any of them may be null.
    return [=](QWidget* dialog) {
        auto* edName = dialog->findChild<QLineEdit*>(QStringLiteral("edName"));
        auto* edPassword = dialog->findChild<QLineEdit*>(QStringLiteral("edPassword"));
        ASSERT_NE(edName, nullptr);
        // Values are read before anything is typed, so they show what the dialog opened with.
        if (shownName)
            *shownName = edName->text();
        if (shownPassword)
            *shownPassword = edPassword->text();
        if (nameEnabled)
            *nameEnabled = edName->isEnabled();
        // A disabled name field keeps its shown text, and only the password is replaced.
        if (edName->isEnabled())
            edName->setText(name);
        edPassword->setText(password);
        dialog->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    };
}

ModalDriver::Action snapped(const QString& name, ModalDriver::Action then)
{
    return [=](QWidget* dialog) {
        // The picture is taken first, so it shows the dialog before the action changes it.
        snap(dialog, name);
        then(dialog);
    };
}

ModalDriver::Action cancel(QString* shownName)
{
    return [=](QWidget* dialog) {
        // edName is optional here, so cancel also works on dialogs that have no name field.
        if (shownName)
            if (auto* edName = dialog->findChild<QLineEdit*>(QStringLiteral("edName")))
                *shownName = edName->text();
        dialog->findChild<QPushButton*>(QStringLiteral("btCancel"))->click();
    };
}

} // namespace Act

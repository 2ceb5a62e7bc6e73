/*
 * Moves the console from the database in use to another one, either a SQLite directory or a server
 * database, or creates a new one and then moves to it. A change first releases the connections on
 * the current database and captures the alias definition. It then checks the target's tables,
 * points the alias at the target, opens the main connection, lists the operators and asks for a
 * login. On any failure the saved start-up state and the captured alias come back and the old
 * database is reconnected. Other named connections that were open on the old database are closed
 * but remembered, and are reopened on whichever database is in use at the end.
 */
#include "app/databaseswitch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QUrl>
#include <optional>
#include <stdexcept>

#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/operators.h"
#include "app/startupstate.h"
#include "common/apphome.h"
#include "common/messageservice.h"
#include "database/aliasregistry.h"
#include "database/classifydberror.h"
#include "database/dbcreator.h"
#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/tablecheck.h"

namespace {

// A blank or whitespace-only directory gives an empty string instead of the current directory; any
// other is made absolute and normalised.
QString cleanDir(const QString& dir)
{
    return dir.trimmed().isEmpty() ? QString() : QDir::cleanPath(QDir(dir).absolutePath());
}

// The database file a connection names: its URI without the query part.
QString connectionFile(const QSqlDatabase& db)
{
    // A file: URI is turned into a local path first; a plain name is used as it is, and both are
    // made absolute.
    const QUrl url(db.databaseName());
    if (url.isLocalFile())
        return QFileInfo(url.toLocalFile()).absoluteFilePath();
    return QFileInfo(db.databaseName()).absoluteFilePath();
}

bool sameFile(const QString& a, const QString& b)
{
    // Canonical paths see through links only when both files exist; otherwise the cleaned texts
    // are compared.
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

// Points the alias at a database directory; a server alias becomes a directory alias.
bool pointAlias(const QString& alias, const QString& dir)
{
    AliasRegistry reg;
    // An existing directory alias only has its path changed; a missing alias, or one pointing at a
    // server, is created again as a standard directory alias.
    return reg.exists(alias) && !reg.alias(alias).isServer() ? reg.setPath(alias, dir)
                                                             : reg.createStandard(alias, dir);
}

// Puts back an alias exactly as it was (either kind).
bool restoreAlias(const QString& alias, const AliasDef& def)
{
    AliasRegistry reg;
    return def.isServer() ? reg.setServer(alias, def) : pointAlias(alias, def.path);
}

// The connection is to the server database at `location` ("host:port/database").
bool onServerAt(const QSqlDatabase& db, const QString& location)
{
    // Only PostgreSQL connections can match. Host, port and database are put into a definition so
    // that location() formats them in the same way as the target before the comparison.
    if (db.driverName() != QLatin1String("QPSQL"))
        return false;
    AliasDef a;
    a.driver = QStringLiteral("POSTGRES");
    a.host = db.hostName();
    a.port = db.port();
    a.database = db.databaseName();
    return a.location() == location;
}

// Opens the named connection on the database at `location`: the alias's server database or
// a database directory.
void openAt(const QString& connection, const QString& alias, const QString& location)
{
    const AliasDef a = AliasRegistry().alias(alias);
    // The alias's server is used only when it is the very location asked for; any other location
    // is opened as a database directory.
    if (a.isServer() && a.location() == location)
        DbEngine::openServer(connection, a);
    else
        DbEngine::openDirectory(connection, location, false);
}

const QString kChangePrefix = QStringLiteral("Переход к другой БД невозможен") +
                              QStringLiteral(" :") + QStringLiteral("\r\n");

} // namespace

DatabaseSwitch::DatabaseSwitch(AppSettings& settings, StartupState& state, TdmSCD77& dm)
    : m_settings(settings), m_state(state), m_dm(dm)
{
}

QStringList DatabaseSwitch::connectionsOn(const QString& location)
{
    QStringList r;
    // A blank location gives no names.
    if (location.trimmed().isEmpty())
        return r;
    const QString file = DbEngine::databaseFile(location);
    for (const QString& name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        // SQLite connections match by their file, server connections by host, port and database;
        // connections are looked up without opening them.
        if ((db.driverName() == QLatin1String("QSQLITE") && sameFile(connectionFile(db), file)) ||
            onServerAt(db, location))
            r << name;
    }
    return r;
}

void DatabaseSwitch::releaseConnections()
{
    // The alias is captured before anything closes, so a later failure can put it back as it was.
    captureAliasPath();
    if (m_release)
        m_release();
    m_held.clear();
    const QString main = QString::fromLatin1(TdmSCD77::MainConnection);
    const QString work = QString::fromLatin1(TdmSCD77::WorkConnection);
    for (const QString& name : connectionsOn(m_state.DatabaseDir)) {
        // The main and work connections are left to the data module, which closes them just below.
        if (name == main || name == work)
            continue;
        QSqlDatabase db = QSqlDatabase::database(name, false);
        // Only connections open at this moment are remembered for reopening.
        if (db.isOpen())
            m_held << name;
        // Closed but kept by name: its owner finds it again and it is reopened where the
        // database ends up.
        db.close();
    }
    m_dm.closeConnections();
}

void DatabaseSwitch::reopenHeld(const QString& location)
{
    for (const QString& name : std::as_const(m_held)) {
        try {
            // Each held connection is reopened by its name; one failure does not stop the others.
            openAt(name, m_state.AliasName, location);
        } catch (const DbError&) {
            // Its owner meets a closed connection and reports it in its own words.
        }
    }
    m_held.clear();
}

void DatabaseSwitch::reconnectOld()
{
    // Without an available old database nothing is reopened, the held connections included.
    if (!m_state.DbAvailable)
        return;
    // Listing the operators makes an unreadable user table fail here, before the main database is
    // connected; failures are swallowed so the held connections are still reopened.
    try {
        m_dm.openMain(m_state.DatabaseDir);
        Operators(m_dm.mainDb()).list();
        m_dm.ConnectMainDatabase();
    } catch (const DbError&) {
    } catch (const std::runtime_error&) {
    }
    reopenHeld(m_state.DatabaseDir);
}

void DatabaseSwitch::captureAliasPath()
{
    m_alias = AliasRegistry().alias(m_state.AliasName);
    m_haveAliasPath = true;
}

bool DatabaseSwitch::ChangeTo(const QString& wanted)
{
    AliasDef target;
    target.driver = QStringLiteral("SQLITE");
    target.path = cleanDir(wanted);
    return changeTo(target);
}

bool DatabaseSwitch::ChangeToServer(const AliasDef& server)
{
    return changeTo(server);
}

bool DatabaseSwitch::changeTo(const AliasDef& target)
{
    // releaseConnections captures the alias and marks it as captured, so a nested switchTo keeps
    // this capture rather than taking a new one.
    const AliasPathScope scope(*this);
    releaseConnections();
    QString message = kChangePrefix;
    bool ok = false;
    bool connecting = false;
    try {
        // A server target is checked through a temporary connection with a unique name, closed on
        // success and on failure alike; a directory target is checked by its path.
        if (target.isServer()) {
            const QString connection = DbEngine::uniqueConnectionName(QStringLiteral("switch"));
            try {
                // Set only while the server is being opened, so a failure there is reported with
                // the server's own reason instead of the generic class text.
                connecting = true;
                const QSqlDatabase db = DbEngine::openServer(connection, target);
                connecting = false;
                ok = CheckExistTables77(db, message);
            } catch (const DbError&) {
                DbEngine::close(connection);
                throw;
            }
            DbEngine::close(connection);
        } else {
            ok = CheckExistTables77(target.path, message);
        }
    } catch (const DbError& e) {
        const int cls = ClassifyDbError(e);
        // A server that could not be reached says which of its reasons it was.
        const QString server = connecting ? ServerConnectFailureText(e) : QString();
        QString text = kChangePrefix + (server.isEmpty() ? DbErrorText(cls) : server);
        // With no server reason and an access-class error, the deciding message is added on its
        // own line.
        if (server.isEmpty() && IsAccessClass(cls))
            text += QStringLiteral("\r\n") + DbErrorDecidingMessage(e);
        Msg::error(text);
        reconnectOld();
        return false;
    }
    if (!ok) {
        // The check put its reason after the prefix in message; it is shown as information and the
        // old database is reconnected.
        Msg::information(message + QStringLiteral("\r\n"));
        reconnectOld();
        return false;
    }
    // switchTo restores the state and the alias itself on failure, so nothing more is needed here.
    if (!switchTo(target))
        return false;
    ClearTempDir();
    try {
        m_dm.ConnectMainDatabase();
    } catch (const std::runtime_error& e) {
        Msg::error(QString::fromUtf8(e.what()));
    }
    return true;
}

// Holds the state fields that a failed switch must restore; the database directory and current
// subsystem are not among them because they change only after login succeeds.
DatabaseSwitch::Saved::Saved(const StartupState& s)
    : rights(s.SubsystemRights), dbDamaged(s.DbDamaged), dbAvailable(s.DbAvailable),
      operatorName(s.OperatorName), operatorGlobal(s.OperatorGlobal),
      startSubsystem(s.StartSubsystem)
{
}

void DatabaseSwitch::Saved::restore(StartupState& s) const
{
    s.SubsystemRights = rights;
    s.DbDamaged = dbDamaged;
    s.DbAvailable = dbAvailable;
    s.OperatorName = operatorName;
    s.OperatorGlobal = operatorGlobal;
    s.StartSubsystem = startSubsystem;
}

void DatabaseSwitch::revertTo(const Saved& saved)
{
    saved.restore(m_state);
    // false: no "no database here" message is shown.
    RevertDatabase(false);
}

bool DatabaseSwitch::SwitchDatabase(const QString& wanted)
{
    AliasDef target;
    target.driver = QStringLiteral("SQLITE");
    target.path = cleanDir(wanted);
    return switchTo(target);
}

bool DatabaseSwitch::switchTo(const AliasDef& target)
{
    const QString dir = target.location();
    std::optional<AliasPathScope> scope;
    // When called on its own, switchTo captures the alias and keeps its own scope; inside changeTo
    // or a creation, the capture made by releaseConnections is used.
    if (!m_haveAliasPath) {
        captureAliasPath();
        scope.emplace(*this);
    }
    const Saved saved(m_state);

    // The alias takes the target's own definition, so a server target keeps its server fields and
    // a directory target has only its path set.
    if (!restoreAlias(m_state.AliasName, target)) {
        Msg::error(QStringLiteral("Нет доступа к БД. Возможно, с ней работает другая программа") +
                   QStringLiteral("Обратитесь к администратору"));
        revertTo(saved);
        return false;
    }
    // revertTo brings back the old damaged flag if the switch fails.
    m_state.DbDamaged = false;
    try {
        m_dm.openMain(dir);
        // Reading the operator list proves the user table is usable before any login is asked for.
        Operators(m_dm.mainDb()).list();
    } catch (const DbError&) {
        Msg::error(QStringLiteral("Список пользователей разрушен или недоступен") +
                   QStringLiteral("\r\n") + QStringLiteral("Переход к другой БД невозможен"));
        revertTo(saved);
        return false;
    }
    // Unlike at start-up, a cancelled login keeps the old database.
    if (!m_dm.GetUserAccess() || !m_dm.PrepareDB()) {
        revertTo(saved);
        return false;
    }

    // After login and preparation succeed, the connections are closed and reopened with the new
    // directory recorded in the state; an opening failure is ignored and ConnectMainDatabase
    // reports its own errors.
    m_state.CurrentSubsystem = 0;
    m_dm.closeConnections();
    m_state.DatabaseDir = dir;
    m_state.DbAvailable = true;
    try {
        m_dm.openMain(dir);
    } catch (const DbError&) {
    }
    // The discard callback runs after the new main connection opens and before the main database
    // is connected.
    if (m_discard)
        m_discard();
    try {
        m_dm.ConnectMainDatabase();
    } catch (const std::runtime_error& e) {
        Msg::error(QString::fromUtf8(e.what()));
    }
    reopenHeld(dir);
    return true;
}

void DatabaseSwitch::RevertDatabase(bool showMessage)
{
    // The main connection is closed before the alias is restored and the old database reopened.
    DbEngine::close(QString::fromLatin1(TdmSCD77::MainConnection));
    if (showMessage)
        Msg::error(QStringLiteral("В выбранной директории не обнаружена БД системы Arvena-S-77"));
    // Without a captured alias, the alias is pointed at the old directory in the state, which
    // turns a server alias into a directory alias.
    if (m_haveAliasPath)
        restoreAlias(m_state.AliasName, m_alias);
    else
        pointAlias(m_state.AliasName, m_state.DatabaseDir);
    reconnectOld();
}

bool DatabaseSwitch::CreateNewDatabaseIn(const QString& wanted)
{
    const QString dir = cleanDir(wanted);
    const AliasPathScope scope(*this);
    releaseConnections();
    // An initial administrator password is set only when one is configured, and failing to set it
    // counts as a failed creation.
    bool created = CreateDatabaseFiles(m_state.AliasName, dir);
    if (created) {
        const QString password = m_settings.initialAdminPassword();
        if (!password.isEmpty())
            created = SetInitialAdminPassword(m_state.AliasName, password);
    }
    if (!created) {
        // The captured alias is restored before the old database is reconnected and the error is
        // shown.
        restoreAlias(m_state.AliasName, m_alias);
        reconnectOld();
        Msg::error(QStringLiteral("Ошибка при создании новой БД"));
        return false;
    }
    ClearTempDir();
    // SwitchDatabase finds the alias already captured, so a cancelled login puts back the alias
    // from before the creation.
    return SwitchDatabase(dir);
}

bool DatabaseSwitch::CreateNewServerDatabase(const AliasDef& wanted)
{
    AliasDef server = wanted;
    server.name = m_state.AliasName;
    server.driver = QStringLiteral("POSTGRES");
    const AliasPathScope scope(*this);
    releaseConnections();
    QString why;
    // The server database is made sure of first; its reason, if any, is added to the error text
    // below.
    bool created =
        EnsureServerDatabase(server, &why) && CreateServerDatabase(m_state.AliasName, server);
    if (created) {
        const QString password = m_settings.initialAdminPassword();
        if (!password.isEmpty())
            created = SetInitialAdminPassword(m_state.AliasName, password);
    }
    if (!created) {
        restoreAlias(m_state.AliasName, m_alias);
        reconnectOld();
        QString text = QStringLiteral("Ошибка при создании новой БД");
        if (!why.isEmpty())
            text += QStringLiteral("\r\n") + why;
        Msg::error(text);
        return false;
    }
    ClearTempDir();
    return switchTo(server);
}

void DatabaseSwitch::ClearTempDir()
{
    // A missing TEMP directory under the program home is left alone.
    const QDir temp(AppHome::filePath(QStringLiteral("TEMP")));
    if (!temp.exists())
        return;
    // Files only; a link is removed as a link, never followed.
    const QFileInfoList files =
        temp.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& f : files)
        QFile::remove(f.absoluteFilePath());
}

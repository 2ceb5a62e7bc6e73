/*
 * Implements create-db and check-db. create-db builds a new database, either in a directory or,
 * with --postgres, on a server described by a connection string, and then registers the initial
 * administrator password under the configured alias. check-db runs the start-up check through
 * TdmSCD77 and StartupState and opens the operator list; with --full it also asks the dialect for
 * an integrity check. Both commands install CtlMessages first, so database-layer messages reach
 * the terminal. Exit code 2 means a usage error, 1 a failure and 0 success.
 */
#include <QDir>
#include <QFileInfo>

#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/operators.h"
#include "app/startupstate.h"
#include "command.h"
#include "common/messageservice.h"
#include "database/aliasregistry.h"
#include "database/classifydberror.h"
#include "database/dbcreator.h"
#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/sqldialect.h"

namespace {

// Messages of the database layer go to the terminal; questions are answered
// Yes, since the administrator asked for the command explicitly.
class CtlMessages : public ConsoleMessageService
{
public:
    // Questions return Yes without being printed or recorded. Every other kind is printed and kept
    // in shown: Information goes to standard output and the rest to standard error. Windows line
    // breaks are turned into plain newlines first.
    Answer show(Kind kind, const QString& text, bool withCancel = false) override
    {
        QString flat = text;
        flat.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        if (kind == Kind::Question)
            return Answer::Yes;
        (kind == Kind::Information ? out(flat) : err(flat));
        shown << flat;
        return Answer::Ok;
    }
    // Texts printed so far. checkDb prints its own generic line only when this list is still
    // empty.
    QStringList shown;
};

// The connection string is parsed before the server is touched, and a bad string is a usage error
// (2). The parsed definition takes the configured alias name, and the steps then run in order:
// ensure the server database, fill it, register the administrator. The first failure stops with 1.
int createServerDb(const QString& connectionString)
{
    CtlMessages messages;
    Msg::install(&messages);
    AliasDef server;
    QString why;
    if (!AliasDef::fromConnectionString(connectionString, &server, &why)) {
        err(why);
        return 2;
    }
    AppSettings settings;
    const QString alias = settings.aliasName();
    server.name = alias;
    if (!EnsureServerDatabase(server, &why)) {
        err(why);
        return 1;
    }
    if (!CreateServerDatabase(alias, server)) {
        err(QStringLiteral("Ошибка при создании новой БД"));
        return 1;
    }
    if (!SetInitialAdminPassword(alias, settings.initialAdminPassword())) {
        err(QStringLiteral("Ошибка при регистрации администратора БД"));
        return 1;
    }
    out(QStringLiteral("Создана новая БД на сервере %1 (псевдоним %2)")
            .arg(server.location(), alias));
    return 0;
}

// Exactly two arguments starting with --postgres take the server path. Otherwise exactly one
// argument is required, and it must not start with --.
int createDb(const QStringList& args)
{
    if (args.size() == 2 && args.first() == QLatin1String("--postgres"))
        return createServerDb(args.at(1));
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--"))) {
        err(QStringLiteral("usage: acsctl create-db DIR | create-db --postgres \"host=... "
                           "port=... dbname=... user=...\""));
        return 2;
    }
    CtlMessages messages;
    Msg::install(&messages);
    const QString dir = QDir(args.first()).absolutePath();
    AppSettings settings;
    const QString alias = settings.aliasName();
    // Refuses a directory where DirHasNoDatabase finds a database. The directory is created only
    // after this check passes.
    if (!DirHasNoDatabase(dir)) {
        err(QStringLiteral("В выбранной директории обнаружена БД системы Arvena-S-77"));
        return 1;
    }
    QDir().mkpath(dir);
    if (!CreateDatabaseFiles(alias, dir)) {
        err(QStringLiteral("Ошибка при создании новой БД"));
        return 1;
    }
    if (!SetInitialAdminPassword(alias, settings.initialAdminPassword())) {
        err(QStringLiteral("Ошибка при регистрации администратора БД"));
        return 1;
    }
    out(QStringLiteral("Создана новая БД в директории %1 (псевдоним %2)").arg(dir, alias));
    return 0;
}

// The engine's check of every page: the start-up check does not read the whole file.
bool fullCheck(const QString& alias)
{
    const QString connection = QStringLiteral("acsctl-check");
    QStringList problems;
    QString unavailable;
    try {
        // If the open fails, the connection is closed and the DbError is rethrown to checkDb. If
        // the dialect throws instead of checking, problems stays empty, and only unavailable keeps
        // that case from counting as sound.
        const QSqlDatabase db = DbEngine::openAlias(connection, alias);
        try {
            problems = DbEngine::dialect(db).integrityProblems(db);
        } catch (const DbError& e) {
            // No check of its own (a server): never reported as sound.
            unavailable = e.message();
        }
    } catch (const DbError&) {
        DbEngine::close(connection);
        throw;
    }
    DbEngine::close(connection);
    if (!unavailable.isEmpty()) {
        err(QStringLiteral("Полная проверка БД не выполнена: ") + unavailable);
        return false;
    }
    if (problems.isEmpty())
        return true;
    err(QStringLiteral("БД повреждена:"));
    // At most 20 problems are printed. With 25, for example, twenty lines are followed by "... и
    // еще 5".
    constexpr int Shown = 20;
    for (int i = 0; i < problems.size() && i < Shown; ++i)
        err(QStringLiteral("  ") + problems[i]);
    if (problems.size() > Shown)
        err(QStringLiteral("  ... и еще %1").arg(problems.size() - Shown));
    return false;
}

int checkDb(const QStringList& args)
{
    // Only an empty argument list or exactly --full is accepted.
    const bool full = args == QStringList{QStringLiteral("--full")};
    if (!args.isEmpty() && !full) {
        err(QStringLiteral("usage: acsctl check-db [--full]"));
        return 2;
    }
    CtlMessages messages;
    Msg::install(&messages);
    AppSettings settings;
    StartupState state;
    state.AliasName = settings.aliasName();
    TdmSCD77 dm(settings, state);
    // The start-up check reads only the alias's place; every other command opens the database
    // through its engine, so an engine we do not have is a failed check here too.
    if (const AliasRegistry aliases; aliases.exists(state.AliasName)) {
        const AliasDef alias = aliases.alias(state.AliasName);
        // Only an alias that exists in the registry is checked here. A missing alias goes on to
        // CheckDatabase.
        if (alias.driver != QLatin1String("SQLITE") && alias.driver != QLatin1String("POSTGRES")) {
            err(QStringLiteral("Псевдоним БД %1: неизвестный тип БД %2 (ожидается SQLITE или "
                               "POSTGRES)")
                    .arg(state.AliasName, alias.driver));
            return 1;
        }
    }
    try {
        if (!dm.CheckDatabase())
            return 1;
        // A check that passes without an available database still fails. The generic line is added
        // only when the message service printed nothing, so exactly one explanation appears.
        if (!state.DbAvailable) {
            if (messages.shown.isEmpty())
                err(QStringLiteral("Нет активной БД: псевдоним %1 не указывает на директорию БД")
                        .arg(state.AliasName));
            return 1;
        }
        if (!dm.OpenOperatorList())
            return 1;
        if (full && !fullCheck(settings.aliasName()))
            return 1;
    } catch (const DbError& e) {
        err(QStringLiteral("Не удалось открыть БД") + QStringLiteral("\n") +
            DbErrorText(ClassifyDbError(e)) + QStringLiteral("\n") + e.message());
        return 1;
    }
    // The wording depends on whether the alias is a server; both forms print DatabaseDir.
    if (AliasRegistry().alias(state.AliasName).isServer())
        out(QStringLiteral("БД %1 исправна").arg(state.DatabaseDir));
    else
        out(QStringLiteral("БД в директории %1 исправна").arg(state.DatabaseDir));
    return 0;
}

const CommandRegistration
    regCreate({QStringLiteral("create-db"),
               QStringLiteral("create-db DIR      create a new database in DIR "
                              "and point the alias at it; create-db --postgres "
                              "\"host=... port=... dbname=... user=...\" creates the "
                              "server database when missing and fills it instead"),
               createDb});
const CommandRegistration regCheck({QStringLiteral("check-db"),
                                    QStringLiteral("check-db [--full]  run the start-up database "
                                                   "check on the configured alias; --full adds "
                                                   "the engine's check of every page"),
                                    checkDb});
} // namespace

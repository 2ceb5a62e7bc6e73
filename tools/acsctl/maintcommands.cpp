/*
 * Registers five maintenance commands: backup, archive, restore, check-integrity and
 * clear-journal. Each command checks its arguments first and returns 2 on a usage error before any
 * database is opened. The database work then runs inside withDatabase, which installs
 * MaintMessages as the message service, opens the configured alias under one connection name, and
 * turns a DbError into text on standard error with exit code 1. Restoring a directory archive
 * opens no alias, so restore repeats the same install, catch and uninstall steps itself. The
 * CommandRegistration objects at the end make the commands known during static initialisation.
 */
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "app/appsettings.h"
#include "command.h"
#include "commandsupport.h"
#include "common/messageservice.h"
#include "database/aliasregistry.h"
#include "database/dbarchive.h"
#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/maintenance.h"

namespace {

// Boxes of the database layer go to the terminal; questions get No.
class MaintMessages : public ConsoleMessageService
{
public:
    // Questions get No without printing anything, so a prompt from the database layer cannot stall
    // an unattended run. Information text goes to standard output and every other kind to standard
    // error, and the caller always gets Ok.
    Answer show(Kind kind, const QString& text, bool withCancel = false) override
    {
        if (kind == Kind::Question)
            return Answer::No;
        QString flat = text;
        // CRLF becomes LF so a message written for a dialog box prints as plain terminal lines.
        flat.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        (kind == Kind::Information ? out(flat) : err(flat));
        Q_UNUSED(withCancel);
        return Answer::Ok;
    }
};

// Opens the configured alias, runs the job on it and turns a DbError into its message and a
// failing exit code.
int withDatabase(const std::function<int(const QSqlDatabase&, const AliasDef&)>& job)
{
    MaintMessages messages;
    // The service is installed before settings are read or the alias is opened, so a box raised at
    // any of these steps reaches the terminal. It is uninstalled at the end, before the local
    // object goes out of scope.
    Msg::install(&messages);
    const QString connection = QStringLiteral("acsctl-maint");
    int rc = 1;
    try {
        AppSettings settings;
        // The alias definition is read alongside the open so the job can use the alias's location
        // and its server flag.
        const AliasDef def = AliasRegistry().alias(settings.aliasName());
        const QSqlDatabase db = DbEngine::openAlias(connection, settings.aliasName());
        rc = job(db, def);
    } catch (const DbError& e) {
        QString text = e.message();
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        err(text);
        rc = 1;
    }
    // The connection is closed on both the success path and the DbError path, including when the
    // open itself failed.
    DbEngine::close(connection);
    Msg::install(nullptr);
    return rc;
}

int backup(const QStringList& args)
{
    // The command takes exactly one argument, the target directory.
    if (args.size() != 1) {
        err(QStringLiteral("usage: acsctl backup DIR"));
        return 2;
    }
    // The target is resolved against the working directory before the job runs, so the success
    // message shows the absolute path.
    const QString target = QDir(args.first()).absolutePath();
    return withDatabase([&](const QSqlDatabase& db, const AliasDef& def) {
        // A folder that is not there yet is made, as the console's chooser offers to.
        if (!QFileInfo::exists(target) && !QDir().mkpath(target)) {
            err(QStringLiteral("Не удалось создать директорию ") + target);
            return 1;
        }
        // The alias's location is the source of the copy; a DbError thrown here is reported by
        // withDatabase.
        DbArchive::backup(db, def.location(), target);
        out(QStringLiteral("Резервная копия БД создана\nДиректория: ") + target);
        return 0;
    });
}

int archive(const QStringList& args)
{
    QString dir;
    int keep = 0;
    // Each flag consumes the next argument, and a repeated flag overwrites the earlier value. For
    // example, "--keep 3" gives keep 3, while "--keep x" fails toInt and "--keep -1" fails the
    // sign check; both exit 2. An unknown word, or a flag at the end with no value, also clears
    // ok.
    for (qsizetype i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (args[i] == QLatin1String("--dir") && i + 1 < args.size())
            dir = args[++i];
        else if (args[i] == QLatin1String("--keep") && i + 1 < args.size())
            keep = args[++i].toInt(&ok);
        else
            ok = false;
        if (!ok || keep < 0) {
            err(QStringLiteral("usage: acsctl archive [--dir DIR] [--keep N]"));
            return 2;
        }
    }
    return withDatabase([&](const QSqlDatabase& db, const AliasDef& def) {
        // A server database has no directory to keep its archives beside it.
        if (dir.isEmpty() && def.isServer()) {
            err(QStringLiteral("БД на сервере: укажите директорию архивов (--dir DIR)"));
            return 2;
        }
        // Without --dir the archive goes into the alias's own location.
        const QString where = QDir(dir.isEmpty() ? def.location() : dir).absolutePath();
        const QDateTime now = QDateTime::currentDateTime();
        // The name is the date-based default plus the time of day. At 14:05:09 the suffix is
        // "_140509", so archives made on the same day get different names unless they are made
        // within the same second.
        const QString path = DbArchive::archivePath(
            where, DbArchive::defaultName(now.date()) + now.toString(QStringLiteral("_HHmmss")));
        // The same now value goes into both the name and the archive, so both carry one instant.
        DbArchive::createArchive(db, path, now);
        out(QStringLiteral("Архив БД успешно создан :\n") + path);
        // Pruning runs only after createArchive has returned, and only in the directory that
        // received the archive. The default keep of 0 never prunes.
        if (keep > 0)
            DbArchive::pruneArchives(where, keep);
        return 0;
    });
}

int restore(const QStringList& args)
{
    // The command needs the archive and the destination: a directory, or a database name for a
    // server archive.
    if (args.size() != 2) {
        err(QStringLiteral("usage: acsctl restore ZIP DIR|DATABASE"));
        return 2;
    }
    const QString zip = QFileInfo(args.first()).absoluteFilePath();
    bool serverArchive = false;
    try {
        // The kind of archive is decided before any database is opened. A DbError at this point
        // returns 1, with the message printed as is.
        serverArchive = DbArchive::holdsServerDump(zip);
    } catch (const DbError& e) {
        err(e.message());
        return 1;
    }
    // Only the server branch needs the alias connection, because it restores onto the alias's
    // server.
    if (serverArchive) {
        // Into a new or empty database on the server of the configured alias.
        return withDatabase([&](const QSqlDatabase& db, const AliasDef& def) {
            if (!def.isServer()) {
                err(QStringLiteral("Архив БД сервера восстанавливается, когда настроен "
                                   "псевдоним БД на сервере"));
                return 1;
            }
            // The second argument names the target database, and the call returns the definition
            // used to reach the restored database.
            const AliasDef restored = DbArchive::restoreToServer(zip, db, args.at(1));
            {
                // The restored database is opened under its own connection name, separate from the
                // alias connection, and is closed right after the record is written.
                const QString name = QStringLiteral("acsctl_restored");
                recordCommand(DbEngine::openServer(name, restored),
                              QStringLiteral("Восстановлена из архива ") + QFileInfo(zip).fileName());
                DbEngine::close(name);
            }
            out(QStringLiteral("Воcстановление БД из архива прошло успешно\nБД: ") +
                restored.location());
            return 0;
        });
    }
    // For a directory restore, the alias is never opened. The same message service and DbError
    // handling as in withDatabase are set up here by hand.
    MaintMessages messages;
    Msg::install(&messages);
    int rc = 0;
    try {
        const QString target = QDir(args.at(1)).absolutePath();
        DbArchive::restore(zip, target);
        out(QStringLiteral("Воcстановление БД из архива прошло успешно\nДиректория: ") + target);
        // The restored database keeps the trace of where it came from and who put it there.
        const QString name = QStringLiteral("acsctl_restored");
        // The record goes into the restored database, opened from the target directory.
        recordCommand(DbEngine::openDirectory(name, target),
                      QStringLiteral("Восстановлена из архива ") + QFileInfo(zip).fileName());
        DbEngine::close(name);
    } catch (const DbError& e) {
        QString text = e.message();
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        err(text);
        rc = 1;
    }
    Msg::install(nullptr);
    return rc;
}

int checkIntegrity(const QStringList& args)
{
    // The command takes no arguments.
    if (!args.isEmpty()) {
        err(QStringLiteral("usage: acsctl check-integrity"));
        return 2;
    }
    return withDatabase([](const QSqlDatabase& db, const AliasDef&) {
        // Every line CheckIntegrity returns is printed, and the exit code is 1 only when it has
        // set abnormal.
        bool abnormal = false;
        for (const QString& line : CheckIntegrity(db, &abnormal))
            out(line);
        return abnormal ? 1 : 0;
    });
}

int clearJournal(const QStringList& args)
{
    QDate before;
    // Only the exact form "--before DATE" is parsed. Any other argument shape leaves before
    // invalid, as does a date that dateArgument rejects, and the result is usage with exit code 2.
    if (args.size() == 2 && args.first() == QLatin1String("--before")) {
        before = dateArgument(args.at(1));
    }
    if (!before.isValid()) {
        err(QStringLiteral("usage: acsctl clear-journal --before DD.MM.YYYY"));
        return 2;
    }
    return withDatabase([&](const QSqlDatabase& db, const AliasDef&) {
        // The command line is run by the site's administrator.
        const int n = ClearJournal(db, before, true);
        out(QStringLiteral("Записи журнала успешно удалены: %1").arg(n));
        // The record states the cutoff as dd.MM.yyyy together with the number of deleted rows.
        recordCommand(db, QStringLiteral("Очищен журнал событий до %1: удалено записей %2")
                              .arg(before.toString(QStringLiteral("dd.MM.yyyy")))
                              .arg(n));
        return 0;
    });
}

const CommandRegistration regBackup({QStringLiteral("backup"),
                                     QStringLiteral("backup DIR         a checked copy of the "
                                                    "database into DIR, made when missing (a "
                                                    "server database: its pg_dump file)"),
                                     backup});
const CommandRegistration regArchive({QStringLiteral("archive"),
                                      QStringLiteral("archive [--dir DIR] [--keep N]  a checked "
                                                     "archive of the database; --keep keeps the "
                                                     "newest N archives"),
                                      archive});
const CommandRegistration regRestore({QStringLiteral("restore"),
                                      QStringLiteral("restore ZIP DIR|DATABASE  the database of "
                                                     "the archive into DIR, or a server archive "
                                                     "into a new or empty DATABASE on the "
                                                     "alias's server"),
                                      restore});
const CommandRegistration regIntegrity({QStringLiteral("check-integrity"),
                                        QStringLiteral("check-integrity    the reference check "
                                                       "of the database"),
                                        checkIntegrity});
const CommandRegistration regClear({QStringLiteral("clear-journal"),
                                    QStringLiteral("clear-journal --before DATE  delete the "
                                                   "journal events before DATE"),
                                    clearJournal});

} // namespace

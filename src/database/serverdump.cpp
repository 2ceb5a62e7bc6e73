/*
 * Copies a server database to an archive file and back by running the PostgreSQL client programs
 * as child processes. The connection reaches each child through libpq's PG* environment variables,
 * built by environmentOf. run waits for the child and turns a failure into a DbError whose kind
 * tells a missing program or a full disk apart from other errors. dump writes a custom-format
 * archive, and check has pg_restore list it. Restoring takes two calls in order: prepareTarget
 * validates the typed name and creates or checks the database, then restore checks that it is
 * still empty and loads the archive into it.
 */
#include "database/serverdump.h"

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVersionNumber>

#include "database/aliasregistry.h"
#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"

namespace ServerDump {

namespace {

[[noreturn]] void fail(const QString& message, DbErrorKind kind = DbErrorKind::General)
{
    throw DbError(kind, message);
}

// Where the database is, for the child: host, port, user, database and SSL mode as libpq reads
// them from its environment; the password only when the connection was given one.
QProcessEnvironment environmentOf(const QString& host, int port, const QString& user,
                                  const QString& database, const QString& sslMode,
                                  const QString& password)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const auto set = [&env](const char* key, const QString& value) {
        // Empty values are not inserted, so a variable the program inherited stays in force; with
        // host empty, an inherited PGHOST is used.
        if (!value.isEmpty())
            env.insert(QString::fromLatin1(key), value);
    };
    set("PGHOST", host);
    set("PGPORT", port > 0 ? QString::number(port) : QString());
    set("PGUSER", user);
    set("PGDATABASE", database);
    set("PGSSLMODE", sslMode);
    set("PGPASSWORD", password);
    // A missing password fails at once instead of waiting for a prompt nobody sees.
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("15"));
    return env;
}

// The SSL mode among the connection's options ("sslmode=...;..."), "" when not set.
QString sslModeOf(const QSqlDatabase& db)
{
    const QString options = db.connectOptions();
    const qsizetype at = options.indexOf(QLatin1String("sslmode="));
    // 8 is the length of "sslmode="; "connect_timeout=10;sslmode=require" gives "require".
    return at < 0 ? QString() : options.mid(at + 8).section(QLatin1Char(';'), 0, 0).trimmed();
}

QProcessEnvironment environmentOf(const QSqlDatabase& db)
{
    return environmentOf(db.hostName(), db.port(), db.userName(), db.databaseName(), sslModeOf(db),
                         db.password());
}

QProcessEnvironment environmentOf(const AliasDef& a)
{
    // An alias carries no password here, so the child gets only what the inherited environment or
    // libpq's own sources supply.
    return environmentOf(a.host, a.port, a.user, a.database, a.sslMode, QString());
}

// The tool's text names a write refused for want of room (in its words or the system's).
bool saysNoSpace(const QString& text)
{
    // First checks the system's own wording for each errno, which may be localised, then the
    // English texts below in case the tool printed those.
    for (const int err : {ENOSPC, EFBIG
#ifdef EDQUOT
                          ,
                          EDQUOT
#endif
         }) {
        if (text.contains(QString::fromLocal8Bit(std::strerror(err)), Qt::CaseInsensitive))
            return true;
    }
    return text.contains(QLatin1String("No space left on device"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("File too large"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("Disk quota exceeded"), Qt::CaseInsensitive);
}

// Runs the tool to its end; a failure throws with what the tool wrote on stderr.
void run(const QString& name, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // Standard input is the null device, so any read of it by the tool sees end of file.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(tool(name), args, QIODevice::ReadOnly);
    // A program that cannot start is reported as NotFound, like a missing one in tool().
    if (!p.waitForStarted())
        fail(QStringLiteral("Не удалось запустить программу %1: %2").arg(name, p.errorString()),
             DbErrorKind::NotFound);
    // Waits without a time limit; a crash also ends the wait and is reported below with its exit
    // code.
    p.waitForFinished(-1);
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return;
    QString why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    // Long stderr output is cut to its first 600 characters plus an ellipsis, and the DiskFull
    // test below sees only the cut text.
    if (why.size() > 600)
        why = why.left(600) + QStringLiteral("…");
    fail(QStringLiteral("Ошибка программы %1 (код %2)").arg(name).arg(p.exitCode()) +
             (why.isEmpty() ? QString() : QStringLiteral(":\r\n") + why),
         saysNoSpace(why) ? DbErrorKind::DiskFull : DbErrorKind::General);
}

// A database name we create ourselves: letters, digits and "_" only (it cannot be bound).
bool plainName(const QString& name)
{
    // A letter or '_', followed by at most 62 more letters, digits or '_', which makes 63
    // characters in all, the PostgreSQL identifier limit; "acs-2" fails on the hyphen.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    return re.match(name).hasMatch();
}

// Tables, views and sequences of the database outside the system schemas. Asked on a plain
// connection: ours would create the collation first, which the dump brings itself.
qlonglong userObjects(const AliasDef& a)
{
    const QString name = DbEngine::uniqueConnectionName(QStringLiteral("acs_dumptarget"));
    // -1 marks that the connection or the query failed, since a count is never negative.
    qlonglong n = -1;
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(a.host);
        db.setPort(a.port > 0 ? a.port : -1);
        db.setDatabaseName(a.database);
        db.setUserName(a.user);
        db.setConnectOptions(a.sslMode.isEmpty() ? QString()
                                                 : QStringLiteral("sslmode=") + a.sslMode);
        if (db.open()) {
            QSqlQuery q(db);
            // relkind r, p, v, m and S are tables, partitioned tables, views, materialized views
            // and sequences. The LIKE excludes every pg_ schema, such as pg_toast, with '_'
            // escaped so that it is not a wildcard.
            if (q.exec(QStringLiteral(
                    "SELECT COUNT(*) FROM pg_class c JOIN pg_namespace n ON n.oid = "
                    "c.relnamespace WHERE c.relkind IN ('r', 'p', 'v', 'm', 'S') AND n.nspname "
                    "NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE "
                    "'pg\\_%'")) &&
                q.next())
                n = q.value(0).toLongLong();
            else
                error = q.lastError().text();
        } else {
            error = db.lastError().text();
        }
    }
    // Removed only after the block has destroyed the handle.
    QSqlDatabase::removeDatabase(name);
    if (n < 0)
        fail(QStringLiteral("Нет соединения с БД ") + a.location() + QStringLiteral(": ") + error,
             DbErrorKind::NotFound);
    return n;
}

} // namespace

QString tool(const QString& name)
{
    // PATH is searched first; the directory search runs only when that finds nothing.
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty()) {
        // Distributions keep the client tools of each server version apart.
        const QDir versions(QStringLiteral("/usr/lib/postgresql"));
        QVersionNumber best;
        for (const QString& v : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString candidate = versions.filePath(v + QStringLiteral("/bin/") + name);
            // Among version directories holding an executable tool, the highest version wins: with
            // 14 and 16, the copy under 16 is used. A directory name that parses to no version is
            // never picked.
            const QVersionNumber n = QVersionNumber::fromString(v);
            if (QFileInfo(candidate).isExecutable() && n > best) {
                best = n;
                found = candidate;
            }
        }
    }
    if (found.isEmpty())
        fail(QStringLiteral("Программа %1 не найдена: копии БД на сервере делаются ею.\r\n"
                            "Установите клиентские программы PostgreSQL.")
                 .arg(name),
             DbErrorKind::NotFound);
    return found;
}

void dump(const QSqlDatabase& db, const QString& file)
{
    // An existing file is refused, so a failed dump cannot overwrite one.
    if (QFileInfo::exists(file))
        fail(QStringLiteral("Файл уже существует: ") + file);
    try {
        run(QStringLiteral("pg_dump"),
            {QStringLiteral("--format=custom"), QStringLiteral("--no-owner"),
             QStringLiteral("--no-privileges"), QStringLiteral("--file=") + file},
            environmentOf(db));
    } catch (const DbError&) {
        // Removes whatever part of the archive pg_dump wrote, then rethrows the same error.
        QFile::remove(file);
        throw;
    }
}

void check(const QString& file)
{
    // --list reads only the archive's table of contents and needs no connection, so the plain
    // system environment is passed.
    run(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file},
        QProcessEnvironment::systemEnvironment());
}

AliasDef prepareTarget(const QSqlDatabase& current, const QString& typed)
{
    if (!plainName(typed))
        fail(QStringLiteral("Недопустимое имя БД на сервере: \"%1\"\r\n"
                            "Допустимы латинские буквы, цифры и \"_\"")
                 .arg(typed));
    // The server keeps unquoted names in lower case; so do we.
    const QString name = typed.toLower();
    AliasDef target;
    target.driver = QStringLiteral("POSTGRES");
    target.host = current.hostName();
    // 0 stands for the server's default port, and environmentOf leaves PGPORT unset for it.
    target.port = current.port() > 0 ? current.port() : 0;
    target.user = current.userName();
    target.database = name;
    target.sslMode = sslModeOf(current);
    // The name is bound as a parameter here; only CREATE DATABASE below needs the validated name
    // spliced in, quoted by the dialect.
    const bool exists =
        Sql::scalar(current, QStringLiteral("SELECT COUNT(*) FROM pg_database WHERE datname = ?"),
                    {name})
            .toInt() > 0;
    if (!exists) {
        Sql::exec(current,
                  QStringLiteral("CREATE DATABASE ") + DbEngine::dialect(current).quote(name));
        return target;
    }
    // An existing database is accepted only when it has no user objects; userObjects throws if it
    // cannot connect.
    if (userObjects(target) > 0)
        fail(QStringLiteral("БД %1 на сервере не пуста: восстановить архив можно только в новую "
                            "или пустую БД")
                 .arg(name));
    return target;
}

void restore(const QString& file, const AliasDef& target)
{
    // Checked again here, because the target may have been filled since prepareTarget.
    if (userObjects(target) > 0)
        fail(QStringLiteral("БД %1 на сервере не пуста: восстановить архив можно только в новую "
                            "или пустую БД")
                 .arg(target.database));
    // --single-transaction with --exit-on-error makes the first failing statement roll the whole
    // restore back, and --no-owner and --no-privileges skip ownership and grant statements.
    // --dbname names only the database; host, port, user and SSL mode come from the environment.
    run(QStringLiteral("pg_restore"),
        {QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
         QStringLiteral("--exit-on-error"), QStringLiteral("--single-transaction"),
         QStringLiteral("--dbname=") + target.database, file},
        environmentOf(target));
}

} // namespace ServerDump

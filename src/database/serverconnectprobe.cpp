/*
 * Works out the SQLSTATE of a failed PostgreSQL connection by asking the server rather than
 * trusting the error text. failureState first calls PQping through libpq, resolved at run time.
 * When the server answers, failureState logs the same user into a maintenance database and asks
 * pg_database whether the target exists. It falls back to the phrase matching in stateFromText
 * only when those questions cannot be answered.
 */
#include "database/serverconnectprobe.h"

#include <QLibrary>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "database/dbengine.h"

namespace {

// libpq's PQping outcomes.
enum PingResult { PingOk = 0, PingReject = 1, PingNoResponse = 2, PingNoAttempt = 3 };
using PingFn = int (*)(const char*);

QString conninfoValue(const QString& v)
{
    // Backslashes are doubled before quotes are escaped, so the backslash added before a quote is
    // not doubled again; O'Brien becomes 'O\'Brien'.
    QString s = v;
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Asks the server whether it accepts connections at all (no login is attempted). -1 when the
// client library cannot be reached.
int ping(const AliasDef& a)
{
    // The driver has the client library loaded already; this finds the same one.
    QLibrary lib(QStringLiteral("pq"), 5);
    const auto fn = reinterpret_cast<PingFn>(lib.resolve("PQping"));
    if (!fn)
        return -1;
    QStringList parts;
    if (!a.host.isEmpty())
        parts << QStringLiteral("host=") + conninfoValue(a.host);
    if (a.port > 0)
        parts << QStringLiteral("port=") + QString::number(a.port);
    if (!a.user.isEmpty())
        parts << QStringLiteral("user=") + conninfoValue(a.user);
    // Unlike the other keys, dbname is always passed; an empty name is sent as ''.
    parts << QStringLiteral("dbname=") + conninfoValue(a.database);
    if (!a.sslMode.isEmpty())
        parts << QStringLiteral("sslmode=") + conninfoValue(a.sslMode);
    parts << QStringLiteral("connect_timeout=10");
    // Host, port, user and SSL mode are omitted when unset, which leaves them to libpq's defaults.
    return fn(parts.join(QLatin1Char(' ')).toUtf8().constData());
}

// Logs the same user into a maintenance database of the server: 1 and *exists set when it
// could, 0 when it could not.
int maintenanceKnows(const AliasDef& a, bool* exists)
{
    // Tries postgres first and template1 only when postgres gave no answer; exists is left
    // untouched when both fail.
    for (const char* maintenance : {"postgres", "template1"}) {
        const QString name = DbEngine::uniqueConnectionName(QStringLiteral("acs_probe"));
        int result = 0;
        {
            // The handle lives only inside this block, so it is destroyed before removeDatabase
            // drops the named connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(a.host);
            db.setPort(a.port > 0 ? a.port : -1);
            db.setUserName(a.user);
            db.setDatabaseName(QString::fromLatin1(maintenance));
            QString options = QStringLiteral("connect_timeout=10");
            if (!a.sslMode.isEmpty())
                options += QStringLiteral(";sslmode=") + a.sslMode;
            db.setConnectOptions(options);
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("SELECT COUNT(*) FROM pg_database WHERE datname = ?"));
                q.addBindValue(a.database);
                if (q.exec() && q.next()) {
                    *exists = q.value(0).toInt() > 0;
                    result = 1;
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (result)
            return result;
    }
    return 0;
}

} // namespace

QString ServerConnectProbe::stateFromText(const QString& text)
{
    const QString t = text.toLower();
    const auto has = [&t](const char* words) { return t.contains(QString::fromUtf8(words)); };
    // The missing-database phrases are tested first, so "database ... does not exist" gives 3D000,
    // while "role ... does not exist" falls through to the next test and gives 28P01.
    if ((has("database") && has("does not exist")) || (has("база данных") && has("не существует")))
        return QStringLiteral("3D000");
    if (has("password") || has("парол") || has("authentication") || has("проверку подлинности") ||
        has("pg_hba.conf") || has("role") || has("роль"))
        return QStringLiteral("28P01");
    if (has("connection refused") || has("could not connect") || has("timeout expired") ||
        has("could not translate host name") || has("no route to host") ||
        has("network is unreachable") || has("no such file or directory") ||
        has("server closed the connection"))
        return QStringLiteral("08001");
    return {};
}

QString ServerConnectProbe::failureState(const AliasDef& server, const QSqlError& error)
{
    const QString text = error.databaseText() + QLatin1Char(' ') + error.driverText();
    switch (ping(server)) {
    case PingOk: {
        // The server answers: either the database is missing or the user was refused.
        bool exists = false;
        if (maintenanceKnows(server, &exists))
            return exists ? QStringLiteral("42501") : QStringLiteral("3D000");
        const QString said = stateFromText(text);
        // The server answered the ping, so a network state read from the text is ruled out; such a
        // state, like no state at all, is taken as a refused login.
        return said.isEmpty() || said.startsWith(QLatin1String("08")) ? QStringLiteral("28P01")
                                                                      : said;
    }
    case PingReject:
    case PingNoResponse:
        return QStringLiteral("08001");
    // PingNoAttempt, -1 for an unreachable library, and any other value leave only the text; when
    // it says nothing certain, the result is 08001.
    default: {
        const QString said = stateFromText(text);
        return said.isEmpty() ? QStringLiteral("08001") : said;
    }
    }
}

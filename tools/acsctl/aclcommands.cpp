/*
 * Implements the acsctl commands acl and audit, which are registered through static
 * CommandRegistration objects. acl load reads a rights table into the alias's database and writes
 * an audit record; acl compare connects the driver and reports where stored rights differ from the
 * controllers; audit prints trail entries within a date range. Each database step runs through
 * withDatabase, which first makes sure the staff indexes exist.
 */
#include <QDate>
#include <QFile>
#include <QFileInfo>

#include "command.h"
#include "commandsupport.h"
#include "staff/audittrail.h"
#include "staff/rightsacl.h"
#include "staff/rightsactor.h"
#include "staff/staffschema.h"

// acl load FILE / acl compare: a table of people x controllers loaded as rights, and the rights
// compared with what the controllers hold. audit: the trail of passes and rights.
namespace {

const QString Connection = QStringLiteral("acsctl-acl");
const QString AclUsage = QStringLiteral(
    "usage: acsctl acl load FILE | acsctl acl compare [--computer HOST[:PORT]] [--port N]");
const QString AuditUsage =
    QStringLiteral("usage: acsctl audit [--from DD.MM.YYYY] [--to DD.MM.YYYY]");

// Runs body on the alias's database with the register's tables and indexes in place.
int withDatabase(const std::function<int(const QSqlDatabase&)>& body)
{
    return withAliasDatabase(Connection, [&](const QSqlDatabase& db) {
        // Lines returned by ensureIndexes go to standard error but do not stop the command.
        for (const QString& line : StaffSchema::ensureIndexes(db))
            err(line);
        return body(db);
    });
}

int load(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        err(QStringLiteral("Не удалось открыть файл ") + path);
        return 1;
    }
    const RightsActor actor = RightsActor::tool(QStringLiteral("acsctl"));
    // The same actor gives AuditTrail its operator name and is handed to RightsAcl for the load.
    AuditTrail::setToolOperator(actor.name);
    return withDatabase([&](const QSqlDatabase& db) {
        const RightsAcl::LoadResult r = RightsAcl(db, actor).load(f);
        for (const QString& line : r.problems)
            err(line);
        // Any problem gives exit 1 without the change count or the audit record.
        if (!r.problems.isEmpty()) {
            err(QStringLiteral("Права не загружены"));
            return 1;
        }
        out(QStringLiteral("Изменено прав: %1").arg(r.changed));
        recordCommand(db, QStringLiteral("Загружена таблица прав %1: изменено прав %2")
                              .arg(QFileInfo(path).fileName())
                              .arg(r.changed));
        return 0;
    });
}

int compare(QStringList args)
{
    LinkOptions link;
    // take() consumes options from the front until one is not --computer or --port; anything left
    // over, or a bad port, prints the usage and exits with 2.
    while (link.take(args)) {
    }
    if (!link.ok || !args.isEmpty()) {
        err(AclUsage);
        return 2;
    }
    // The session keeps the driver link open for the whole comparison and drops it when compare
    // returns.
    DriverSession driver;
    if (!driver.connect(link))
        return 1;
    return withDatabase([](const QSqlDatabase& db) {
        const QList<RightsAcl::DeviceDiff> diffs = RightsAcl(db).compare();
        for (const QString& line : RightsAcl::report(diffs))
            out(line);
        // Exit 1 when any device differs, 0 when all of them match.
        for (const RightsAcl::DeviceDiff& d : diffs)
            if (d.differs())
                return 1;
        return 0;
    });
}

int acl(const QStringList& args)
{
    // load takes exactly one path, while compare receives the rest of args, e.g. "compare --port
    // 3" calls compare with ["--port", "3"].
    if (args.size() == 2 && args[0] == QLatin1String("load"))
        return load(args[1]);
    if (!args.isEmpty() && args[0] == QLatin1String("compare"))
        return compare(args.mid(1));
    err(AclUsage);
    return 2;
}

int audit(QStringList args)
{
    QDate from, to;
    while (!args.isEmpty()) {
        const QString opt = args.takeFirst();
        // An option without a value, or any other word, leads to the usage message; a repeated
        // option keeps the last date.
        if ((opt == QLatin1String("--from") || opt == QLatin1String("--to")) && !args.isEmpty()) {
            const QString value = args.takeFirst();
            const QDate d = dateArgument(value);
            if (!d.isValid()) {
                err(QStringLiteral("Неверная дата: ") + value);
                return 2;
            }
            (opt == QLatin1String("--from") ? from : to) = d;
        } else {
            err(AuditUsage);
            return 2;
        }
    }
    // An omitted bound is passed to entries() as a null QDate.
    return withDatabase([&](const QSqlDatabase& db) {
        for (const AuditEntry& e : AuditTrail(db).entries(from, to)) {
            QStringList parts{e.date.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') +
                                  e.time.toString(QStringLiteral("HH:mm:ss")),
                              e.operatorName, AuditTrail::actionText(e.action)};
            if (!e.staffName.isEmpty())
                parts << e.staffName;
            if (!e.deviceName.isEmpty())
                parts << e.deviceName;
            // An empty before or after value is shown as "-", e.g. an empty before and an after of
            // "5" give "- -> 5".
            parts << (e.before.isEmpty() ? QStringLiteral("-") : e.before) +
                         QStringLiteral(" -> ") +
                         (e.after.isEmpty() ? QStringLiteral("-") : e.after);
            out(parts.join(QStringLiteral("; ")));
        }
        return 0;
    });
}

const CommandRegistration aclRegistration(
    {QStringLiteral("acl"),
     QStringLiteral("acl load FILE | acl compare   access rights from a table of people x "
                    "controllers; rights against what the controllers hold"),
     acl});

const CommandRegistration auditRegistration(
    {QStringLiteral("audit"),
     QStringLiteral("audit [--from D] [--to D]   changes of passes and rights, who and when"),
     audit});

} // namespace

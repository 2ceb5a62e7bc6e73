/*
 * Registers the acsctl commands that run controller jobs and the device command that edits
 * DEVICES. The four job commands hand runJob a lambda over a TDMF and a log. They exit 0 only when
 * that lambda returns true and the TDMF counted no failures. pass reads its verb and numbers first
 * and leaves the rest as link options. device checks all its arguments before it opens its own
 * database connection, runs the action inside guarded, then detaches the database from its TDMF.
 */
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <functional>

#include "command.h"
#include "commandsupport.h"
#include "controllers/dmf.h"
#include "controllers/engine.h"
#include "controllers/synclog.h"
#include "database/dberror.h"
#include "database/lists.h"
#include "database/sqlexec.h"
#include "staff/audittrail.h"
#include "staff/passjobs.h"
#include "staff/passrepository.h"
#include "staff/rightsactor.h"
#include "syncjob.h"

// Unattended synchronisation jobs: read-events, reload-all, check-passes, and the DEVICES rows
// they work on. Each prints the job's log lines and exits 1 when a controller (or the database)
// failed, so a scheduler can run them while nobody is logged in.
namespace {

// runSyncJob in syncjob.cpp opens its connection under this same name.
const QString Connection = QStringLiteral("acsctl-sync");

// Line breaks, tabs and other control characters in a name break the log lines, lists and
// printed reports that show it.
bool hasControlCharacters(const QString& text)
{
    // U+2028 and U+2029 are line breaks outside the Other_Control category, so they are tested by
    // name; tab and newline fall under Other_Control.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    });
}

// Forwards to the bool overload, so whether the driver is connected never depends on the database.
int runJob(const QStringList& args, const QString& usage, bool needsDriver,
           const std::function<bool(TDMF&, ISyncLog&)>& job)
{
    return runSyncJob(args, usage, needsDriver, job);
}

int readEvents(const QStringList& args)
{
    return runJob(args,
                  QStringLiteral("usage: acsctl read-events [--computer HOST[:PORT]] [--port N]"),
                  true, [](TDMF& dmf, ISyncLog& log) {
                      // Returns true whatever happens: controller failures reach the exit code
                      // only through dmf.failures(), which runSyncJob checks after the job.
                      dmf.ReadAllEvents(&log);
                      return true;
                  });
}

int reloadAll(const QStringList& args)
{
    return runJob(args,
                  QStringLiteral("usage: acsctl reload-all [--computer HOST[:PORT]] [--port N]"),
                  true, [](TDMF& dmf, ISyncLog& log) {
                      // The pass check still runs after a stopped reload or failed controllers,
                      // and the exit code still reports both; failures are read before the check
                      // so its own failures are counted only by runSyncJob's later failures()
                      // test.
                      const bool stopped = dmf.ReloadAllDevices(&log);
                      const int failures = dmf.failures();
                      dmf.CheckPasses(&log);
                      return !stopped && failures == 0;
                  });
}

int checkPasses(const QStringList& args)
{
    return runJob(args, QStringLiteral("usage: acsctl check-passes"), false,
                  [](TDMF& dmf, ISyncLog& log) {
                      // needsDriver is false here, so runSyncJob opens only the database and
                      // connects no driver.
                      dmf.CheckPasses(&log);
                      return true;
                  });
}

// pass withdraw|delete SERIES NUMBER: the log window's pass jobs. The card is banned in every
// controller that holds it first; a pass a controller did not confirm stays as a free pass.
int pass(const QStringList& argsIn)
{
    const QString usage = QStringLiteral(
        "usage: acsctl pass withdraw|delete SERIES NUMBER [--computer HOST[:PORT]] [--port N]");
    QStringList args = argsIn;
    // Verb, series and number are taken in that order; a missing one leaves its flag false. For
    // example, "pass withdraw 12" has no number, so numberOk stays false and the usage is printed
    // with exit 2. Whatever follows the three goes to runJob as link options.
    const QString verb = args.isEmpty() ? QString() : args.takeFirst().toLower();
    bool seriesOk = false, numberOk = false;
    const int series = args.isEmpty() ? 0 : args.takeFirst().toInt(&seriesOk);
    const int number = args.isEmpty() ? 0 : args.takeFirst().toInt(&numberOk);
    if ((verb != QLatin1String("withdraw") && verb != QLatin1String("delete")) || !seriesOk ||
        !numberOk) {
        err(usage);
        return 2;
    }
    // The acsctl tool actor is set as the audit operator before any job runs.
    AuditTrail::setToolOperator(RightsActor::tool(QStringLiteral("acsctl")).name);
    // runJob calls the lambda before it returns, so verb, series and number captured by reference
    // are still alive.
    return runJob(args, usage, true, [&](TDMF& dmf, ISyncLog& log) {
        // cardOf takes number before series; 0 means no such pass, which logs a line and gives
        // exit 1.
        const int cardId = PassRepository(dmf.database()).cardOf(number, series);
        if (cardId == 0) {
            log.addLine(QStringLiteral("Пропуск %1/%2 не найден").arg(series).arg(number));
            return false;
        }
        PassJobs jobs(dmf.database(), dmf);
        const bool done = verb == QLatin1String("withdraw") ? jobs.withdraw(cardId, &log)
                                                            : jobs.remove(cardId, &log);
        // The outcome is recorded whether or not the job succeeded.
        recordCommand(dmf.database(),
                      QStringLiteral("%1 пропуска %2/%3: %4")
                          .arg(verb == QLatin1String("withdraw") ? QStringLiteral("Изъятие")
                                                                 : QStringLiteral("Удаление"))
                          .arg(series)
                          .arg(number)
                          .arg(done ? QStringLiteral("выполнено") : QStringLiteral("не выполнено")));
        return done;
    });
}

void deviceUsage()
{
    err(QStringLiteral("usage: acsctl device list"));
    err(QStringLiteral("       acsctl device add CODE NAME [--model 1..5] [--worktime] "
                       "[--reader left|right] [--capacity N]"));
    err(QStringLiteral("       acsctl device delete DEVICE_ID [--present]"));
}

int device(const QStringList& argsIn)
{
    QStringList args = argsIn;
    const QString verb = args.isEmpty() ? QString() : args.takeFirst().toLower();
    // dmf gets a database only after the arguments pass, and it is detached again at the end.
    TDMF dmf;
    if (verb != QLatin1String("list") && verb != QLatin1String("add") &&
        verb != QLatin1String("delete")) {
        deviceUsage();
        return 2;
    }
    NewDevice d;
    int model = 1;
    bool worktime = false;
    // Reader code 123 is left (the default) and 124 is right, the same codes the list prints as
    // LEFT and RIGHT.
    int reader = 123;
    int capacity = 0;
    int deleteId = 0;
    bool deletePresent = false; // a device whose controller is there goes only when asked
    if (verb == QLatin1String("add")) {
        if (args.size() < 2) {
            deviceUsage();
            return 2;
        }
        d.code = args.takeFirst();
        d.name = args.takeFirst();
        bool codeOk = false;
        const int code = d.code.toInt(&codeOk);
        // The code must be an integer from 1 to 65534 and the name must not be blank. ok also
        // guards the option loop, so a bad code ends parsing at once.
        bool ok = codeOk && code >= 1 && code <= 65534 && !d.name.trimmed().isEmpty();
        while (ok && !args.isEmpty()) {
            const QString opt = args.takeFirst();
            bool n = true;
            // The comma operator assigns first and then sets ok. For example, "--model 7" parses
            // (n true) but is outside 1..5, so ok is false. An option with no value after it falls
            // to the final else.
            if (opt == QLatin1String("--model") && !args.isEmpty())
                model = args.takeFirst().toInt(&n), ok = n && model >= 1 && model <= 5;
            else if (opt == QLatin1String("--capacity") && !args.isEmpty())
                capacity = args.takeFirst().toInt(&n), ok = n && capacity >= 1;
            else if (opt == QLatin1String("--worktime"))
                worktime = true;
            else if (opt == QLatin1String("--reader") && !args.isEmpty()) {
                const QString r = args.takeFirst().toLower();
                ok = r == QLatin1String("left") || r == QLatin1String("right");
                reader = r == QLatin1String("right") ? 124 : 123;
            } else
                ok = false;
        }
        // Checked only once every argument is otherwise valid, so a bad option gets the usage text
        // rather than this message.
        if (ok && hasControlCharacters(d.name)) {
            err(QStringLiteral("Название устройства не может содержать управляющие символы "
                               "(перевод строки, табуляцию и т. п.)"));
            return 2;
        }
        if (!ok) {
            deviceUsage();
            return 2;
        }
        // capacity stays 0 only when --capacity is absent, because the option demands at least 1.
        // The default is 1000 for model 1 and 2000 for any other model.
        if (capacity == 0)
            capacity = model == 1 ? 1000 : 2000;
    } else if (verb == QLatin1String("delete")) {
        // --present is stripped wherever it stands, and exactly one argument must remain. For
        // example, "delete --present 7" gives deleteId 7 with deletePresent true, while "delete 7
        // 8" prints the usage.
        deletePresent = args.removeAll(QStringLiteral("--present")) > 0;
        bool ok = args.size() == 1;
        deleteId = ok ? args.first().toInt(&ok) : 0;
        if (!ok) {
            deviceUsage();
            return 2;
        }
    } else if (!args.isEmpty()) {
        deviceUsage();
        return 2;
    }
    // Opened only after the arguments are checked, so a usage error never touches the database.
    AliasDatabase database(Connection);
    if (!database.open())
        return 1;
    dmf.setDatabase(database.db());
    const int rc = guarded([&] {
        int rc = 0;
        if (verb == QLatin1String("list")) {
            // The column order here fixes the value(0..5) indexes used below.
            QSqlQuery q = Sql::exec(dmf.database(),
                                    QStringLiteral("SELECT DEVICE_ID, CODE, NAME, CARDCAP, READER, "
                                                   "ABSENT FROM DEVICES ORDER BY DEVICE_ID"));
            while (Sql::next(q))
                out(QStringLiteral("%1  код %2  %3  емкость %4  считыватель %5%6")
                        .arg(q.value(0).toInt(), 6)
                        .arg(q.value(1).toString(), -5)
                        .arg(q.value(2).toString(), -20)
                        .arg(q.value(3).toInt())
                        .arg(q.value(4).toInt() == 124 ? QStringLiteral("RIGHT")
                                                       : QStringLiteral("LEFT"))
                        .arg(q.value(5).toBool() ? QStringLiteral("  отсутствует") : QString()));
        } else if (verb == QLatin1String("add")) {
            // d.type comes from the last type row whose model matches; with no match it keeps
            // NewDevice's own value.
            for (const DeviceTypeRow& t : Lists(dmf.database()).LoadDeviceTypes())
                if (t.model == model)
                    d.type = worktime ? t.worktimeGlobal : t.normalGlobal;
            d.reader = reader;
            d.cardCap = capacity;
            out(QStringLiteral("Добавлено устройство %1").arg(dmf.AddDevice(d)));
        } else {
            // Without --present the second argument is true, and a device whose controller is
            // connected comes back as Present.
            switch (dmf.DeleteDevice(deleteId, !deletePresent)) {
            case DeviceRepository::RemoveResult::Removed:
                out(QStringLiteral("Удалено устройство %1").arg(deleteId));
                break;
            case DeviceRepository::RemoveResult::NotFound:
                err(QStringLiteral("Не найдено устройство"));
                rc = 1;
                break;
            case DeviceRepository::RemoveResult::Present:
                err(QStringLiteral("Контроллер устройства подключен: удалить можно только "
                                   "отсутствующее устройство (или укажите --present)"));
                rc = 1;
                break;
            }
        }
        return rc;
    });
    // Detached before database is destroyed at return, so dmf holds no handle to the closed
    // connection.
    dmf.setDatabase(QSqlDatabase());
    return rc;
}

// Built at static initialisation: the first string is the command name, the second its help line.
static CommandRegistration
    regRead({QStringLiteral("read-events"),
             QStringLiteral("read-events [--computer HOST[:PORT]]   every controller's journal "
                            "into EVENTS"),
             readEvents});
static CommandRegistration
    regReload({QStringLiteral("reload-all"),
               QStringLiteral("reload-all [--computer HOST[:PORT]]    every controller's card "
                              "list, then the pass check"),
               reloadAll});
static CommandRegistration regCheck({QStringLiteral("check-passes"),
                                     QStringLiteral("check-passes                           mark "
                                                    "passes loaded or not"),
                                     checkPasses});
static CommandRegistration
    regPass({QStringLiteral("pass"),
             QStringLiteral("pass withdraw|delete SERIES NUMBER      ban a pass in the "
                            "controllers, then free or delete it"),
             pass});
static CommandRegistration regDevice({QStringLiteral("device"),
                                      QStringLiteral("device list|add|delete                 the "
                                                     "controllers in DEVICES"),
                                      device});
} // namespace

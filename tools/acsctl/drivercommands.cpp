/*
 * Implements acsctl driver. Leading options pick the driver's computer and port, the next word
 * picks a verb, and each verb runs between ConnectDriver and DisconnectDriver. autoconfig and
 * controllers rebuild the driver list and print it, state reads one controller, and journal reads
 * a controller's journal through TDMF into the database. The ControlVerbs are passed whole to
 * DriverControl. Exit code 2 means bad arguments, 1 a driver or database failure and 0 success.
 */
#include <QStringList>

#include "app/appsettings.h"
#include "command.h"
#include "commandsupport.h"
#include "controllers/dmf.h"
#include "controllers/driverresult.h"
#include "controllers/engine.h"
#include "controllers/stringlistlog.h"
#include "database/dberror.h"

// acsctl driver ...: the controller driver from the command line.
namespace {

// The arguments of these verbs are not checked here; the whole argument list goes to
// DriverControl.
const QStringList ControlVerbs = {
    QStringLiteral("present"), QStringLiteral("exit"),  QStringLiteral("force"),
    QStringLiteral("fault"),   QStringLiteral("fill"),  QStringLiteral("delay"),
    QStringLiteral("drop"),    QStringLiteral("stats"), QStringLiteral("time"),
    QStringLiteral("list"),    QStringLiteral("cards"), QStringLiteral("event"),
    QStringLiteral("params"),  QStringLiteral("zones"), QStringLiteral("holidays")};

void driverUsage()
{
    err(QStringLiteral("usage: acsctl driver [--computer HOST[:PORT]] [--port N] COMMAND"));
    err(QStringLiteral("  autoconfig             configure and list the controllers"));
    err(QStringLiteral("  controllers            the driver's current list"));
    err(QStringLiteral("  state DEV              state and mode of one controller"));
    err(QStringLiteral("  journal DEV            read a controller's journal into the database"));
    err(QStringLiteral("  present DEV READER FAMILY NUMBER | exit DEV READER | force DEV READER"));
    err(QStringLiteral("  fault DEV on|off | fill DEV N | delay MS | time DEV ISO | stats | drop"));
    err(QStringLiteral("  cards DEV | event DEV SEC MIN HOUR DAY MONTH YEAR [CONTROLLER] TYPE CODE "
                       "FAMILY NUMBER"));
    err(QStringLiteral("  params DEV | zones DEV | holidays DEV   what a controller holds"));
}

// Prints every entry of the driver's list as GetDriver fills it in. Both callers rebuild the list
// with NewDriverList before calling this.
void printControllers()
{
    for (int i = 0; i < DriverCount(); ++i) {
        TDriverRec r;
        GetDriver(i, r);
        out(QStringLiteral("контроллер %1  модель %2  состояние %3  режим %4")
                .arg(r.Number, 5)
                .arg(r.DevType)
                .arg(r.State)
                .arg(r.Mode));
    }
}

// Reads one controller's journal the way the synchronisation does: the journal goes into the
// spool before the controller forgets it and is stored into EVENTS from there, so a read from
// the command line loses nothing. Prints the store's lines, then the events read. false when
// the database could not be opened or a step failed (a journal not stored waits in the spool
// for the next read).
bool readJournal(int controller, int& result)
{
    AliasDatabase database(QStringLiteral("acsctl-driver"));
    if (!database.open())
        return false;
    TDMF dmf;
    dmf.setDatabase(database.db());
    StringListLog log;
    QList<TEventRec> read;
    bool stored = true;
    try {
        // A nonzero failures() count marks the read as not stored, the same as a DbError does, and
        // sends the log lines to standard error instead of standard output.
        result = dmf.ReadAndStoreEvents(controller, &log, &read);
        stored = dmf.failures() == 0;
    } catch (const DbError& e) {
        log.addLine(dbErrorLine(e));
        stored = false;
    }
    for (const QString& line : log.lines())
        (stored ? out : err)(line);
    for (const TEventRec& e : read)
        out(QStringLiteral("%1 %2  контроллер %3  тип %4  код %5  карта %6/%7")
                .arg(e.EvDate.toString(QStringLiteral("dd.MM.yyyy")),
                     e.EvTime.toString(QStringLiteral("hh:mm:ss")))
                .arg(e.Device)
                .arg(e.EvType)
                .arg(e.EvCode)
                .arg(e.CardFam)
                .arg(e.CardNo));
    // Gives TDMF an empty database handle before database goes out of scope at the end of the
    // function.
    dmf.setDatabase(QSqlDatabase());
    return stored;
}

// Prints the driver's text for code and then disconnects. It is used when ConnectDriver refuses
// the connection.
int fail(int code)
{
    err(DriverErrorText(code));
    DisconnectDriver();
    return 1;
}

int runDriver(QStringList args)
{
    const AppSettings settings;
    QString computer = settings.nameNetComp();
    // The console connects on no port; a command was asked to, so port 0 means the first one.
    int port = settings.comPortNum();
    if (port <= 0)
        port = 1;
    // Options stop at the first word that does not start with --. --computer and --port each need
    // a value, and a port that is not a number or lies outside 1..255 is a usage error.
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString opt = args.takeFirst();
        if (opt == QLatin1String("--computer") && !args.isEmpty()) {
            computer = args.takeFirst();
        } else if (opt == QLatin1String("--port") && !args.isEmpty()) {
            bool ok = false;
            port = args.takeFirst().toInt(&ok);
            if (!ok || port < 1 || port > 255) {
                driverUsage();
                return 2;
            }
        } else {
            driverUsage();
            return 2;
        }
    }
    if (args.isEmpty()) {
        driverUsage();
        return 2;
    }
    // Verbs match case-insensitively, so "STATE 3" runs state on controller 3.
    const QString verb = args.first().toLower();
    // Parses argument i. value() returns an empty string past the end of the list, and that fails
    // to parse instead of reading out of range.
    auto number = [&](int i, int& into) {
        bool ok = false;
        into = args.value(i).toInt(&ok);
        return ok;
    };

    const int rc = ConnectDriver(computer, port);
    if (rc != DriverResult::Ok)
        return fail(rc);
    int result = DriverResult::Ok;
    // Each branch checks the argument count, so extra or missing arguments fall through to usage.
    // Every return after ConnectDriver disconnects first.
    if (verb == QLatin1String("autoconfig") && args.size() == 1) {
        NewDriverList();
        result = DriverAutoconfig(false);
        if (result == DriverResult::Ok)
            printControllers();
    } else if (verb == QLatin1String("controllers") && args.size() == 1) {
        NewDriverList();
        result = ReadDriverList();
        if (result == DriverResult::Ok)
            printControllers();
    } else if (verb == QLatin1String("state") && args.size() == 2) {
        TDriverRec r;
        if (!number(1, r.Number)) {
            driverUsage();
            DisconnectDriver();
            return 2;
        }
        result = GetDeviceState(r);
        if (result == DriverResult::Ok)
            out(QStringLiteral("состояние %1  режим %2").arg(r.State).arg(r.Mode));
    } else if (verb == QLatin1String("journal") && args.size() == 2) {
        // If readJournal fails while result is still Ok, there is no code to print, so the command
        // exits 1 here. A failure code in result is printed by the common check below.
        int device = 0;
        if (!number(1, device)) {
            driverUsage();
            DisconnectDriver();
            return 2;
        }
        // A refused read is reported below by its code.
        if (!readJournal(device, result) && result == DriverResult::Ok) {
            DisconnectDriver();
            return 1;
        }
    } else if (ControlVerbs.contains(verb)) {
        QString text;
        // DriverControl gets the verb and its arguments and fills text with what to print. The
        // text goes to standard output only when the result is Ok.
        result = DriverControl(args, text);
        if (!text.isEmpty())
            (result == DriverResult::Ok ? out : err)(text);
        // The control set explains a bad command or controller in its own text.
        if (result != DriverResult::Ok && result != DriverResult::BadCommand &&
            result != DriverResult::BadController)
            err(DriverErrorText(result));
        // Returns here so a control error is not printed a second time by the common check below.
        DisconnectDriver();
        return result == DriverResult::Ok ? 0 : 1;
    } else {
        driverUsage();
        DisconnectDriver();
        return 2;
    }
    DisconnectDriver();
    // Verbs other than the control set report their failure code once, after disconnecting.
    if (result != DriverResult::Ok) {
        err(DriverErrorText(result));
        return 1;
    }
    return 0;
}

static CommandRegistration
    reg({QStringLiteral("driver"),
         QStringLiteral("driver [--computer HOST[:PORT]] COMMAND  controller "
                        "driver: autoconfig, state, journal, control set"),
         runDriver});
} // namespace

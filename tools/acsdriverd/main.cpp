/*
 * Runs one of three modes picked by the options: write a new key file, act as a control client
 * that sends one command to a running service, or run the service itself over a simulated driver.
 * Options are parsed first, in order, up to the first argument that does not start with "--".
 * Whatever follows is the control command. The key comes from --key-file if given, otherwise from
 * the default key. A service bound to a non-loopback address refuses to fall back on the default
 * key.
 */
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <cstdio>

#include "controllers/driverclient.h"
#include "controllers/driverkey.h"
#include "controllers/driverresult.h"
#include "controllers/driverwire.h"
#include "driverservice.h"
#include "simulator/simcontrol.h"
#include "simulator/simdriver.h"

// acsdriverd: the controller driver service. It models an installation of controllers and
// answers the driver calls over TCP (loopback unless told otherwise).
namespace {

// Flushes after each line so that messages reach a pipe or log at once and stay in order between
// stdout and stderr, even if the process exits right after.
void say(FILE* to, const QString& text)
{
    std::fprintf(to, "%s\n", text.toUtf8().constData());
    std::fflush(to);
}

// The numbers in parentheses are the defaults of the limits. The list of control commands comes
// from SimControl, plus "drop".
void usage()
{
    say(stdout,
        QStringLiteral(
            "usage: acsdriverd [--listen ADDRESS] [--port N] [--config FILE] [--key-file FILE]\n"
            "                  [--delay MS] [--exit-when-idle] [--allow-control]\n"
            "                  [--max-connections N (64)] [--max-per-address N (16)]\n"
            "                  [--max-greeting N (16)] [--max-greeting-per-address N (4)]\n"
            "                  [--greeting-timeout MS (3000)] [--idle-timeout MS (7200000)]\n"
            "                  [--finished-command-lifetime MS (600000)]\n"
            "                  [--failed-proof-log-interval MS (60000)]\n"
            "       acsdriverd --ctl [--computer HOST[:PORT]] [--key-file FILE] COMMAND...\n"
            "       acsdriverd --generate-key FILE\n"
            "The shared key is at least 16 random bytes (--generate-key writes 32). Without\n"
            "--key-file the key of the program home (driver.key, made on first use) is used; a\n"
            "service that listens beyond this computer requires --key-file.\n"
            "Connections that have not proved the key yet share --max-greeting places (at\n"
            "most --max-greeting-per-address from one address), always fewer than\n"
            "--max-connections; when they are taken, the oldest of them is closed for a new one.\n"
            "A wrong key is logged once per address per --failed-proof-log-interval.\n"
            "Control commands: ") +
            SimControl::help() + QStringLiteral(" | drop"));
}

// Prints the loader's reason and reports failure, so callers only need to return the exit code.
bool readKey(const QString& path, QByteArray& key)
{
    QString why;
    if (!DriverKey::load(path, key, &why)) {
        say(stderr, QStringLiteral("acsdriverd: ") + why);
        return false;
    }
    return true;
}

// Returns 2 for a malformed HOST[:PORT], and 1 when no link can be made or the command fails. An
// empty host, as in ":7000", means 127.0.0.1. "host:" or "host:abc" gives port 0 or a failed
// parse, and both are rejected.
int runControl(const QString& computer, const QByteArray& key, const QStringList& command)
{
    QString host = computer.section(QLatin1Char(':'), 0, 0);
    if (host.isEmpty())
        host = QStringLiteral("127.0.0.1");
    bool ok = true;
    quint16 port = DriverWire::DefaultPort;
    if (computer.contains(QLatin1Char(':')))
        port = quint16(computer.section(QLatin1Char(':'), 1).toUInt(&ok));
    if (!ok || port == 0) {
        say(stderr, QStringLiteral("acsdriverd: bad computer name ") + computer);
        return 2;
    }
    DriverClient client;
    const int rc = client.open(host, port, key, 10000);
    if (rc != DriverResult::Ok) {
        say(stderr, QStringLiteral("acsdriverd: no link to %1:%2 (%3)")
                        .arg(host)
                        .arg(port)
                        .arg(client.lastError()));
        return 1;
    }
    // The control call may throw, so an exception is reported as a failed command with exit code
    // 1. The reply text goes to stdout only when the result is Ok.
    try {
        QString text;
        const int r = client.control(command, text);
        if (!text.isEmpty())
            say(r == DriverResult::Ok ? stdout : stderr, text);
        return r == DriverResult::Ok ? 0 : 1;
    } catch (const std::exception& e) {
        say(stderr, QStringLiteral("acsdriverd: ") + QString::fromUtf8(e.what()));
        return 1;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // The service runs sockets and timers only: Qt's own event dispatcher wakes it for a call
    // more cheaply than the GLib one.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("acsdriverd"));
    // Drops the program name so the loop sees only options and command words.
    QStringList args = app.arguments().mid(1);

    QString listenAddress = QStringLiteral("127.0.0.1");
    int port = DriverWire::DefaultPort;
    QString configPath, keyPath, computer, generatePath;
    // -1 means no --delay was given, so the config's own delay stays (see the check before the
    // service is built).
    int delay = -1;
    int version = DriverWire::ProtocolVersion;
    bool exitWhenIdle = false, control = false, allowControl = false;
    ServiceLimits limits;
    // Accepts only an integer within [low, high], both ends included, and leaves the target
    // untouched otherwise. For example, "--greeting-timeout 40" fails because 40 is below 50.
    auto bounded = [](const QString& text, int low, int high, int& into) {
        bool ok = false;
        const int v = text.toInt(&ok);
        if (!ok || v < low || v > high)
            return false;
        into = v;
        return true;
    };
    // A value option whose value is missing makes value() return false, so its branch is skipped
    // and the final else reports it as a bad option. The loop stops at the first word without
    // "--", which lets the control command keep its own arguments.
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString opt = args.takeFirst();
        auto value = [&](QString& into) {
            if (args.isEmpty())
                return false;
            into = args.takeFirst();
            return true;
        };
        QString v;
        bool ok = true;
        if (opt == QLatin1String("--help")) {
            usage();
            return 0;
        } else if (opt == QLatin1String("--ctl")) {
            control = true;
        } else if (opt == QLatin1String("--allow-control")) {
            allowControl = true;
        } else if (opt == QLatin1String("--exit-when-idle")) {
            exitWhenIdle = true;
        } else if (opt == QLatin1String("--listen") && value(v)) {
            listenAddress = v;
        } else if (opt == QLatin1String("--port") && value(v)) {
            // Valid ports are 1 to 65535, because 0 and anything above do not fit a TCP port.
            port = v.toInt(&ok);
            ok = ok && port > 0 && port < 65536;
        } else if (opt == QLatin1String("--config") && value(v)) {
            configPath = v;
        } else if (opt == QLatin1String("--key-file") && value(v)) {
            keyPath = v;
        } else if (opt == QLatin1String("--generate-key") && value(v)) {
            generatePath = v;
        } else if (opt == QLatin1String("--computer") && value(v)) {
            computer = v;
        } else if (opt == QLatin1String("--delay") && value(v)) {
            delay = v.toInt(&ok);
            ok = ok && delay >= 0;
        } else if (opt == QLatin1String("--max-connections") && value(v)) {
            ok = bounded(v, 1, 10000, limits.maxConnections);
        } else if (opt == QLatin1String("--max-per-address") && value(v)) {
            ok = bounded(v, 1, 10000, limits.maxPerAddress);
        } else if (opt == QLatin1String("--max-greeting") && value(v)) {
            ok = bounded(v, 1, 10000, limits.maxGreeting);
        } else if (opt == QLatin1String("--max-greeting-per-address") && value(v)) {
            ok = bounded(v, 1, 10000, limits.maxGreetingPerAddress);
        } else if (opt == QLatin1String("--failed-proof-log-interval") && value(v)) {
            ok = bounded(v, 0, 86400000, limits.failedProofLogMs);
        } else if (opt == QLatin1String("--greeting-timeout") && value(v)) {
            ok = bounded(v, 50, 600000, limits.greetingTimeoutMs);
        } else if (opt == QLatin1String("--idle-timeout") && value(v)) {
            ok = bounded(v, 50, 86400000, limits.idleTimeoutMs);
        } else if (opt == QLatin1String("--finished-command-lifetime") && value(v)) {
            ok = bounded(v, 0, 86400000, limits.finishedCommandMs);
        } else if (opt == QLatin1String("--protocol-version") && value(v)) {
            version = v.toInt(&ok);
        } else {
            ok = false;
        }
        if (!ok) {
            say(stderr, QStringLiteral("acsdriverd: bad option ") + opt);
            usage();
            return 2;
        }
    }

    // Key generation takes precedence over every other mode and exits without loading any key.
    if (!generatePath.isEmpty()) {
        QString why;
        if (!DriverKey::generate(generatePath, &why)) {
            say(stderr, QStringLiteral("acsdriverd: ") + why);
            return 2;
        }
        say(stdout, QStringLiteral("acsdriverd: key written to ") + generatePath);
        return 0;
    }

    QByteArray key;
    // An explicit key file is loaded before the mode is chosen, so a bad file fails the control
    // mode and the service alike.
    if (!keyPath.isEmpty() && !readKey(keyPath, key))
        return 2;
    // Control mode needs at least one command word, which is taken from the words left after the
    // options.
    if (control) {
        if (args.isEmpty()) {
            usage();
            return 2;
        }
        QString why;
        // The default key is loaded only when no --key-file was given.
        if (key.isEmpty() && !DriverKey::loadDefault(key, &why)) {
            say(stderr, QStringLiteral("acsdriverd: ") + why);
            return 2;
        }
        return runControl(computer, key, args);
    }
    // The service takes no positional arguments, so leftover words are a usage error.
    if (!args.isEmpty()) {
        usage();
        return 2;
    }

    // The address must be a literal IP. A host name such as "localhost" gives a null address and
    // is rejected.
    const QHostAddress address(listenAddress);
    if (address.isNull()) {
        say(stderr, QStringLiteral("acsdriverd: bad listen address ") + listenAddress);
        return 2;
    }
    // Beyond this computer the link is open to anyone: a shared key is required there.
    if (!address.isLoopback() && key.isEmpty()) {
        say(stderr,
            QStringLiteral("acsdriverd: listening on %1 requires --key-file").arg(listenAddress));
        return 2;
    }
    // On this computer too every client proves the key: other local users have no say.
    if (key.isEmpty()) {
        // This check runs after the non-loopback check, so the default key is only ever used for a
        // loopback listener.
        QString why;
        if (!DriverKey::loadDefault(key, &why)) {
            say(stderr, QStringLiteral("acsdriverd: ") + why);
            return 2;
        }
    }

    // The demo installation is used unless --config names a file. The --delay override applies to
    // either.
    SimConfig config = SimConfig::demo();
    if (!configPath.isEmpty()) {
        QString why;
        if (!SimConfig::load(configPath, config, &why)) {
            say(stderr, QStringLiteral("acsdriverd: ") + why);
            return 2;
        }
    }
    if (delay >= 0)
        config.delayMs = delay;

    // All settings are applied before listen(), so the first connection already sees the final
    // limits, version and control permission.
    DriverService service(std::make_shared<SimDriver>(config), key);
    service.setExitWhenIdle(exitWhenIdle);
    service.setAllowControl(allowControl);
    service.setProtocolVersion(quint16(version));
    service.setLimits(limits);
    if (!service.listen(address, quint16(port))) {
        say(stderr, QStringLiteral("acsdriverd: cannot listen on %1:%2: %3")
                        .arg(listenAddress)
                        .arg(port)
                        .arg(service.errorString()));
        return 1;
    }
    // The listening line is printed only after listen() succeeds, so a watcher can wait for it
    // before connecting.
    say(stdout, QStringLiteral("acsdriverd listening on %1:%2").arg(listenAddress).arg(port));
    return app.exec();
}

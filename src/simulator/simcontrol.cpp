/*
 * Text commands that drive and inspect a simulated installation. run parses a verb and its
 * arguments, checks their count and form, and calls one SimInstallation method. It returns that
 * method's driver result and fills text with the output or an error message. isReadOnly names the
 * verbs that only report, and help gives the usage string shown after a malformed command.
 */
#include "simulator/simcontrol.h"

#include <QDateTime>
#include <QVector>

#include "controllers/driverresult.h"
#include "simulator/siminstallation.h"

bool SimControl::isReadOnly(const QString& verb)
{
    static const QStringList verbs = {QStringLiteral("list"),  QStringLiteral("stats"),
                                      QStringLiteral("peak"),  QStringLiteral("dropped"),
                                      QStringLiteral("cards"), QStringLiteral("params"),
                                      QStringLiteral("zones"), QStringLiteral("holidays")};
    // The match ignores case and looks at the verb alone; arguments are not checked here.
    return verbs.contains(verb.toLower());
}

QString SimControl::help()
{
    return QStringLiteral(
        "list | present DEV READER FAMILY NUMBER | exit DEV READER | "
        "force DEV READER | fault DEV on|off | fill DEV N | delay MS | "
        "time DEV yyyy-MM-ddTHH:mm:ss | stats | peak | dropped | hang DEV on|off | "
        "cards DEV | params DEV | zones DEV | holidays DEV | "
        "event DEV SEC MIN HOUR DAY MONTH YEAR [CONTROLLER] TYPE CODE FAMILY "
        "NUMBER");
}

int SimControl::run(const QStringList& args, QString& text)
{
    // A missing verb becomes an empty string, which matches no verb and ends as BadCommand.
    const QString verb = args.value(0).toLower();
    QList<int> n;
    bool allNumbers = true;
    for (int i = 1; i < args.size(); ++i) {
        bool ok = false;
        // Every argument after the verb is parsed as an int. One that is not a number gives 0 in n
        // and clears allNumbers, which the numeric verbs check. Verbs with a word argument (hang,
        // fault, time) parse their device themselves.
        n.append(args[i].toInt(&ok));
        allNumbers = allNumbers && ok;
    }
    // need is an exact count of arguments after the verb: "exit 2" fails need(2) and falls through
    // to BadCommand.
    auto need = [&](int count) { return args.size() == count + 1; };
    int rc = DriverResult::BadCommand;
    // The four report verbs return Ok at once and skip the error handling at the end.
    if (verb == QLatin1String("list") && need(0)) {
        text = m_installation.describe().join(QLatin1Char('\n'));
        return DriverResult::Ok;
    } else if (verb == QLatin1String("stats") && need(0)) {
        text = QStringLiteral("live=%1 deleted=%2")
                   .arg(m_installation.liveCommands())
                   .arg(m_installation.deletedCommands());
        return DriverResult::Ok;
    } else if (verb == QLatin1String("peak") && need(0)) {
        // The most commands that were in flight at once since the service started.
        text = QStringLiteral("peak=%1").arg(m_installation.peakCommands());
        return DriverResult::Ok;
    } else if (verb == QLatin1String("dropped") && need(0)) {
        text = QStringLiteral("dropped=%1 expired=%2")
                   .arg(m_installation.droppedCommands())
                   .arg(m_installation.expiredCommands());
        return DriverResult::Ok;
    } else if (verb == QLatin1String("hang") && need(2)) {
        bool ok = false;
        const int dev = args[1].toInt(&ok);
        const QString v = args[2].toLower();
        // Anything but on or off, in any case, or a device that is not a number, leaves
        // BadCommand.
        if (ok && (v == QLatin1String("on") || v == QLatin1String("off")))
            rc = m_installation.setHung(dev, v == QLatin1String("on"));
    } else if (verb == QLatin1String("present") && need(4) && allNumbers) {
        int code = 0;
        rc = m_installation.presentCard(n[0], n[1], n[2], n[3], &code);
        if (rc == DriverResult::Ok)
            text = QStringLiteral("event %1").arg(code);
    } else if (verb == QLatin1String("exit") && need(2) && allNumbers) {
        rc = m_installation.pressExit(n[0], n[1]);
    } else if (verb == QLatin1String("force") && need(2) && allNumbers) {
        rc = m_installation.forceDoor(n[0], n[1]);
    } else if (verb == QLatin1String("fault") && need(2)) {
        bool ok = false;
        const int dev = args[1].toInt(&ok);
        const QString v = args[2].toLower();
        if (ok && (v == QLatin1String("on") || v == QLatin1String("off")))
            rc = m_installation.setFault(dev, v == QLatin1String("on"));
    } else if (verb == QLatin1String("fill") && need(2) && allNumbers) {
        rc = m_installation.fillJournal(n[0], n[1]);
    } else if (verb == QLatin1String("delay") && need(1) && allNumbers && n[0] >= 0) {
        m_installation.setDelay(n[0]);
        rc = DriverResult::Ok;
    } else if (verb == QLatin1String("cards") && need(1) && allNumbers) {
        QStringList lines;
        rc = m_installation.cardsOf(n[0], lines);
        if (rc == DriverResult::Ok)
            text = lines.join(QLatin1Char('\n'));
    } else if (verb == QLatin1String("params") && need(1) && allNumbers) {
        rc = m_installation.paramsOf(n[0], text);
    } else if ((verb == QLatin1String("zones") || verb == QLatin1String("holidays")) && need(1) &&
               allNumbers) {
        QStringList lines;
        rc = verb == QLatin1String("zones") ? m_installation.zonesOf(n[0], lines)
                                            : m_installation.holidaysOf(n[0], lines);
        if (rc == DriverResult::Ok)
            text = lines.join(QLatin1Char('\n'));
    } else if (verb == QLatin1String("event") && (need(11) || need(12)) && allNumbers) {
        // The record's own controller number is DEV unless given after YEAR (a record that
        // names another controller).
        QVector<qint32> rec(n.begin() + 1, n.end());
        // With eleven arguments, the record takes ten values from the rest and DEV is inserted at
        // position 6, after YEAR. That gives eleven values: SEC MIN HOUR DAY MONTH YEAR CONTROLLER
        // TYPE CODE FAMILY NUMBER. With twelve arguments, the CONTROLLER given is used as it
        // stands.
        if (need(11))
            rec.insert(6, n[0]);
        rc = m_installation.addRawEvent(n[0], rec);
    } else if (verb == QLatin1String("time") && need(2)) {
        bool ok = false;
        const int dev = args[1].toInt(&ok);
        // Only an ISO date-time parses; anything else leaves BadCommand.
        const QDateTime t = QDateTime::fromString(args[2], Qt::ISODate);
        if (ok && t.isValid())
            rc = m_installation.setClock(dev, t);
    }
    // The usage text replaces an empty text only. BadController always overwrites text with its
    // message. Any other result keeps the text the verb left, which may be empty.
    if (rc == DriverResult::BadCommand && text.isEmpty())
        text = QStringLiteral("Некорректная команда: ") + help();
    else if (rc == DriverResult::BadController)
        text = QStringLiteral("Неверный номер контроллера.");
    return rc;
}

/*
 * Builds a simulator configuration, either from fixed demo values or from an INI file. load reads
 * the driver timing and then one section per controller, checking each. It assigns config only
 * when every check passed, so on failure the caller's config is left unchanged.
 */
#include "simulator/simconfig.h"

#include <QFileInfo>

#include "common/inifile.h"
#include "controllers/drivercodec.h"

SimConfig SimConfig::demo()
{
    SimConfig c;
    // Five controllers numbered 1..5; the model-1 ones get capacity 1000 and the others 2000, the
    // same defaults load uses.
    c.controllers = {{1, 1, 1000}, {2, 2, 2000}, {3, 3, 2000}, {4, 1, 1000}, {5, 5, 2000}};
    return c;
}

bool SimConfig::load(const QString& path, SimConfig& config, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QFileInfo::exists(path))
        return fail(QStringLiteral("Нет файла конфигурации %1").arg(path));
    IniFile ini(path);
    SimConfig c;
    // Out-of-range values are clamped, not rejected: a Delay of 700000 becomes 600000, and a
    // negative one becomes 0.
    c.delayMs =
        qBound(0, ini.readInteger(QStringLiteral("Driver"), QStringLiteral("Delay"), 200), 600000);
    c.journalCapacity = qBound(
        1, ini.readInteger(QStringLiteral("Driver"), QStringLiteral("JournalCapacity"), 4000),
        DriverCodec::MaxEvents);
    QList<int> seen;
    for (const QString& s : ini.sections()) {
        // Any section whose name starts with "controller", in any case, counts; the rest of the
        // name is not read.
        if (!s.startsWith(QLatin1String("controller"), Qt::CaseInsensitive))
            continue;
        SimControllerConfig cc;
        cc.number = ini.readInteger(s, QStringLiteral("Number"), 0);
        cc.model = ini.readInteger(s, QStringLiteral("Model"), 0);
        cc.capacity = ini.readInteger(s, QStringLiteral("Capacity"), cc.model == 1 ? 1000 : 2000);
        // The first failing section ends loading. Numbers must be 1..65534 and must not repeat
        // across sections.
        if (cc.number < 1 || cc.number > 65534 || seen.contains(cc.number))
            return fail(QStringLiteral("Неверный номер контроллера в разделе [%1]").arg(s));
        if (cc.model < 1 || cc.model > 5)
            return fail(QStringLiteral("Неверная модель контроллера в разделе [%1]").arg(s));
        if (cc.capacity < 1 || cc.capacity > 16383)
            return fail(QStringLiteral("Неверная емкость контроллера в разделе [%1]").arg(s));
        seen.append(cc.number);
        c.controllers.append(cc);
    }
    if (c.controllers.isEmpty())
        return fail(QStringLiteral("В конфигурации нет контроллеров"));
    if (c.controllers.size() > DriverCodec::MaxControllers)
        return fail(QStringLiteral("В конфигурации больше %1 контроллеров")
                        .arg(DriverCodec::MaxControllers));
    config = c;
    return true;
}

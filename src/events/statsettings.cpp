/*
 * Reads and formats what the statistics areas keep in settings. The period comes from the settings
 * file or from two strings and falls back to the 30 days ending on the given today. Grid sizes are
 * parsed from "height,width" and clamped to the area, and the Russian period captions are built
 * here. Callers pass in today and the area, so the results do not depend on the clock or the
 * screen.
 */
#include "events/statsettings.h"

#include <QLocale>
#include <QStringList>

#include "common/acsmain.h"
#include "common/settingsfile.h"
#include "common/settingvalue.h"

namespace {
QString shortDate(const QDate& d)
{
    // The locale is Russian, so month abbreviations match the other report captions.
    return QLocale(QLocale::Russian).toString(d, QStringLiteral("dd MMM yyyy"));
}

QString range(const QDate& from, const QDate& to)
{
    return QStringLiteral("период с ") + shortDate(from) + QStringLiteral(" по ") + shortDate(to) +
           QStringLiteral(" года");
}
} // namespace

StatSettings StatSettings::period(const SettingsFile& file, const QDate& today)
{
    // Both kept dates or neither: the keys' own defaults would follow the clock, not today.
    if (!AcsMain::Date1.isSet(file) || !AcsMain::Date2.isSet(file))
        return {today.addDays(-30), today};
    const QDate from = AcsMain::Date1.get(file), to = AcsMain::Date2.get(file);
    // A reversed range is not swapped; both ends fall back together.
    if (from > to)
        return {today.addDays(-30), today};
    return {from, to};
}

StatSettings StatSettings::period(const QString& date1, const QString& date2, const QDate& today)
{
    const std::optional<QDate> from = SettingCodec<QDate>::decode(date1);
    const std::optional<QDate> to = SettingCodec<QDate>::decode(date2);
    // A single unreadable string is enough to drop both values, just as in the settings-file
    // overload.
    if (!from || !to || *from > *to)
        return {today.addDays(-30), today};
    return {*from, *to};
}

QSize StatSettings::sizes(const QString& text, const QSize& area)
{
    // The fallback for an 800x600 area is width 400 and height 200.
    const QSize fallback(area.width() / 2, area.height() / 3);
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return fallback;
    // The text is height first, then width, while QSize takes width first. For "500,1000" in an
    // 800x600 area, the result is width min(1000, 760) = 760 and height min(500, 560) = 500.
    bool okH = false, okW = false;
    const int h = parts[0].trimmed().toInt(&okH);
    const int w = parts[1].trimmed().toInt(&okW);
    if (!okH || !okW || h <= 0 || w <= 0)
        return fallback;
    // A size kept from a larger window still leaves room for the rest.
    return {qMin(w, qMax(1, area.width() - 40)), qMin(h, qMax(1, area.height() - 40))};
}

QString StatSettings::sizesText(const QSize& sizes)
{
    // Height is written first, so sizes reads the text back in the same order.
    return QStringLiteral("%1,%2").arg(sizes.height()).arg(sizes.width());
}

QString StatSettings::deviceLabel(const QDate& from, const QDate& to)
{
    return QStringLiteral("за ") + range(from, to);
}

QString StatSettings::personLabel(const QDate& from, const QDate& to)
{
    // Differs from deviceLabel only in the capital letter.
    return QStringLiteral("За ") + range(from, to);
}

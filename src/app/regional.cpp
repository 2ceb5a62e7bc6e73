#include "app/regional.h"

#include <QLocale>

namespace Regional {

QString shortDateFormat()
{
    return QStringLiteral("dd.MM.yyyy");
}

QString shortTimeFormat()
{
    return QStringLiteral("hh:mm");
}

QString dateText(const QDate& d)
{
    return d.toString(shortDateFormat());
}

QString timeText(const QTime& t)
{
    return t.toString(shortTimeFormat());
}

QString longTimeText(const QTime& t)
{
    return t.toString(QStringLiteral("hh:mm:ss"));
}

QDate parseDate(const QString& text)
{
    return QDate::fromString(text.trimmed(), shortDateFormat());
}

QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

void apply()
{
    // Russian names of months and days, but numbers in the C form ("." decimal separator,
    // no group separator) as every text of the program expects.
    QLocale locale(QLocale::Russian, QLocale::Russia);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(locale);
}

} // namespace Regional

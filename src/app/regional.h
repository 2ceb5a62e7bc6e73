#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// The regional formats the whole program shows and reads dates, times and numbers in,
// whatever the desktop's locale: dd.mm.yyyy, hh:mm, "." as the decimal separator.
namespace Regional {
inline constexpr char16_t DateSeparator = u'.';
inline constexpr char16_t TimeSeparator = u':';
inline constexpr char16_t DecimalSeparator = u'.';
QString shortDateFormat(); // "dd.MM.yyyy" in Qt's notation
QString shortTimeFormat(); // "hh:mm"
QString dateText(const QDate& d);
QString timeText(const QTime& t);
QString longTimeText(const QTime& t); // hh:mm:ss
QDate parseDate(const QString& text);
QString number(double value, int decimals = 2);
// Installs the formats as the application's defaults (called once, before any data is read).
void apply();
} // namespace Regional

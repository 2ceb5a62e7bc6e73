#pragma once

#include <QDate>
#include <QSize>
#include <QString>

class SettingsFile;

// What the statistics areas keep in the settings file, each read with its fallback: the period
// ([PARAM] DATE1, DATE2) and the sizes of the upper grid and the tabs ([FORMS] STAT1, STAT2 as
// "height,width").
struct StatSettings
{
    QDate from;
    QDate to;

    // The period of the settings file: an unreadable date, or a start after the end, gives both
    // defaults (today - 30, today).
    static StatSettings period(const SettingsFile& file, const QDate& today);
    static StatSettings period(const QString& date1, const QString& date2, const QDate& today);

    // "height,width" of two positive numbers (kept within the area); anything else gives the
    // defaults: a third of the area's height and half its width.
    static QSize sizes(const QString& text, const QSize& area);
    static QString sizesText(const QSize& sizes);

    // "за период с dd mmm yyyy по dd mmm yyyy года" (the controller statistics).
    static QString deviceLabel(const QDate& from, const QDate& to);
    // "За период с dd mmm yyyy по dd mmm yyyy года" (the person statistics).
    static QString personLabel(const QDate& from, const QDate& to);
};

#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// The holiday calendar HOLYDAY and the marker "YEAR" (the year whose calendar every present
// controller holds; 0 when the database and the controllers may differ). Every write of a
// holiday clears the marker in the same transaction.
class HolidayCalendar
{
public:
    struct Holiday
    {
        QDate date;
        QString code;
        QString name;
    };

    explicit HolidayCalendar(const QSqlDatabase& db) : m_db(db) {}

    // BASE of "YEAR"; throws ConfigurationError "Нет константы YEAR" when it is missing.
    int markerYear() const;
    void setMarkerYear(int year);
    // The years offered: ten either side of the current one, and the marker's year.
    QList<int> years() const;
    // The label "... различны!!" is shown for the selected year.
    bool differs(int selectedYear) const;

    QList<Holiday> holidays(int year) const;
    QList<QDate> dates(int year) const;
    bool contains(const QDate& date) const;

    // Throws ConfigurationError "Эта дата уже внесена в календарь" for a date already there.
    void add(const QDate& date, const QString& name, const QString& code = QString());
    // The holiday of oldDate gets a new date and name.
    void edit(const QDate& oldDate, const QDate& newDate, const QString& name);
    void remove(const QDate& date);
    int clearYear(int year);
    // The year's rows replaced by the standard table (CODE "Н/Д"); returns the rows added.
    int autoFill(int year);

    struct Standard
    {
        int day, month;
        const char* name;
    };
    static const QList<Standard>& standardTable();

private:
    void clearMarker();
    static void checkDate(const QDate& date);
    static QString checkName(const QString& name);

    QSqlDatabase m_db;
};

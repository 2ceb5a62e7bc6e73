/*
 * Keeps the HOLYDAY table of holiday dates and the "YEAR" row of LIST_EL, reading and writing both
 * through the Sql helpers on one database handle. Each holiday write (add, edit, remove,
 * clearYear, autoFill) runs in an SqlTransaction and calls clearMarker before its commit, so the
 * marker reset is committed together with the change. markerYear and setMarkerYear throw
 * ConfigurationError when the "YEAR" row is absent, and every holiday write depends on them. years
 * and differs read the marker to build the year choice and the mismatch label.
 */
#include "configuration/holidaycalendar.h"

#include <QSqlQuery>

#include "configuration/zonestore.h"
#include "database/sqlexec.h"
#include "database/sqlstatement.h"

namespace {
// LIST value of the "YEAR" row in LIST_EL; both the read and the update of the marker filter on
// it.
constexpr int ConstantKind = 9;
const QString DuplicateText = QStringLiteral("Эта дата уже внесена в календарь");
const QString AutoCode = QStringLiteral("Н/Д");
} // namespace

int HolidayCalendar::markerYear() const
{
    const QVariant v =
        Sql::scalar(m_db, QStringLiteral("SELECT BASE FROM LIST_EL WHERE CODE = ? AND LIST = ?"),
                    {QStringLiteral("YEAR"), ConstantKind});
    // An invalid QVariant is taken as a missing "YEAR" row and thrown, so a missing constant is
    // not read as year 0.
    if (!v.isValid())
        throw ConfigurationError(QStringLiteral("Нет константы YEAR"));
    return v.toInt();
}

void HolidayCalendar::setMarkerYear(int year)
{
    // Zero affected rows is taken as a missing "YEAR" row; when clearMarker hits this, the holiday
    // write throws before its commit is reached.
    if (Sql::exec(m_db, QStringLiteral("UPDATE LIST_EL SET BASE = ? WHERE CODE = ? AND LIST = ?"),
                  {year, QStringLiteral("YEAR"), ConstantKind})
            .numRowsAffected() == 0)
        throw ConfigurationError(QStringLiteral("Нет константы YEAR"));
}

QList<int> HolidayCalendar::years() const
{
    const int now = QDate::currentDate().year();
    QList<int> out;
    const int marker = markerYear();
    // With the current year N the list runs in ascending order from N-10 to N+10, which is 21
    // years. A marker before N-10 is put first and one after N+10 is put last. A marker inside the
    // range is already listed, and 0 adds nothing. For example, a marker of N-15 gives 22 years
    // starting at N-15.
    if (marker > 0 && marker < now - 10)
        out << marker;
    for (int y = now - 10; y <= now + 10; ++y)
        out << y;
    if (marker > now + 10)
        out << marker;
    return out;
}

bool HolidayCalendar::differs(int selectedYear) const
{
    const int marker = markerYear();
    // A marker of 0 means no year is known to be on the controllers, so every selected year
    // differs.
    return marker == 0 || marker != selectedYear;
}

QList<HolidayCalendar::Holiday> HolidayCalendar::holidays(int year) const
{
    QList<Holiday> out;
    // Both bounds are inclusive, so 31 December belongs to the year; rows come back in date order.
    QSqlQuery q = Sql::exec(m_db,
                            QStringLiteral("SELECT HOLYDAYS, CODE, NAME FROM HOLYDAY WHERE "
                                           "HOLYDAYS >= ? AND HOLYDAYS <= ? ORDER BY HOLYDAYS"),
                            {QDate(year, 1, 1), QDate(year, 12, 31)});
    while (Sql::next(q))
        out.append({q.value(0).toDate(), q.value(1).toString(), q.value(2).toString()});
    return out;
}

QList<QDate> HolidayCalendar::dates(int year) const
{
    QList<QDate> out;
    for (const Holiday& h : holidays(year))
        out << h.date;
    return out;
}

bool HolidayCalendar::contains(const QDate& date) const
{
    return Sql::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM HOLYDAY WHERE HOLYDAYS = ?"),
                       {date})
               .toInt() > 0;
}

void HolidayCalendar::add(const QDate& date, const QString& name, const QString& code)
{
    // Validation runs before the transaction opens, so an invalid date or a name over 50
    // characters touches nothing.
    checkDate(date);
    const QString n = checkName(name);
    SqlTransaction tx(m_db);
    // The duplicate check and the insert run in the same transaction.
    if (contains(date))
        throw ConfigurationError(DuplicateText);
    Sql::exec(m_db, QStringLiteral("INSERT INTO HOLYDAY (HOLYDAYS, CODE, NAME) VALUES (?, ?, ?)"),
              {date, code.isEmpty() ? QVariant() : QVariant(code), n});
    clearMarker();
    tx.commit();
}

void HolidayCalendar::edit(const QDate& oldDate, const QDate& newDate, const QString& name)
{
    checkDate(newDate);
    const QString n = checkName(name);
    SqlTransaction tx(m_db);
    // Keeping the same date is allowed; only a move onto another date that is already taken is
    // refused.
    if (newDate != oldDate && contains(newDate))
        throw ConfigurationError(DuplicateText);
    // CODE is left as it was. Zero affected rows means there is no holiday on oldDate, which is
    // reported with that date as dd.MM.yyyy.
    if (Sql::exec(m_db,
                  QStringLiteral("UPDATE HOLYDAY SET HOLYDAYS = ?, NAME = ? WHERE HOLYDAYS = ?"),
                  {newDate, n, oldDate})
            .numRowsAffected() == 0)
        throw ConfigurationError(QStringLiteral("Праздничного дня %1 уже нет в календаре")
                                     .arg(oldDate.toString(QStringLiteral("dd.MM.yyyy"))));
    clearMarker();
    tx.commit();
}

void HolidayCalendar::remove(const QDate& date)
{
    SqlTransaction tx(m_db);
    // Deleting a date that has no row is not an error, and the marker is still cleared.
    Sql::exec(m_db, QStringLiteral("DELETE FROM HOLYDAY WHERE HOLYDAYS = ?"), {date});
    clearMarker();
    tx.commit();
}

int HolidayCalendar::clearYear(int year)
{
    SqlTransaction tx(m_db);
    // Returns how many holidays of the year were deleted; an empty year gives 0.
    const int n = Sql::exec(m_db,
                            QStringLiteral("DELETE FROM HOLYDAY WHERE HOLYDAYS >= ? AND "
                                           "HOLYDAYS <= ?"),
                            {QDate(year, 1, 1), QDate(year, 12, 31)})
                      .numRowsAffected();
    clearMarker();
    tx.commit();
    return n;
}

int HolidayCalendar::autoFill(int year)
{
    SqlTransaction tx(m_db);
    // The year is emptied first, so the standard dates replace whatever the year held,
    // hand-entered holidays included.
    clearYear(year);
    SqlStatement ins(m_db, QStringLiteral("INSERT INTO HOLYDAY (HOLYDAYS, CODE, NAME) VALUES "
                                          "(?, ?, ?) ON CONFLICT DO NOTHING"));
    int added = 0;
    for (const Standard& s : standardTable()) {
        // Standard holds the day before the month, while QDate takes year, month, day; for example
        // {9, 5} becomes 9 May of the year.
        const QDate d(year, s.month, s.day);
        if (d.isValid())
            added += ins.run({d, AutoCode, QString::fromUtf8(s.name)}).numRowsAffected() > 0;
    }
    clearMarker();
    tx.commit();
    return added;
}

const QList<HolidayCalendar::Standard>& HolidayCalendar::standardTable()
{
    // A function-local static, built on the first call and shared by reference afterwards.
    static const QList<Standard> table = {
        {1, 1, "Новый год"},           {2, 1, "Новый год"},  {7, 1, "Рождество Христово"},
        {8, 3, "Восьмое марта"},       {1, 5, "Первое мая"}, {9, 5, "День ПОБЕДЫ"},
        {12, 6, "День независимости"}, {7, 11, "7-ноября"},  {12, 12, "День конституции"},
    };
    return table;
}

void HolidayCalendar::clearMarker()
{
    // 0 is the value differs treats as "no year known".
    setMarkerYear(0);
}

void HolidayCalendar::checkDate(const QDate& date)
{
    if (!date.isValid())
        throw ConfigurationError(QStringLiteral("Выберите дату праздничного дня"));
}

QString HolidayCalendar::checkName(const QString& name)
{
    const QString n = name.trimmed();
    // The length is checked after trimming, so surrounding spaces don't count; an empty name is
    // accepted.
    if (n.size() > 50)
        throw ConfigurationError(QStringLiteral("Название праздника длиннее 50 символов"));
    return n;
}

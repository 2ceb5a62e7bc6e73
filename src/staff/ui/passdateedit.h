#pragma once

#include <QSqlDatabase>

// The ellipsis button of a date column of the pass grid: the date picker on the pass's date
// (today when it has none) and the chosen date written with the order check.
class PassDateEdit
{
public:
    enum class Which { Issued, ValidUntil }; // "Выдан" DATE0, "Действителен" DATE1

    // true when a new date was written. Swapped dates are refused with their message; a
    // failed write shows "Ошибка сохранения" and changes nothing.
    static bool edit(const QSqlDatabase& db, int cardId, Which which);
};

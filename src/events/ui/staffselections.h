#pragma once

#include <QList>

struct StaffAction;

// The selections the journal's filter builder offers on the staff register's list: "Настроить
// выборку", "Применить выборку" and "Фильтр по подразделениям".
namespace StaffSelections {
QList<StaffAction> actions();
} // namespace StaffSelections

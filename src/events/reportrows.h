#pragma once

#include <QList>
#include <QVariantList>
#include <algorithm>
#include <initializer_list>

// Orders report rows by the fields given, each compared by its type (dates as dates, times as
// times); equal rows keep their order.
inline void sortBy(QList<QVariantList>& rows, std::initializer_list<int> fields)
{
    const QList<int> keys(fields);
    std::stable_sort(rows.begin(), rows.end(), [&](const QVariantList& a, const QVariantList& b) {
        for (int k : keys) {
            const QPartialOrdering order = QVariant::compare(a.value(k), b.value(k));
            if (order == QPartialOrdering::Less)
                return true;
            if (order == QPartialOrdering::Greater)
                return false;
        }
        return false;
    });
}

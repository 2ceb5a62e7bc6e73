#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// One statistics query: its text (the ORDER BY clause on its last line, so a grid can re-sort
// it) and its bound values. Opened scrollable for a grid, or read whole.
struct StatQuery
{
    QString sql;
    QVariantList params;

    // Executed and scrollable (a grid's model moves back and forth over it). Throws DbError.
    QSqlQuery open(const QSqlDatabase& db) const;
    // Every row, dates as QDate and times as QTime in the columns named.
    QList<QVariantList> rows(const QSqlDatabase& db) const;
};

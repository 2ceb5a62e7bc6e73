#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

#include "database/schema.h"

// The selections an operator saved under a name, for the journal or the staff lists (table
// ACSSELECT, added in place). Only the filter text is kept; whoever opens one reads it with the
// filter parser again, so a text that no longer fits the fields is refused then.
class SavedSelections
{
public:
    enum class Kind { Journal = 1, Staff = 2 };

    // Makes sure the table exists on this database (created when missing).
    explicit SavedSelections(const QSqlDatabase& db);

    static const TableDef& table();
    static void ensureTable(const QSqlDatabase& db);
    // The longest name kept.
    static constexpr int NameLength = 100;

    // The operator's selections of that kind, by name.
    QStringList names(const QString& op, Kind kind) const;
    std::optional<QString> text(const QString& op, Kind kind, const QString& name) const;
    bool contains(const QString& op, Kind kind, const QString& name) const;
    // Saves the text under the name, replacing one of the same name. Throws DbError.
    void save(const QString& op, Kind kind, const QString& name, const QString& text);
    void remove(const QString& op, Kind kind, const QString& name);

    // The name as it is kept: trimmed; empty when it cannot be kept (blank or too long).
    static QString cleanName(const QString& name);

private:
    QSqlDatabase m_db;
};

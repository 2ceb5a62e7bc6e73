/*
 * Keeps operators' named filter texts in the ACSSELECT table, one row per operator, kind and name.
 * makeTable describes the table, table() builds that description once, and the constructor passes
 * it to ensureTable so the queries below can rely on the table existing. Reads go through names,
 * text and contains. save replaces a row inside a transaction, and remove deletes one. All queries
 * bind operator, kind and name as parameters, with the kind stored as its enum number.
 */
#include "events/savedselections.h"

#include <QSqlQuery>

#include "database/dbengine.h"
#include "database/schema.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"

namespace {

TableDef makeTable()
{
    TableDef t;
    t.name = QStringLiteral("ACSSELECT");
    t.description = QStringLiteral("Сохраненные выборки операторов");
    t.fields << FieldDef{QStringLiteral("OPERATOR"), FieldType::String, 50}
             << FieldDef{QStringLiteral("KIND"), FieldType::SmallInt, 0}
             << FieldDef{QStringLiteral("NAME"), FieldType::String, SavedSelections::NameLength}
             << FieldDef{QStringLiteral("FILTER_TEXT"), FieldType::Memo, 0};
    // The index covers the same three columns that every query below filters on.
    t.indexes << IndexDef{
        QString(),
        {QStringLiteral("OPERATOR"), QStringLiteral("KIND"), QStringLiteral("NAME")},
        true,
        true,
        false};
    return t;
}

} // namespace

SavedSelections::SavedSelections(const QSqlDatabase& db) : m_db(db)
{
    ensureTable(m_db);
}

const TableDef& SavedSelections::table()
{
    // A function-local static is built on the first call only, and later calls return the same
    // object.
    static const TableDef t = makeTable();
    return t;
}

void SavedSelections::ensureTable(const QSqlDatabase& db)
{
    Schema::ensureExtraTable(db, table());
}

QString SavedSelections::cleanName(const QString& name)
{
    const QString n = name.trimmed();
    // A name that is too long is refused rather than cut. For example, 101 characters give an
    // empty result, and so does a blank name after trimming.
    return n.size() > NameLength ? QString() : n;
}

QStringList SavedSelections::names(const QString& op, Kind kind) const
{
    QSqlQuery q = Sql::exec(m_db,
                            QStringLiteral("SELECT NAME FROM ACSSELECT WHERE OPERATOR = ? AND "
                                           "KIND = ? ORDER BY NAME"),
                            {op, int(kind)});
    QStringList out;
    while (Sql::next(q))
        out << q.value(0).toString();
    return out;
}

std::optional<QString> SavedSelections::text(const QString& op, Kind kind,
                                             const QString& name) const
{
    QSqlQuery q = Sql::exec(m_db,
                            QStringLiteral("SELECT FILTER_TEXT FROM ACSSELECT WHERE OPERATOR = ? "
                                           "AND KIND = ? AND NAME = ?"),
                            {op, int(kind), name});
    // No row gives nullopt, so a missing selection can be told apart from one saved with an empty
    // text.
    if (!Sql::next(q))
        return std::nullopt;
    return q.value(0).toString();
}

bool SavedSelections::contains(const QString& op, Kind kind, const QString& name) const
{
    return text(op, kind, name).has_value();
}

void SavedSelections::save(const QString& op, Kind kind, const QString& name, const QString& text)
{
    // The delete runs first, so the insert never meets an existing row with the same operator,
    // kind and name. commit is reached only after both statements return.
    SqlTransaction tx(m_db);
    Sql::exec(m_db,
              QStringLiteral("DELETE FROM ACSSELECT WHERE OPERATOR = ? AND KIND = ? AND NAME = ?"),
              {op, int(kind), name});
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO ACSSELECT (OPERATOR, KIND, NAME, FILTER_TEXT) "
                             "VALUES (?, ?, ?, ?)"),
              {op, int(kind), name, text});
    tx.commit();
}

void SavedSelections::remove(const QString& op, Kind kind, const QString& name)
{
    // Removing a name that does not exist deletes nothing and is not reported.
    Sql::exec(m_db,
              QStringLiteral("DELETE FROM ACSSELECT WHERE OPERATOR = ? AND KIND = ? AND NAME = ?"),
              {op, int(kind), name});
}

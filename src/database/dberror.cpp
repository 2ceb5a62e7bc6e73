/*
 * Builds DbError values from entry lists. Any entry left Unclassified gets a kind from its numeric
 * code, read as an SQLite result code. The what() text is computed once, so what() can return a
 * pointer that lives as long as the error. The other constructors wrap a single entry, and the
 * accessors treat the last entry as the innermost.
 */
#include "database/dberror.h"

#include "database/dbengine.h"
#include "database/sqldialect.h"
#include "database/sqlitedialect.h"

DbError::DbError(QList<DbErrorEntry> entries, const QString& context)
    : m_entries(std::move(entries)), m_context(context)
{
    // Entries are classified here, in the constructor, so every DbError already carries kinds when
    // thrown.
    for (DbErrorEntry& e : m_entries)
        if (e.kind == DbErrorKind::Unclassified)
            e.kind = SqliteDialect::classifyCode(e.code, e.message);
    // The entries' messages are joined with CRLF, with " [context]" appended when a context is
    // set.
    m_what = message().toUtf8();
    if (!m_context.isEmpty())
        m_what += " [" + m_context.toUtf8() + "]";
}

DbError::DbError(int code, const QString& message) : DbError(QList<DbErrorEntry>{{code, message}})
{
}

// Unclassified is turned into General, since code 0 would otherwise be classified as an SQLite
// result code.
DbError::DbError(DbErrorKind kind, const QString& message)
    : DbError(QList<DbErrorEntry>{
          {0, message, QString(), kind == DbErrorKind::Unclassified ? DbErrorKind::General : kind}})
{
}

DbError DbError::fromQSqlError(const QSqlError& error, const QString& context)
{
    return DbEngine::defaultDialect().error(error, context);
}

QString DbError::message() const
{
    QStringList lines;
    for (const DbErrorEntry& e : m_entries)
        lines << e.message;
    return lines.join(QLatin1String("\r\n"));
}

int DbError::code() const
{
    return m_entries.isEmpty() ? 0 : m_entries.last().code;
}

DbErrorKind DbError::kind() const
{
    return m_entries.isEmpty() ? DbErrorKind::General : m_entries.last().kind;
}

bool DbError::has(DbErrorKind kind) const
{
    for (const DbErrorEntry& e : m_entries)
        if (e.kind == kind)
            return true;
    return false;
}

#include "database/dberror.h"

#include <QSqlError>

DbError::DbError(QList<DbErrorEntry> entries, const QString& context)
    : m_entries(std::move(entries)), m_context(context)
{
    m_what = message().toUtf8();
    if (!m_context.isEmpty())
        m_what += " [" + m_context.toUtf8() + "]";
}

DbError::DbError(int code, const QString& message) : DbError(QList<DbErrorEntry>{{code, message}})
{
}

DbError DbError::fromQSqlError(const QSqlError& error, const QString& context)
{
    DbErrorEntry e;
    bool ok = false;
    e.code = error.nativeErrorCode().toInt(&ok);
    if (!ok)
        e.code = 0;
    e.message = error.databaseText().trimmed();
    if (e.message.isEmpty())
        e.message = error.driverText().trimmed();
    return DbError({e}, context);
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

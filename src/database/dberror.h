#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <exception>

class QSqlError;

// One error of an engine error stack: the engine's own code (for SQLite the extended result
// code) and its message.
struct DbErrorEntry
{
    int code = 0;
    QString message;
};

// An engine error as a stack of entries, outermost first; ClassifyDbError reads it from the last
// entry back. Every failing statement run through the database layer throws one.
class DbError : public std::exception
{
public:
    explicit DbError(QList<DbErrorEntry> entries, const QString& context = {});
    DbError(int code, const QString& message);

    static DbError fromQSqlError(const QSqlError& error, const QString& context = {});

    const QList<DbErrorEntry>& entries() const { return m_entries; }
    // The entries' messages, one per line.
    QString message() const;
    // What was being done (the statement, the file); not meant for the operator.
    const QString& context() const { return m_context; }
    // The last entry's code, 0 for an empty stack.
    int code() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QList<DbErrorEntry> m_entries;
    QString m_context;
    QByteArray m_what;
};

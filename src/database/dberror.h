#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <exception>

class QSqlError;

// What went wrong, in terms that do not depend on the engine. The dialect of the engine turns
// its own codes into these; ClassifyDbError turns these into the operator's classes.
enum class DbErrorKind {
    Unclassified,    // not read yet: a numeric code is read as an SQLite result code
    General,         // a failure with no class of its own (syntax, misuse, memory, plain I/O)
    Corrupt,         // damaged data or table structure
    CorruptIndex,    // a damaged index
    NotADatabase,    // the file is not a database, or its contents fail their checks
    LockProtocol,    // the engine's own locking went wrong
    DiskFull,        // no space left, or the database may not grow
    Duplicate,       // a unique key already has that value
    AccessDenied,    // no permission, refused by the engine's authorisation
    UnlockFailed,    // a lock could not be released
    ReadOnly,        // the database or its file may not be written
    DirectoryDenied, // the directory may not be written or read
    FileDenied,      // the file system refused access to the file
    DirectoryLocked, // a file lock could not be taken
    NotFound,        // the database (or a file it needs) is not there or cannot be opened
    Busy,            // another connection holds the lock
    SharedState,     // the state shared between connections (lock table, WAL index) failed
};

// One error of an engine error stack: the engine's own code (SQLite: the extended result code;
// PostgreSQL: the SQLSTATE text in `state`), its message and the engine-neutral kind.
struct DbErrorEntry
{
    DbErrorEntry() = default;
    DbErrorEntry(int code, QString message, QString state = {},
                 DbErrorKind kind = DbErrorKind::Unclassified)
        : code(code), message(std::move(message)), state(std::move(state)), kind(kind)
    {
    }

    int code = 0;
    QString message;
    QString state;
    DbErrorKind kind = DbErrorKind::Unclassified;
};

// An engine error as a stack of entries, outermost first; ClassifyDbError reads it from the last
// entry back. Every failing statement run through the database layer throws one. Entries made
// without a kind get it from their numeric code read as an SQLite result code.
class DbError : public std::exception
{
public:
    explicit DbError(QList<DbErrorEntry> entries, const QString& context = {});
    DbError(int code, const QString& message);
    // An error raised by our own code: no engine code, just the kind.
    DbError(DbErrorKind kind, const QString& message);

    // The error of the default engine's connection; prefer SqlDialect::error, which knows the
    // engine the error came from.
    static DbError fromQSqlError(const QSqlError& error, const QString& context = {});

    const QList<DbErrorEntry>& entries() const { return m_entries; }
    // The entries' messages, one per line.
    QString message() const;
    // What was being done (the statement, the file); not meant for the operator.
    const QString& context() const { return m_context; }
    // The last entry's code, 0 for an empty stack.
    int code() const;
    // The last entry's kind, General for an empty stack.
    DbErrorKind kind() const;
    // True when any entry has that kind.
    bool has(DbErrorKind kind) const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QList<DbErrorEntry> m_entries;
    QString m_context;
    QByteArray m_what;
};

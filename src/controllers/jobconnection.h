#pragma once

#include <QSqlDatabase>
#include <QString>

// A database connection of the calling thread (a job's), cloned from a connection of another
// thread by its name: the same database and the same preparation (collation, functions, busy
// time-out). Closed and removed when it goes out of scope, on the same thread.
class JobConnection
{
public:
    // Throws DbError when the clone cannot be opened.
    explicit JobConnection(const QString& sourceConnection);
    ~JobConnection();
    JobConnection(const JobConnection&) = delete;
    JobConnection& operator=(const JobConnection&) = delete;

    const QSqlDatabase& db() const { return m_db; }
    QString name() const { return m_name; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

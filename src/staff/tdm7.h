#pragma once

#include <QSet>
#include <QSqlDatabase>
#include <QStringList>

#include "staff/passrepository.h"
#include "staff/stafflistquery.h"
#include "staff/staffrepository.h"

// The data module of the staff register and the access area: the repositories on one
// connection, made once at start-up and given a new connection on a database switch.
class Tdm7
{
public:
    explicit Tdm7(const QSqlDatabase& db = QSqlDatabase());

    // The new database gets the register's look-up indexes when it lacks them; the lines
    // that could not be made are returned for the log.
    QStringList setDatabase(const QSqlDatabase& db);
    const QSqlDatabase& database() const { return m_db; }
    // No connection until the next setDatabase (while the database is being changed).
    void release() { m_db = QSqlDatabase(); }

    StaffListQuery staffList() const { return StaffListQuery(m_db); }
    StaffRepository staff() const { return StaffRepository(m_db); }
    PassRepository passes() const { return PassRepository(m_db); }

    // qInvalidStaff: the staff owning a pass still to be loaded.
    QSet<int> invalidStaff() const;

private:
    QSqlDatabase m_db;
};

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

// The baselines the storing benchmarks hold the journals against: the same EVENTS rows written
// through the engines' own client libraries, the values formatted before the timing starts.
namespace Bench {

// One event as the journal stores it, unresolved (CARD and STAFF null).
struct EventRow
{
    qint64 id = 0;
    int type = 0, code = 0, ncard = 0, fcard = 0, device = 0;
    QByteArray date, time; // "yyyy-MM-dd", "HH:mm:ss"
};
// The events of journals [from, to) of raw driver journals, numbered from firstId on.
QList<EventRow> eventRows(const QVector<QVector<qint32>>& journals, int from, int to,
                          qint64 firstId);

// SQLite's C API on a connection of its own to the database file, with the console's pragmas:
// one reused single-row INSERT in one transaction. Seconds.
double sqliteInsert(const QString& file, const QList<EventRow>& rows);

// libpq on a connection of its own (PGHOST, PGPORT, PGUSER, PGPASSWORD) to the database, one
// transaction: COPY ... FROM STDIN of the rows as text. Seconds; negative when it failed (the
// reason on stderr).
double postgresCopy(const QString& database, const QList<EventRow>& rows);
// The same through one prepared INSERT of 100 rows (the rest in a last shorter one). Seconds.
double postgresInsert100(const QString& database, const QList<EventRow>& rows);

} // namespace Bench

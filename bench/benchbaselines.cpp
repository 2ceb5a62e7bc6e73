/*
 * Writes the same EVENTS rows through SQLite's C API and through libpq (COPY and batched INSERT),
 * timing the transaction of each. eventRows turns raw driver journals, 11 ints per event, into
 * EventRow values with date and time already formatted as text. Each writer opens and closes a
 * connection of its own, and the open and close fall outside the timing. The Postgres writers
 * build all their text before the clock starts and return -1 on failure, while sqliteInsert aborts
 * the process on any error. CARD and STAFF are null in every row.
 */
#include "benchbaselines.h"

#include <QDate>
#include <QTime>
#include <cstdio>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <vector>

#include "benchsupport.h"

namespace Bench {

namespace {

// Shared by the INSERT and COPY statements; the column order is the order in which values are
// bound or written.
const char* const Columns =
    "EVENTS (EV_ID, EV_DATE, EV_TIME, EV_TYPE, EV_CODE, NCARD, FCARD, DEVICE, CARD, STAFF)";

// The connection string names only the database; host, port, user and password come from libpq's
// environment variables. On failure it prints the reason, frees the connection and returns
// nullptr.
PGconn* connect(const QString& database)
{
    const QByteArray info = "dbname=" + database.toUtf8();
    PGconn* c = PQconnectdb(info.constData());
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(c));
        PQfinish(c);
        return nullptr;
    }
    return c;
}

// True only for PGRES_COMMAND_OK, so a statement that returns rows also counts as a failure here.
// The result is freed in every case.
bool command(PGconn* c, const char* sql)
{
    PGresult* r = PQexec(c, sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok)
        std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(c));
    PQclear(r);
    return ok;
}

} // namespace

// The journal indexes are capped at journals.size(), and firstId keeps counting across journals.
QList<EventRow> eventRows(const QVector<QVector<qint32>>& journals, int from, int to,
                          qint64 firstId)
{
    QList<EventRow> rows;
    for (int j = from; j < to && j < journals.size(); ++j) {
        const QVector<qint32>& raw = journals[j];
        // A trailing partial event is dropped by the division: 25 values give 2 events.
        for (int i = 0; i < raw.size() / 11; ++i) {
            // Journal layout: v[0..2] are second, minute and hour; v[3..5] are day, month and
            // year; v[6] is the controller code; v[7] is the type; v[8] is the code; v[9] is
            // fcard; v[10] is ncard.
            const qint32* v = raw.constData() + i * 11;
            EventRow r;
            r.id = firstId++;
            r.type = v[7];
            r.code = v[8];
            r.ncard = v[10];
            r.fcard = v[9];
            // 1000 + code matches the DEVICE_ID that fillJournalInstallation gives each
            // controller.
            r.device = 1000 + v[6];
            r.date = QDate(v[5], v[4], v[3]).toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
            r.time = QTime(v[2], v[1], v[0]).toString(QStringLiteral("HH:mm:ss")).toLatin1();
            rows << r;
        }
    }
    return rows;
}

double sqliteInsert(const QString& file, const QList<EventRow>& rows)
{
    sqlite3* db = nullptr;
    // Opened without SQLITE_OPEN_CREATE, so the file must already exist. A cache_size of -65536
    // means 65,536 KiB, which is 64 MiB of page cache.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db,
                     "PRAGMA journal_mode = WAL; PRAGMA busy_timeout = 10000; PRAGMA cache_size = "
                     "-65536; PRAGMA wal_autocheckpoint = 16384",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite3: %s\n", db ? sqlite3_errmsg(db) : "?");
        std::abort();
    }
    const QByteArray sql = QByteArray("INSERT INTO ") + Columns +
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    // The clock starts before BEGIN and prepare, so compiling the statement is counted.
    const auto t = Clock::now();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite3: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
    for (const EventRow& r : rows) {
        sqlite3_bind_int64(st, 1, r.id);
        // SQLITE_STATIC makes SQLite use the bytes in place; rows outlives each step, so the
        // pointers stay valid.
        sqlite3_bind_text(st, 2, r.date.constData(), int(r.date.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 3, r.time.constData(), int(r.time.size()), SQLITE_STATIC);
        sqlite3_bind_int(st, 4, r.type);
        sqlite3_bind_int(st, 5, r.code);
        sqlite3_bind_int(st, 6, r.ncard);
        sqlite3_bind_int(st, 7, r.fcard);
        sqlite3_bind_int(st, 8, r.device);
        // CARD and STAFF stay unresolved.
        sqlite3_bind_null(st, 9);
        sqlite3_bind_null(st, 10);
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "sqlite3: %s\n", sqlite3_errmsg(db));
            std::abort();
        }
        // reset keeps the bindings, and every one of the ten parameters is rebound for the next
        // row.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
    // Taken before sqlite3_close, so closing the connection is not counted.
    const double s = secondsSince(t);
    sqlite3_close(db);
    return s;
}

double postgresCopy(const QString& database, const QList<EventRow>& rows)
{
    PGconn* c = connect(database);
    if (!c)
        return -1;
    // The text the stream carries, made beforehand.
    std::vector<QByteArray> chunks;
    // A chunk is pushed once it exceeds 64 KiB (1 << 16 bytes), so no row is split between two
    // PQputCopyData calls.
    QByteArray chunk;
    for (const EventRow& r : rows) {
        // COPY's text format: tab-separated fields, \N as the null marker for CARD and STAFF, and
        // a newline ending each row.
        chunk += QByteArray::number(r.id) + '\t' + r.date + '\t' + r.time + '\t' +
                 QByteArray::number(r.type) + '\t' + QByteArray::number(r.code) + '\t' +
                 QByteArray::number(r.ncard) + '\t' + QByteArray::number(r.fcard) + '\t' +
                 QByteArray::number(r.device) + "\t\\N\t\\N\n";
        if (chunk.size() > (1 << 16)) {
            chunks.push_back(chunk);
            chunk.clear();
        }
    }
    if (!chunk.isEmpty())
        chunks.push_back(chunk);
    const QByteArray sql = QByteArray("COPY ") + Columns + " FROM STDIN";
    const auto t = Clock::now();
    // The COPY is issued even if BEGIN failed, but its status counts only when ok is still true.
    // Each later step is skipped by && once ok is false.
    bool ok = command(c, "BEGIN");
    PGresult* r = PQexec(c, sql.constData());
    ok = ok && PQresultStatus(r) == PGRES_COPY_IN;
    PQclear(r);
    for (const QByteArray& part : chunks)
        ok = ok && PQputCopyData(c, part.constData(), int(part.size())) == 1;
    ok = ok && PQputCopyEnd(c, nullptr) == 1;
    // After PQputCopyEnd, the next result carries the COPY's final status. The loop below drains
    // what remains until PQgetResult returns null, which libpq requires before COMMIT can be sent.
    r = PQgetResult(c);
    ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    while ((r = PQgetResult(c)))
        PQclear(r);
    ok = ok && command(c, "COMMIT");
    const double s = secondsSince(t);
    if (!ok)
        std::fprintf(stderr, "libpq COPY: %s\n", PQerrorMessage(c));
    PQfinish(c);
    // -1 tells the caller the run failed; the reason was printed above.
    return ok ? s : -1;
}

double postgresInsert100(const QString& database, const QList<EventRow>& rows)
{
    constexpr int Batch = 100, Fields = 10;
    PGconn* c = connect(database);
    if (!c)
        return -1;
    // Builds one multi-row INSERT with parameters numbered across its rows: a count of 2 gives
    // "($1, ..., $10), ($11, ..., $20)".
    const auto statement = [](int count) {
        QByteArray sql = QByteArray("INSERT INTO ") + Columns + " VALUES ";
        for (int i = 0; i < count; ++i) {
            sql += i ? ", (" : "(";
            for (int f = 0; f < Fields; ++f)
                sql += (f ? ", $" : "$") + QByteArray::number(i * Fields + f + 1);
            sql += ')';
        }
        return sql;
    };
    // The values as text, made beforehand; nulls are null pointers.
    std::vector<QByteArray> text;
    // Eight texts per row; the two null columns need no text.
    text.reserve(size_t(rows.size()) * 8);
    for (const EventRow& r : rows)
        for (const QByteArray& v : {QByteArray::number(r.id), r.date, r.time,
                                    QByteArray::number(r.type), QByteArray::number(r.code),
                                    QByteArray::number(r.ncard), QByteArray::number(r.fcard),
                                    QByteArray::number(r.device)})
            text.push_back(v);
    // Pointers into text, which is complete before this loop and is not resized afterwards. Ten
    // per row, the last two null, which libpq sends as SQL NULL.
    std::vector<const char*> values;
    values.reserve(size_t(rows.size()) * Fields);
    for (size_t i = 0; i < size_t(rows.size()); ++i) {
        for (int f = 0; f < 8; ++f)
            values.push_back(text[i * 8 + size_t(f)].constData());
        values.push_back(nullptr);
        values.push_back(nullptr);
    }
    const auto t = Clock::now();
    bool ok = command(c, "BEGIN");
    // For example, 2,345 rows give 23 full batches and a rest of 45.
    const int full = int(rows.size()) / Batch, rest = int(rows.size()) % Batch;
    // Prepared once, with 1,000 parameters, and reused for every full batch.
    PGresult* r = PQprepare(c, "batch", statement(Batch).constData(), 0, nullptr);
    ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    for (int b = 0; ok && b < full; ++b) {
        // Batch b starts b × 1,000 pointers into values.
        r = PQexecPrepared(c, "batch", Batch * Fields, values.data() + size_t(b) * Batch * Fields,
                           nullptr, nullptr, 0);
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    if (ok && rest > 0) {
        // The shorter rest goes through an unnamed statement built here, inside the timing.
        r = PQexecParams(c, statement(rest).constData(), rest * Fields, nullptr,
                         values.data() + size_t(full) * Batch * Fields, nullptr, nullptr, 0);
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    ok = ok && command(c, "COMMIT");
    const double s = secondsSince(t);
    if (!ok)
        std::fprintf(stderr, "libpq INSERT: %s\n", PQerrorMessage(c));
    PQfinish(c);
    return ok ? s : -1;
}

} // namespace Bench

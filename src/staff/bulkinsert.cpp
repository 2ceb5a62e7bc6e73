/*
 * Buffers rows and sends them as multi-row INSERTs. add converts each value with Sql::toDb into
 * m_pending, and once a block is full it writes the block through a statement that is prepared the
 * first time and then reused. finish writes whatever is left with a statement sized to the
 * leftover rows. write binds the common values first and then the pending values row by row, and
 * it empties the buffer before executing. A prepare or exec failure is thrown as the dialect's
 * error, carrying the SQL text.
 */
#include "staff/bulkinsert.h"

#include <QSqlError>

#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"

namespace {

// SQLite builds of old allow 999 parameters in a statement; the server allows far more, but
// beyond a few hundred rows a block gains nothing.
constexpr int kMaxParameters = 999;
constexpr int kMaxRows = 200;

} // namespace

BulkInsert::BulkInsert(const QSqlDatabase& db, const QString& head, int columns)
    : BulkInsert(db, head, QString(), {}, columns)
{
}

BulkInsert::BulkInsert(const QSqlDatabase& db, const QString& head, const QString& select,
                       const QVariantList& common, int columns)
    : m_db(db), m_head(head), m_select(select), m_columns(qMax(1, columns)),
      m_block(qMax(1, qMin(kMaxRows, (kMaxParameters - int(common.size())) / qMax(1, columns))))
{
    for (const QVariant& v : common)
        m_common << Sql::toDb(v);
    m_pending.reserve(m_block * m_columns);
}

BulkInsert::~BulkInsert() = default;

// With 3 columns and 2 rows, a plain head becomes head + " VALUES (?, ?, ?), (?, ?, ?)". With a
// select, the same list is wrapped as " SELECT select FROM ( VALUES ...) V", so the select's "?"
// come first in the text.
QString BulkInsert::sql(int rows) const
{
    QString one = QStringLiteral("(?");
    for (int c = 1; c < m_columns; ++c)
        one += QStringLiteral(", ?");
    one += QLatin1Char(')');
    QString text = m_head;
    if (!m_select.isEmpty())
        text += QStringLiteral(" SELECT ") + m_select + QStringLiteral(" FROM (");
    text += QStringLiteral(" VALUES ") + one;
    text.reserve(text.size() + (one.size() + 2) * rows + 8);
    for (int r = 1; r < rows; ++r)
        text += QStringLiteral(", ") + one;
    if (!m_select.isEmpty())
        text += QStringLiteral(") V");
    return text;
}

void BulkInsert::add(const QVariantList& row)
{
    // A short row is padded with null QVariants, and values beyond m_columns are ignored, so every
    // row adds exactly m_columns values.
    for (int c = 0; c < m_columns; ++c)
        m_pending << Sql::toDb(row.value(c));
    if (m_pending.size() < m_block * m_columns)
        return;
    // If prepare fails, m_full is reset, so the next full block tries to prepare again.
    if (!m_full) {
        m_fullSql = sql(m_block);
        m_full = std::make_unique<QSqlQuery>(m_db);
        m_full->setForwardOnly(true);
        if (!m_full->prepare(m_fullSql)) {
            const QSqlError e = m_full->lastError();
            m_full.reset();
            throw DbEngine::dialect(m_db).error(e, m_fullSql);
        }
    }
    write(*m_full, m_fullSql, m_block);
}

void BulkInsert::finish()
{
    if (m_pending.isEmpty())
        return;
    // This division is exact, because add always appends whole rows.
    const int rows = int(m_pending.size()) / m_columns;
    const QString text = sql(rows);
    QSqlQuery q(m_db);
    if (!q.prepare(text))
        throw DbEngine::dialect(m_db).error(q.lastError(), text);
    write(q, text, rows);
}

void BulkInsert::write(QSqlQuery& query, const QString& text, int rows)
{
    // The common values take the first positions because the select's placeholders precede the
    // VALUES list in the statement text.
    const int first = int(m_common.size());
    for (int i = 0; i < first; ++i)
        query.bindValue(i, m_common[i]);
    for (int i = 0; i < rows * m_columns; ++i)
        query.bindValue(first + i, m_pending[i]);
    // The buffer is cleared before exec, so a failed block is not sent again by finish.
    m_pending.clear();
    if (!query.exec())
        throw DbEngine::dialect(m_db).error(query.lastError(), text);
}

/*
 * Holds the journal's period, order, scope and filter, and turns them into EventJournal queries on
 * demand rather than keeping rows. Each setter stores its value and then calls reopen(), which
 * emits reopened() only while the set is open; a view then fetches query() or count() again. The
 * filter is kept twice: the text as typed and the parsed expression. m_filtered decides whether
 * activeFilter() passes the expression on. setFilter parses before storing anything, so a text
 * that fails to parse leaves the previous filter and its state untouched.
 */
#include "events/journaldataset.h"

#include "database/sqlexec.h"
#include "events/eventjournal.h"
#include "events/filtererror.h"

JournalDataSet::JournalDataSet(const QSqlDatabase& db, QObject* parent) : QObject(parent), m_db(db)
{
}

void JournalDataSet::open(const QDate& from, const QDate& to)
{
    m_from = from;
    m_to = to;
    m_open = true;
    // m_open has to be set before reopen(), which emits nothing while the set is closed.
    reopen();
}

void JournalDataSet::close()
{
    m_open = false;
    // Emitted directly because reopen() would stay silent once m_open is false; the view then gets
    // an empty QSqlQuery from query() and 0 from count().
    Q_EMIT reopened();
}

void JournalDataSet::setDescending(bool descending)
{
    m_descending = descending;
    reopen();
}

void JournalDataSet::setBadDates(bool on)
{
    // An unchanged scope returns early, so no reopen and no extra query.
    if (on == m_badDates)
        return;
    m_badDates = on;
    reopen();
}

QSqlQuery JournalDataSet::query() const
{
    if (!m_open)
        return QSqlQuery();
    return EventJournal(m_db).inScope(scope()).open(m_from, m_to, activeFilter(), m_descending, 0,
                                                    false);
}

qint64 JournalDataSet::count() const
{
    if (!m_open)
        return 0;
    return EventJournal(m_db).inScope(scope()).count(m_from, m_to, activeFilter());
}

FilterExpr JournalDataSet::activeFilter() const
{
    return m_filtered ? m_filter : FilterExpr();
}

const FilterFields& JournalDataSet::filterFields() const
{
    return EventJournal::fields();
}

void JournalDataSet::setFilter(const QString& text, bool on)
{
    FilterExpr parsed = FilterExpr::parse(text, EventJournal::fields()); // throws FilterError
    m_filterText = text;
    m_filter = parsed;
    // Turning the filter on with a blank text such as "  " leaves it off, though the parsed blank
    // expression is still stored.
    m_filtered = on && !text.trimmed().isEmpty();
    Q_EMIT filterChanged();
    reopen();
}

void JournalDataSet::setFiltered(bool on)
{
    // The same rule applies here: the filter cannot be switched on over a blank stored text, and a
    // request that changes nothing emits nothing.
    on = on && !m_filterText.trimmed().isEmpty();
    if (on == m_filtered)
        return;
    m_filtered = on;
    Q_EMIT filterChanged();
    reopen();
}

QStringList JournalDataSet::distinctValues(const QString& field) const
{
    QStringList out;
    const FilterField* f = EventJournal::fields().find(field);
    if (!f || !m_open)
        return out;
    // Over the period without the filter: the view and its filter stay as they are.
    QVariantList params = EventJournal::periodParams(m_from, m_to, scope());
    const QString inner = EventJournal::sql(FilterExpr(), false, 0, params, scope());
    const QString sql = QStringLiteral("SELECT DISTINCT Q.%1 FROM (%2) Q ORDER BY Q.%1")
                            .arg(f->name, inner.section(QLatin1Char('\n'), 0, 0));
    QSqlQuery q = Sql::exec(m_db, sql, params);
    while (Sql::next(q)) {
        const QString v = q.value(0).toString();
        // Blank values are skipped. Values whose texts compare equal after toString() are added
        // only once.
        if (!v.trimmed().isEmpty() && !out.contains(v))
            out << v;
    }
    return out;
}

void JournalDataSet::reopen()
{
    if (m_open)
        Q_EMIT reopened();
}

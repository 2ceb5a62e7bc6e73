#pragma once

#include <QDate>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "events/eventjournal.h"
#include "events/filterexpr.h"
#include "events/filtertarget.h"

// The journal's data set: the period, the filter (on or off) and the order. Every change
// reopens it; the view listens to reopened().
class JournalDataSet : public QObject, public IFilterTarget
{
    Q_OBJECT
public:
    explicit JournalDataSet(const QSqlDatabase& db, QObject* parent = nullptr);

    void setDatabase(const QSqlDatabase& db) { m_db = db; }
    const QSqlDatabase& database() const { return m_db; }

    // Reopens for the period (DT1, DT2). Throws DbError.
    void open(const QDate& from, const QDate& to);
    bool isOpen() const { return m_open; }
    void close();
    QDate from() const { return m_from; }
    QDate to() const { return m_to; }
    bool descending() const { return m_descending; }
    void setDescending(bool descending);
    // The events whose date was impossible instead of the period's (the filter still applies).
    void setBadDates(bool on);
    bool badDates() const { return m_badDates; }
    // The rows the present query gives (one COUNT). Throws DbError.
    qint64 count() const;
    // The present query, for a grid (reopened on every change).
    QSqlQuery query() const;
    // The filter that applies now: empty while the filter is off.
    FilterExpr activeFilter() const;

    // IFilterTarget
    QString dataSetName() const override { return QStringLiteral("qEVENTS"); }
    const FilterFields& filterFields() const override;
    QString filterText() const override { return m_filterText; }
    bool filtered() const override { return m_filtered; }
    void setFilter(const QString& text, bool on) override;
    void setFiltered(bool on) override;
    QStringList distinctValues(const QString& field) const override;

Q_SIGNALS:
    void reopened();
    void filterChanged();

private:
    void reopen();
    EventJournal::Scope scope() const
    {
        return m_badDates ? EventJournal::Scope::BadDates : EventJournal::Scope::Period;
    }

    QSqlDatabase m_db;
    QDate m_from, m_to;
    bool m_open = false;
    bool m_descending = false;
    bool m_badDates = false;
    QString m_filterText;
    FilterExpr m_filter;
    bool m_filtered = false;
};

#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

// What the staff register shows, published for the areas that act on it (reports, statistics,
// selections): the persons listed in the grid's order, the selected ones, the current one and the
// sort. The register keeps it up to date; the others read it and never look at the register's
// widgets.
class StaffSelection : public QObject
{
    Q_OBJECT
public:
    explicit StaffSelection(QObject* parent = nullptr) : QObject(parent) {}

    // Every person listed, in the order the grid shows them (its narrowing and its sort).
    const QList<int>& listed() const { return m_listed; }
    // The persons selected in the grid, in the grid's order.
    const QList<int>& selected() const { return m_selected; }
    // The person of the current row; 0 when the list is empty.
    int current() const { return m_current; }
    // His department's name, for the selection by department.
    const QString& currentDepart() const { return m_currentDepart; }
    // The grid's sort: column (-1: the list's own order) and direction.
    int sortColumn() const { return m_sortColumn; }
    bool sortDescending() const { return m_sortDescending; }
    // The register is browsing (not editing a record): it may be narrowed.
    bool browsing() const { return m_browsing; }

    // What narrows the list: the condition over the list query with its bound values, the note
    // shown under it, and whether there is a selection to switch on and off.
    struct Narrowing
    {
        QString condition;
        QVariantList params;
        QString note;
        bool canToggle = false;
    };
    const Narrowing& narrowing() const { return m_narrowing; }
    bool narrowed() const { return !m_narrowing.condition.isEmpty(); }
    // Asks the list's owner to narrow it (an empty condition shows everybody). A request, not
    // a change of what is published: who only reads the selection may ask.
    void requestNarrowing(const Narrowing& narrowing) const;

    // The register's side.
    void setListed(const QList<int>& ids, int sortColumn, bool sortDescending);
    void setSelected(const QList<int>& ids);
    void setCurrent(int staffId, const QString& depart);
    void setBrowsing(bool browsing);
    void setNarrowing(const Narrowing& narrowing);

Q_SIGNALS:
    void listedChanged();
    void selectedChanged();
    void currentChanged(int staffId);
    void browsingChanged(bool browsing);
    // Another area asks the register to narrow its list.
    void narrowingRequested(const StaffSelection::Narrowing& narrowing);

private:
    QList<int> m_listed;
    QList<int> m_selected;
    int m_current = 0;
    QString m_currentDepart;
    int m_sortColumn = -1;
    bool m_sortDescending = false;
    bool m_browsing = true;
    Narrowing m_narrowing;
};

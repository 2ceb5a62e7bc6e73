/*
 * The register's setters store its state and emit a change signal only when a value differs, so
 * readers are not refreshed needlessly. setNarrowing stores silently, and requestNarrowing only
 * forwards a request.
 */
#include "app/staffselection.h"

void StaffSelection::requestNarrowing(const Narrowing& narrowing) const
{
    // The const_cast lets holders of a const reference emit the request.
    Q_EMIT const_cast<StaffSelection*>(this)->narrowingRequested(narrowing);
}

void StaffSelection::setListed(const QList<int>& ids, int sortColumn, bool sortDescending)
{
    if (ids == m_listed && sortColumn == m_sortColumn && sortDescending == m_sortDescending)
        return;
    m_listed = ids;
    m_sortColumn = sortColumn;
    m_sortDescending = sortDescending;
    Q_EMIT listedChanged();
}

void StaffSelection::setSelected(const QList<int>& ids)
{
    if (ids == m_selected)
        return;
    m_selected = ids;
    Q_EMIT selectedChanged();
}

void StaffSelection::setCurrent(int staffId, const QString& depart)
{
    // The department is stored even when the person is unchanged, and no signal reports it.
    m_currentDepart = depart;
    if (staffId == m_current)
        return;
    m_current = staffId;
    Q_EMIT currentChanged(staffId);
}

void StaffSelection::setBrowsing(bool browsing)
{
    if (browsing == m_browsing)
        return;
    m_browsing = browsing;
    Q_EMIT browsingChanged(browsing);
}

void StaffSelection::setNarrowing(const Narrowing& narrowing)
{
    m_narrowing = narrowing;
}

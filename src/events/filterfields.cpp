/*
 * Looks fields up by a linear scan: find matches the name without case, byCaption matches the
 * exact caption and skips uncaptioned fields, and both return the first match or null.
 */
#include "events/filterfields.h"

const FilterField* FilterFields::find(const QString& name) const
{
    for (const FilterField& f : m_fields)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

const FilterField* FilterFields::byCaption(const QString& caption) const
{
    for (const FilterField& f : m_fields)
        if (!f.caption.isEmpty() && f.caption == caption)
            return &f;
    return nullptr;
}

#pragma once

#include <QString>
#include <QStringList>

#include "events/filterfields.h"

// A data set the selections work on (the journal, the staff lists): its fields, its filter
// text, and whether the filter is on. The text is read only by the filter parser.
class IFilterTarget
{
public:
    virtual ~IFilterTarget() = default;

    // Tells data sets apart: the builder starts over when it is given another one.
    virtual QString dataSetName() const = 0;
    // The visible fields with their captions and types.
    virtual const FilterFields& filterFields() const = 0;
    virtual QString filterText() const = 0;
    virtual bool filtered() const = 0;
    // Sets the text and switches the filter on or off. Throws FilterError (the data set then
    // keeps its previous filter) when the text cannot be applied.
    virtual void setFilter(const QString& text, bool on) = 0;
    // Switches the present filter on or off without changing it.
    virtual void setFiltered(bool on) = 0;
    // The distinct non-empty values of a text field over the whole data set, filter or not.
    virtual QStringList distinctValues(const QString& field) const = 0;
};

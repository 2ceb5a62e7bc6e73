#pragma once

#include <QList>
#include <QString>

// How a filter compares a field's values.
enum class FilterType { Text, Number, Date, Time };

// A field a filter may name: its name in filter texts, its caption in the selection builder,
// its type, the SQL expression it stands for and its column in loaded rows.
struct FilterField
{
    QString name;    // "EV_DATE"
    QString caption; // "Дата"; empty: not offered by the builder
    FilterType type = FilterType::Text;
    QString sql;     // "J.EV_DATE"
    int column = -1; // index in a loaded row
};

// The whitelist of a data set's fields. Names are compared without case.
class FilterFields
{
public:
    FilterFields() = default;
    explicit FilterFields(QList<FilterField> fields) : m_fields(std::move(fields)) {}

    void add(const FilterField& field) { m_fields << field; }
    const FilterField* find(const QString& name) const;
    const FilterField* byCaption(const QString& caption) const;
    const QList<FilterField>& all() const { return m_fields; }

private:
    QList<FilterField> m_fields;
};

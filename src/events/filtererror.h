#pragma once

#include <QString>
#include <stdexcept>

// A filter text that cannot be applied: an unknown field, a value the field's type does not
// read, or text outside the grammar. detail() says which, for the log; the operator sees text().
class FilterError : public std::runtime_error
{
public:
    explicit FilterError(const QString& detail)
        : std::runtime_error(detail.toStdString()), m_detail(detail)
    {
    }
    QString detail() const { return m_detail; }
    static QString text()
    {
        return QStringLiteral("Не удалось применить фильтр\r\nПроверьте ВЫРАЖЕНИЯ");
    }

private:
    QString m_detail;
};

#pragma once

#include <QString>
#include <stdexcept>

// A refusal of the register with the operator's Russian text (a validation failure, a taken
// pass number); the caller shows text() and keeps what was typed.
class StaffError : public std::runtime_error
{
public:
    explicit StaffError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text)
    {
    }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

#pragma once

#include <QString>
#include <stdexcept>

class QObject;

// Raised when printing is asked for and no printer exists.
class PrinterError : public std::runtime_error
{
public:
    PrinterError() : std::runtime_error("no printer") {}
};

// The application-wide handler of exceptions that escape an event handler: a printer error
// gets its own text, anything else shows its own message.
void ShowAppException(const QObject* sender, const std::exception& e);
QString AppExceptionText(const std::exception& e);

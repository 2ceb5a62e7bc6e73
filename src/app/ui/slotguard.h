#pragma once

#include <exception>
#include <utility>

#include "app/appexception.h"

// The boundary of a slot or timer handler: an exception from the body ends here as the
// message for it (a printer error its own text, a database error its message, anything else
// its own text), never crossing Qt's event dispatch.
template <class Body> void RunGuarded(Body&& body)
{
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& e) {
        ShowAppException(nullptr, e);
    }
}

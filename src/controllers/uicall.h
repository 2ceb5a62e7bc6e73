#pragma once

#include <functional>

// Work that must happen on the application's thread (questions and boxes for the operator)
// asked for from a job's thread.
namespace UiCall {
// Runs fn on the application's thread and waits for it; an exception thrown by fn is rethrown
// here. On that thread itself, or without an application object, fn runs right here. The
// application's thread must be running events (a job's caller waits in a local event loop).
void run(const std::function<void()>& fn);
} // namespace UiCall

#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

// The caller's side of work handed to another thread: the caller waits in a local event loop
// (windows repaint, timers run), and an exception of the work is thrown again on the caller's
// thread. Make it on the waiting thread, hand task() to the other thread, then wait().
class CrossThreadWait
{
public:
    explicit CrossThreadWait(std::function<void()> work);

    // What the other thread runs: the work, then the wake-up of the waiting loop.
    std::function<void()> task() const;
    // Returns once the work has ended; rethrows its exception.
    void wait();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

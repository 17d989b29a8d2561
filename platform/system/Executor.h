#pragma once

#include <functional>

namespace sonvale {

// Something that runs closures later, on threads of its own choosing (a serial queue, the global
// pool, the main thread). post() never runs the closure before it returns and never blocks on it.
class Executor {
public:
    virtual ~Executor() = default;
    virtual void post(std::function<void()> task) = 0;
};

// The application's main thread. The Qt floor implements it with a queued call on the event loop;
// tests pump one by hand.
class MainThreadExecutor : public Executor {
public:
    // True on the thread this executor runs its closures on: work meant for the main thread may
    // then run at once instead of waiting for a thread that is busy waiting for it.
    virtual bool isCurrentThread() const = 0;
};

} // namespace sonvale

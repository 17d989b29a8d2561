/*
 * Serializes requests to the web services. waitTurn blocks until no turn is taken and nextTurn_
 * has passed. endTurn releases the turn and moves nextTurn_ one interval on when a request went
 * out, and holdOff pushes it out further. taken_ and nextTurn_ are guarded by mutex_. Every wait
 * is cut into kStopCheck slices, so a set stop flag is seen within about 100 ms.
 */
#include "engine/lookup/RequestPacer.h"

#include <algorithm>
#include <thread>

namespace sonvale::engine::lookup {

namespace {
// How often a waiting request looks at its stop flag.
constexpr std::chrono::milliseconds kStopCheck{100};
} // namespace

RequestPacer::Ticker RequestPacer::Ticker::real()
{
    return {[] { return std::chrono::steady_clock::now(); },
            [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
}

RequestPacer::RequestPacer(std::chrono::milliseconds interval, Ticker ticker)
    : interval_(interval), ticker_(std::move(ticker))
{
}

bool RequestPacer::waitTurn(const std::atomic<bool>& stop)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stop)
            return false;
        if (taken_) {
            // The timeout lets stop be checked even with no notification; a spurious wakeup just
            // loops back.
            turnEnded_.wait_for(lock, kStopCheck);
            continue;
        }
        const TimePoint now = ticker_.now();
        if (now >= nextTurn_) {
            taken_ = true;
            return true;
        }
        // Unlocked, so that the holder of a turn can give it back meanwhile.
        const auto pause = std::min(kStopCheck, std::chrono::ceil<std::chrono::milliseconds>(nextTurn_ - now));
        lock.unlock();
        ticker_.sleep(pause);
        lock.lock();
    }
}

void RequestPacer::endTurn(bool sent)
{
    {
        std::lock_guard lock(mutex_);
        taken_ = false;
        if (sent)
            nextTurn_ = std::max(nextTurn_, ticker_.now() + interval_);
    }
    // Notifying after the unlock lets woken waiters take the mutex at once.
    turnEnded_.notify_all();
}

void RequestPacer::holdOff(std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex_);
    // taken_ is not touched, so the current holder keeps its turn; only later turns wait.
    nextTurn_ = std::max(nextTurn_, ticker_.now() + delay);
}

} // namespace sonvale::engine::lookup

/*
 * Implements turn booking and the stop-aware sleep, reading time only through the ticker so tests
 * can drive it.
 */
#include "platform/engine/lookup/RequestPacer.h"

#include <algorithm>
#include <thread>

namespace sonvale::engine::lookup {

namespace {
// How often a sleeping request looks at its stop flag.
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
    // The turn is booked under the lock and slept on outside it: with a 1 s interval, three calls
    // at t=0 get turns 0, 1 s and 2 s.
    TimePoint turn;
    {
        std::lock_guard lock(mutex_);
        turn = std::max(ticker_.now(), nextTurn_);
        nextTurn_ = turn + interval_;
    }
    return sleepUntil(turn, stop);
}

void RequestPacer::holdOff(std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex_);
    // Only pushes the next turn later, never earlier.
    nextTurn_ = std::max(nextTurn_, ticker_.now() + delay);
}

bool RequestPacer::sleepUntil(TimePoint when, const std::atomic<bool>& stop)
{
    for (TimePoint now = ticker_.now(); now < when; now = ticker_.now()) {
        if (stop)
            return false;
        // Slices of at most 100 ms, rounded up, so a 0.4 ms remainder sleeps 1 ms rather than
        // spinning.
        ticker_.sleep(std::min(kStopCheck, std::chrono::ceil<std::chrono::milliseconds>(when - now)));
    }
    return !stop;
}

} // namespace sonvale::engine::lookup

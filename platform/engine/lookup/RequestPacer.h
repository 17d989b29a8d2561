#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

namespace sonvale::engine::lookup {

// Spaces the requests to the web tag services at least one interval apart (the services ask for
// one a second at most), whichever thread and item sends them: each request first takes the next
// free turn, then sleeps until it comes. A service that asked to slow down (503) holds every turn
// back. One pacer serves every service a converter calls. Thread-safe; the sleeps run on the
// caller's thread and end early when `stop` is set.
class RequestPacer final {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // Where the time comes from and how a thread waits: the steady clock and a real sleep, or a
    // fake pair in tests.
    struct Ticker {
        std::function<TimePoint()> now;
        std::function<void(std::chrono::milliseconds)> sleep;
        static Ticker real();
    };

    explicit RequestPacer(std::chrono::milliseconds interval = std::chrono::seconds(1), Ticker ticker = Ticker::real());
    RequestPacer(const RequestPacer&) = delete;
    RequestPacer& operator=(const RequestPacer&) = delete;

    // Waits for this request's turn. False when `stop` was set first (the turn is given up).
    bool waitTurn(const std::atomic<bool>& stop);
    // No turn begins before `delay` from now.
    void holdOff(std::chrono::milliseconds delay);

private:
    bool sleepUntil(TimePoint when, const std::atomic<bool>& stop);

    const std::chrono::milliseconds interval_;
    const Ticker ticker_;
    std::mutex mutex_;
    TimePoint nextTurn_{};
};

} // namespace sonvale::engine::lookup

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace sonvale::engine::lookup {

// Spaces the requests to the web tag services as the services see them arrive: one request at a
// time, whichever thread and item sends it, and the next one begins at least one interval after
// the last one ended (the services ask for one a second at most and count arrivals, and a request
// has arrived by the time its answer is in). A turn that sent nothing (its answer came from the
// cache) costs no interval. A service that asked to slow down (503) holds every turn back. One
// pacer serves every service a converter calls. Thread-safe; the waits run on the caller's thread
// and end early when `stop` is set.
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

    // Waits for the turn. True: the caller holds it and must give it back with endTurn. False when
    // `stop` was set first.
    bool waitTurn(const std::atomic<bool>& stop);
    // Gives the turn back; `sent`: a request went out in it.
    void endTurn(bool sent);
    // No turn begins before `delay` from now.
    void holdOff(std::chrono::milliseconds delay);

private:
    const std::chrono::milliseconds interval_;
    const Ticker ticker_;
    std::mutex mutex_;
    std::condition_variable turnEnded_;
    bool taken_ = false;
    TimePoint nextTurn_{};
};

} // namespace sonvale::engine::lookup
